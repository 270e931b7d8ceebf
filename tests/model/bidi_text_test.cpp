#include "model/bidi_text.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// Names and answers as a hostile deck or server could write them, and as
// people write right-to-left text.
const QStringList hostileTexts{
    QStringLiteral("Refresh dashboard\u202E"),
    QStringLiteral("\u202Ebraodhsad\u202C"),
    QStringLiteral("\u202BRefresh\u202A dashboard\u202D"),
    QStringLiteral("\u2067Refresh dashboard"),
    QStringLiteral("Refresh\u2066 dashboard\u2069\u2069\u202E"),
    QStringLiteral("\u2068Refresh dashboard"),
    QStringLiteral("\u2069\u202ERefresh dashboard"),
    QStringLiteral("\u200FRefresh dashboard 12"),
    QStringLiteral("\u061CRefresh dashboard"),
    QStringLiteral("Refresh dashboard\u200E"),
    QStringLiteral("\u05E8\u05E2\u05E0\u05D5\u05DF 12"),
    QStringLiteral("\u200F\u05E8\u05E2\u05E0\u05D5\u05DF\u202E"),
    QStringLiteral("\u062A\u062D\u062F\u064A\u062B \u0661\u0662\u061C"),
};

struct Sentence
{
    QString text;
    qsizetype deckBegin = 0;
    qsizetype deckEnd = 0;
};

// The program's sentence of the trust review around a deck's action name,
// as the program sets it out (see leftToRightParagraphs) unless `marked` is
// false.
Sentence trustSentence(const QString &name, bool marked = true)
{
    const QString before = QStringLiteral("\u2022 \u201C");
    const QString after =
        QStringLiteral("\u201D sends GET to 127.0.0.1 with the profile's cookies");
    const QString text = before + name + after;
    const QString laidOut = marked ? leftToRightParagraphs(text) : text;
    const qsizetype mark = laidOut.size() - text.size();
    return {laidOut, mark + before.size(), mark + before.size() + name.size()};
}

// Where each character's leading edge lands, the sentence laid out on one
// line by a document, as a label showing it in one lays it out: in the
// direction of the paragraph's first strong letter.
QList<qreal> leadingEdges(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    document.setTextWidth(1e6);
    // Asking for the size lays the document out.
    EXPECT_GT(document.size().width(), 0);
    const QTextLine line = document.firstBlock().layout()->lineAt(0);
    QList<qreal> edges;
    for (qsizetype index = 0; index < text.size(); ++index)
        edges.append(line.cursorToX(int(index)));
    return edges;
}

// Why the program's own characters of `sentence` do not read left to right
// around the deck's text; empty when they do.
std::string disorder(const Sentence &sentence)
{
    const QList<qreal> x = leadingEdges(sentence.text);
    qsizetype previous = -1;
    for (qsizetype index = 0; index < x.size(); ++index) {
        // Marks of no width have no place of their own.
        if ((index >= sentence.deckBegin && index < sentence.deckEnd) ||
            sentence.text[index].category() == QChar::Other_Format)
            continue;
        if (previous >= 0 && !(x[previous] < x[index]))
            return "the program's characters " + std::to_string(previous) + " and " +
                   std::to_string(index) + " are out of order";
        previous = index;
    }
    const qreal deckLeft = x.value(sentence.deckBegin - 1);
    const qreal deckRight = x.value(sentence.deckEnd);
    for (qsizetype index = sentence.deckBegin; index < sentence.deckEnd; ++index) {
        if (x[index] < deckLeft || x[index] > deckRight)
            return "the deck's character " + std::to_string(index) +
                   " lies outside its place in the sentence";
    }
    return {};
}

} // namespace

TEST(BidiText, RemovesEveryControlAndMarkAndNothingElse)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202Ef"), QStringLiteral("abcdef")},
        {QStringLiteral("\u2066a\u2067b\u2068c\u2069"), QStringLiteral("abc")},
        {QStringLiteral("\u200Ea\u200Fb\u061C"), QStringLiteral("ab")},
        // Joiners, spaces of no width, emoji and letters of every direction
        // are text.
        {QStringLiteral("a\u200Db\u200Bc\u00AD\U0001F468\u200D\U0001F469"),
         QStringLiteral("a\u200Db\u200Bc\u00AD\U0001F468\u200D\U0001F469")},
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0661"),
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0661")},
        {QString(), QString()},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(withoutBidiControls(text), expected);
    }
}

TEST(BidiText, IsolatesOnlyWhatCouldTurnTheSentence)
{
    // Left-to-right text is left as it is, so most messages read as before.
    for (const QString &plain :
         {QStringLiteral("Refresh dashboard"), QStringLiteral("12 \u201C!\u201D"),
          QStringLiteral("\u00C9t\u00E9 \u65E5\u672C"), QString()})
        EXPECT_EQ(isolatedText(plain), plain) << plain.toStdString();
    EXPECT_EQ(isolatedText(u"Refresh dashboard\u202E"), QStringLiteral("Refresh dashboard"));
    EXPECT_EQ(isolatedText(u"\u200F\u05E9\u05DC\u05D5\u05DD\u2069"),
              QStringLiteral("\u2068\u05E9\u05DC\u05D5\u05DD\u2069"));
    EXPECT_EQ(isolatedText(u"\u0661"), QStringLiteral("\u2068\u0661\u2069"));
}

TEST(BidiText, DeckTextLeavesTheSentenceAroundItInOrder)
{
    // The check itself sees a sentence turned around: by an override, and
    // by an isolated name whose first letter runs right to left, unmarked.
    EXPECT_NE(disorder(trustSentence(QStringLiteral("Refresh dashboard\u202E"))), "");
    EXPECT_NE(disorder(trustSentence(isolatedText(u"\u05E8\u05E2\u05E0\u05D5\u05DF"), false)), "");

    for (const QString &text : hostileTexts) {
        SCOPED_TRACE(text.toStdString());
        const Sentence sentence = trustSentence(isolatedText(text));
        EXPECT_EQ(disorder(sentence), "");
        // What shows is what is stored, less its controls.
        EXPECT_EQ(withoutBidiControls(sentence.text.sliced(sentence.deckBegin,
                                                           sentence.deckEnd - sentence.deckBegin)),
                  withoutBidiControls(text));
    }
}

TEST(BidiText, MarksOnlyTheParagraphsThatHoldRightToLeftText)
{
    const QString name = QStringLiteral("\u2068\u05E2\u05D3\u05DB\u05D5\u05DF\u2069");
    const QString sentence =
        QStringLiteral("\u2022 \u201C") + name + QStringLiteral("\u201D sends");
    const std::vector<std::pair<QString, QString>> cases{
        // The program's messages without such text stay byte for byte.
        {QStringLiteral("The document \u201CTalk\u201D could not be opened."),
         QStringLiteral("The document \u201CTalk\u201D could not be opened.")},
        {QStringLiteral("a\n\n\u201CRefresh\u201D\r\n"),
         QStringLiteral("a\n\n\u201CRefresh\u201D\r\n")},
        {QString(), QString()},
        {sentence, u'\u200E' + sentence},
        // Each paragraph on its own: after a line feed, a carriage return
        // and a paragraph separator.
        {QStringLiteral("They act.\n\n") + sentence + QStringLiteral("\r\u0663\u2029x"),
         QStringLiteral("They act.\n\n\u200E") + sentence +
             QStringLiteral("\r\u200E\u0663\u2029x")},
    };
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(leftToRightParagraphs(text), expected);
    }
}
