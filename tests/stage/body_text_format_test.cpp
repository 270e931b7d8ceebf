/*
 * Tests the body text helpers. applyPlainTextDiff must keep each surviving character's attributes
 * and give inserted characters a neighbour's. editorForm must unify line breaks, strip links and
 * inline presentation intents, and leave its own output unchanged. writeChangedParagraphs must
 * leave a QTextDocument that readBlocks turns back into exactly the text written, over 300 random
 * rounds that each write over the round before.
 */
#include "stage/body_text_format.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <random>

using namespace kestova;

namespace {

// Builds attributes that differ from the default only in foreground colour, so runs compare
// unequal by colour alone.
SlideBodyAttributes colored(QRgb rgb)
{
    SlideBodyAttributes attributes;
    attributes.foregroundColor = rgb;
    return attributes;
}

// "ab" red, "cd" blue.
AttributedText redBlue()
{
    AttributedText text;
    text.append(QStringLiteral("ab"), colored(qRgb(255, 0, 0)));
    text.append(QStringLiteral("cd"), colored(qRgb(0, 0, 255)));
    return text;
}

} // namespace

TEST(BodyTextFormatTest, PlainTextDiffReplacesOnlyTheChangedMiddle)
{
    const SlideBodyAttributes red = colored(qRgb(255, 0, 0));
    const SlideBodyAttributes blue = colored(qRgb(0, 0, 255));
    struct Case
    {
        const char *name;
        QString plain;
        // The attributes of each character of the result.
        QList<SlideBodyAttributes> expected;
    };
    // Each case starts from "ab" red and "cd" blue. For "aXYd", the shared "a" and "d" stay, and
    // "bc" becomes "XY"; both new characters take red from the first replaced character, "b".
    const QList<Case> cases{
        {"unchanged", QStringLiteral("abcd"), {red, red, blue, blue}},
        {"inserted takes the character before",
         QStringLiteral("abXcd"),
         {red, red, red, blue, blue}},
        {"inserted at the start takes the one after",
         QStringLiteral("Xabcd"),
         {red, red, red, blue, blue}},
        {"replaced takes the first replaced", QStringLiteral("aXYd"), {red, red, red, blue}},
        {"deleted", QStringLiteral("ad"), {red, blue}},
    };
    for (const Case &c : cases) {
        AttributedText text = redBlue();
        applyPlainTextDiff(text, c.plain);
        EXPECT_EQ(text.text(), c.plain) << c.name;
        QList<SlideBodyAttributes> actual;
        // Reading one character at a time shows a run boundary at its exact index rather than only
        // the list of runs.
        for (qsizetype i = 0; i < text.text().size(); ++i)
            actual.append(text.attributesInRange(i, 1).first());
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

TEST(BodyTextFormatTest, EditorFormUnifiesBreaksAndDropsWhatTheEditorCannotHold)
{
    SlideBodyAttributes old;
    old.link = QStringLiteral("https://example.com/");
    old.inlinePresentationIntent = 2;
    AttributedText body;
    body.append(QStringLiteral("a\r\nb\rc\u2029d\u2028e"), old);
    const AttributedText form = editorForm(body);
    // "\r\n" becomes a single "\n", not two, while the U+2028 line separator is kept.
    EXPECT_EQ(form.text(), QStringLiteral("a\nb\nc\nd\u2028e"));
    // Behind a line separator the line's alignment goes on, as in the
    // editor's paragraph.
    AttributedText separated;
    SlideBodyAttributes centred;
    centred.alignment = SlideBodyAlignment::center;
    separated.append(QStringLiteral("x\u2028"), centred);
    separated.append(QStringLiteral("y"));
    // Index 2 is "y", the first character after the separator, which was appended with default
    // attributes.
    EXPECT_EQ(editorForm(separated).attributesInRange(2, 1).first().alignment,
              SlideBodyAlignment::center);
    for (const AttributedText::Run &run : form.runs()) {
        EXPECT_FALSE(run.attributes.link);
        EXPECT_EQ(run.attributes.inlinePresentationIntent, 0u);
    }
    // A body already in that form is left as it is.
    EXPECT_EQ(editorForm(form), form);
}

TEST(BodyTextFormatTest, WritingChangedParagraphsLeavesTheDocumentHoldingTheText)
{
    // Random texts of a few paragraphs over a small alphabet of characters
    // and attributes, each written over the one before: the document must
    // read back as the new text every time.
    const QList<SlideBodyAttributes> styles = [] {
        SlideBodyAttributes bold;
        bold.font = SlideBodyFont{true, false, false};
        SlideBodyAttributes centred;
        centred.alignment = SlideBodyAlignment::center;
        SlideBodyAttributes leading;
        leading.alignment = SlideBodyAlignment::leading;
        SlideBodyAttributes command;
        command.block = SlideBodyBlockKind::command;
        command.font = SlideBodyFont{false, false, true};
        return QList<SlideBodyAttributes>{{},      bold,    centred,
                                          leading, command, colored(qRgb(1, 2, 3))};
    }();
    // The fixed seed gives the same 300 texts on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(7);
    const auto pick = [&random](qsizetype n) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };
    // Repeated "\n" yields empty paragraphs and U+2028 yields breaks inside a paragraph, both edge
    // cases for the paragraph writer.
    const QString characters = QStringLiteral("ab \n\n\u2028");
    QTextDocument document;
    AttributedText previous;
    for (int round = 0; round < 300; ++round) {
        AttributedText text;
        // pick(6) can return 0, so some rounds write an empty body over a non-empty one.
        for (qsizetype runs = pick(6); runs > 0; --runs) {
            QString run;
            for (qsizetype length = 1 + pick(4); length > 0; --length)
                run.append(characters.at(pick(characters.size())));
            text.append(run, styles.at(pick(styles.size())));
        }
        // The editor only ever holds bodies in its own form.
        text = editorForm(text);
        // previous must equal what the document already holds, since the round before wrote it;
        // round 0 pairs an empty body with an empty document.
        writeChangedParagraphs(&document, previous, text, QFont());
        const AttributedText read = readBlocks(document.begin(), document.lastBlock());
        // Plain text is checked before full equality, so a failure shows whether characters or
        // only attributes went wrong.
        ASSERT_EQ(read.text(), text.text()) << "round " << round;
        ASSERT_EQ(read, text) << "round " << round;
        previous = text;
    }
}
