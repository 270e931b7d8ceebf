/*
 * Checks the plain-text list helpers and the typing rules built on them. The helpers cover marker
 * recognition, line splitting, selected line ranges and offset mapping across per-line edits. The
 * rules, continueList and indentListItemOnTab, compare the text before and after an edit, may ask
 * a lazy caret query, and give a ListRewrite of new text and caret, or nothing. Caret records
 * whether a rule asked, and show turns a rewrite into one string, so a whole result is compared
 * and printed readably.
 */
#include "model/body_list_forms.h"
#include "model/list_typing_rules.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// A caret query that also records whether a rule asked.
struct Caret
{
    // An empty offset stands for an editor that cannot tell where the caret is.
    std::optional<qsizetype> offset;
    // Mutable because query() is const yet the returned lambda must record the call.
    mutable bool asked = false;

    CaretOffsetQuery query() const
    {
        // The lambda captures this, so the Caret must outlive every use of the query; each test
        // keeps it alive across the rule call.
        return [this] {
            asked = true;
            return offset;
        };
    }
};

std::string show(const std::optional<ListRewrite> &rewrite)
{
    if (!rewrite)
        return "nothing";
    QString text = rewrite->text;
    // Newlines and tabs are escaped so a failure message stays on one line.
    text.replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
    return QStringLiteral("\"%1\" caret %2").arg(text).arg(rewrite->caret).toStdString();
}

} // namespace

TEST(ListForms, NumberedMarkerMatchesTheUnicodePattern)
{
    // The recogniser must agree with "^\d+\.\s" as the regular expression
    // engine reads it with Unicode properties.
    const QRegularExpression pattern(QStringLiteral("^\\d+\\.\\s"),
                                     QRegularExpression::UseUnicodePropertiesOption);
    const std::vector<std::pair<QString, qsizetype>> cases{
        {QStringLiteral("1. x"), 3},
        {QStringLiteral("12.\tx"), 4},
        {QStringLiteral("3.\u00A0x"), 3},
        {QStringLiteral("3.\u2003x"), 3},
        {QStringLiteral("\u0663. x"), 3},
        {QStringLiteral("\u0661\u0662. x"), 4},
        {QString::fromUcs4(U"\U0001D7D9. x"), 4},
        {QStringLiteral("1.\nx"), 3},
        {QStringLiteral("1.x"), 0},
        {QStringLiteral("1."), 0},
        {QStringLiteral(". x"), 0},
        {QStringLiteral("a1. x"), 0},
        {QStringLiteral("\u00BD. x"), 0},
        {QStringLiteral(""), 0},
    };
    for (const auto &[text, length] : cases) {
        EXPECT_EQ(numberedMarkerLength(text), length) << text.toStdString();
        const QRegularExpressionMatch match = pattern.match(text);
        // capturedLength counts UTF-16 units too, so both sides measure the same thing.
        EXPECT_EQ(match.hasMatch() ? match.capturedLength() : 0, length) << text.toStdString();
    }
    // A marker whose space carries a combining mark is no marker: a cut there
    // would split a character.
    EXPECT_EQ(numberedMarkerLength(QStringLiteral("1. \u0301x")), 0);
    // The same rule holds for a bullet followed by a combining mark.
    EXPECT_FALSE(startsWithBulletMarker(QStringLiteral("\u2022 \u0301x")));
}

TEST(ListForms, MarkerRunsAndItemKinds)
{
    // The marker length covers leading tabs and the markers that follow: "• 1. x" is 2 for the
    // bullet plus 3 for "1. ", giving 5. The kind comes from the first marker. A leading space,
    // tabs alone, or any character in front of the marker means no list item.
    const std::vector<std::tuple<QString, qsizetype, ListItemKind>> cases{
        {QStringLiteral("\u2022 1. x"), 5, ListItemKind::bullet},
        {QStringLiteral("x"), 0, ListItemKind::none},
        {QStringLiteral("\t\u2022 x"), 2, ListItemKind::bullet},
        {QStringLiteral("\t\t1. 2. \u2022 x"), 8, ListItemKind::numbered},
        {QStringLiteral(" \u2022 x"), 0, ListItemKind::none},
        {QStringLiteral("\t\t"), 0, ListItemKind::none},
        {QStringLiteral("\U0001F44D\u2022 x"), 0, ListItemKind::none},
    };
    for (const auto &[line, markerLength, kind] : cases) {
        EXPECT_EQ(listMarkerLength(line), markerLength) << line.toStdString();
        EXPECT_EQ(listItemKind(line), kind) << line.toStdString();
    }
    // Only the unbroken run of tabs at the start counts; the space stops it, so the third tab is
    // ignored.
    EXPECT_EQ(leadingTabCount(QStringLiteral("\t\t \tx")), 2);
}

TEST(ListForms, LinesAndSelectedLineRanges)
{
    // Even empty text has one line, which is empty.
    EXPECT_EQ(bodyListLines(u"").size(), 1);
    const QString text = QStringLiteral("ab\n\ncd\n");
    const QList<QStringView> lines = bodyListLines(text);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lineStartOffset(lines, 0), 0);
    EXPECT_EQ(lineStartOffset(lines, 2), 4);
    EXPECT_EQ(lineStartOffset(lines, 3), 7);
    // Only U+000A ends a line here.
    EXPECT_EQ(bodyListLines(QStringLiteral("a\u2029b\rc")).size(), 1);

    const std::vector<std::tuple<qsizetype, qsizetype, LineRange>> ranges{
        {0, 0, {0, 0}}, {1, 1, {0, 0}}, {0, 2, {0, 0}},   {0, 3, {0, 1}},
        {2, 5, {0, 2}}, {7, 7, {3, 3}}, {99, 99, {3, 3}}, {5, 1, {2, 2}},
    };
    for (const auto &[lower, upper, expected] : ranges)
        EXPECT_EQ(selectedLineRange(text, lower, upper), expected) << lower << ".." << upper;
}

TEST(ListForms, OffsetsMoveWithTheirLines)
{
    // "• a", "b", "c" with the first marker replaced by "1. " and a tab put in
    // front of the third line.
    const QString text = QStringLiteral("\u2022 a\nb\nc");
    const QList<QStringView> lines = bodyListLines(text);
    // The length change each line underwent: +1 where the two-unit bullet marker became "1. ", 0
    // for "b", and +1 for the tab in front of "c".
    const QList<qsizetype> edits{1, 0, 1};
    // Offset 6, the start of "c", gains 1 from the first line and 1 from its own tab, giving 8. A
    // negative offset passes through unchanged.
    const std::vector<std::pair<qsizetype, qsizetype>> cases{
        {0, 0}, // at the line start, in front of the marker
        {1, 1}, // inside the old marker
        {2, 3}, // behind the marker
        {3, 4}, {4, 5}, {5, 6}, {6, 8}, {7, 9}, {-1, -1},
    };
    for (const auto &[offset, mapped] : cases)
        EXPECT_EQ(mapOffsetAcrossLineEdits(offset, lines, edits), mapped) << offset;
}

TEST(ListTypingRules, FirstDifferenceAndInsertedCharacter)
{
    // Nothing is reported when the new text equals the old text or is a prefix of it. In "a" plus
    // an emoji, the two emoji share their high surrogate and differ at unit 2, which is reported
    // as 1, where the character starts.
    const std::vector<std::tuple<QString, QString, std::optional<qsizetype>>> differences{
        {"abc", "abd", 2},
        {"ab", "abc", 2},
        {"abc", "ab", std::nullopt},
        {"abc", "abc", std::nullopt},
        {"", "x", 0},
        // A difference inside a character is reported at its start.
        {"e", QStringLiteral("e\u0301"), 0},
        {QStringLiteral("a\U0001F44D"), QStringLiteral("a\U0001F44E"), 1},
    };
    for (const auto &[oldText, newText, expected] : differences)
        EXPECT_EQ(firstDifferenceIndex(oldText, newText), expected)
            << oldText.toStdString() << " / " << newText.toStdString();

    // Caret 2 sits just behind the tab at index 1.
    EXPECT_EQ(insertedCharacterIndex(u"ab", u"a\tb", 2, u'\t'), 1);
    // Without a caret, or with caret 0, the index is still found from the texts alone.
    EXPECT_EQ(insertedCharacterIndex(u"ab", u"a\tb", std::nullopt, u'\t'), 1);
    EXPECT_EQ(insertedCharacterIndex(u"ab", u"a\tb", 0, u'\t'), 1);
    // In "aaa" any position could hold the added 'a'; caret 3 picks index 2.
    EXPECT_EQ(insertedCharacterIndex(u"aa", u"aaa", 3, u'a'), 2);
    // The character that was added is not the one asked for, so there is nothing.
    EXPECT_EQ(insertedCharacterIndex(u"ab", u"axb", 2, u'\t'), std::nullopt);
    EXPECT_EQ(insertedNewlineIndex(u"ab", u"a\nb", 2), 1);
    // Caret 3 is not just behind the newline at index 1, and the result is nothing.
    EXPECT_EQ(insertedNewlineIndex(u"ab", u"a\nb", 3), std::nullopt);
}

TEST(ListTypingRules, ContinueList)
{
    struct Case
    {
        const char *name;
        QString oldText;
        QString newText;
        std::optional<qsizetype> caret;
        std::optional<ListRewrite> expected;
    };
    const QString bullet = QStringLiteral("\u2022 ");
    // Caret values are offsets in the new text, taken behind the typed character. In "bullet
    // continues", caret 7 follows the newline and the inserted "• " moves it to 9. A number is
    // read and incremented: 9 gives 10 and 007 gives 8. Non-ASCII digits and a number too large
    // for qint64 both restart at 1, while the largest qint64 gives nothing. An empty item loses
    // its marker. A dash or star followed by a space turns into a bullet, and any edit in a line
    // starting "- " converts that dash.
    const std::vector<Case> cases{
        {"bullet continues",
         bullet + "milk",
         bullet + "milk\n",
         7,
         {{bullet + "milk\n" + bullet, 9}}},
        {"number grows a digit", "9. x", "9. x\n", 5, {{"9. x\n10. ", 9}}},
        {"leading zeros", "007. x", "007. x\n", 7, {{"007. x\n8. ", 10}}},
        {"tab after the full stop", "3.\tx", "3.\tx\n", 5, {{"3.\tx\n4. ", 8}}},
        {"other script digits",
         QStringLiteral("\u0663. x"),
         QStringLiteral("\u0663. x\n"),
         5,
         {{QStringLiteral("\u0663. x\n1. "), 8}}},
        {"largest number has no successor", "9223372036854775807. x", "9223372036854775807. x\n",
         23, std::nullopt},
        {"overflowing number reads as 0",
         "9223372036854775808. x",
         "9223372036854775808. x\n",
         23,
         {{"9223372036854775808. x\n1. ", 26}}},
        {"indent kept",
         "\t\t" + bullet + "a",
         "\t\t" + bullet + "a\n",
         6,
         {{"\t\t" + bullet + "a\n\t\t" + bullet, 10}}},
        {"later items keep their numbers",
         "1. a\n2. b",
         "1. a\n\n2. b",
         5,
         {{"1. a\n2. \n2. b", 8}}},
        {"empty item ends the list",
         bullet + "a\n" + bullet,
         bullet + "a\n" + bullet + "\n",
         7,
         {{bullet + "a\n", 4}}},
        {"split inside a line", bullet + "milk", bullet + "mi\nlk", 5, std::nullopt},
        {"Return at the line start", bullet + "a", "\n" + bullet + "a", 1, std::nullopt},
        {"Return on an empty line", "", "\n", 1, std::nullopt},
        {"Return in a plain line", "plain", "plain\n", 6, std::nullopt},
        {"no caret, decided from the texts",
         bullet + "a",
         bullet + "a\n",
         std::nullopt,
         {{bullet + "a\n" + bullet, 6}}},
        {"no caret behind a trailing empty line", bullet + "a\n", bullet + "a\n\n", std::nullopt,
         std::nullopt},
        {"caret behind a trailing empty line",
         bullet + "a\n",
         bullet + "a\n\n",
         4,
         {{bullet + "a\n" + bullet + "\n", 6}}},
        {"dash on an empty line", "-", "- ", 2, {{bullet, 2}}},
        {"star behind tabs", "\t\t*", "\t\t* ", 4, {{"\t\t" + bullet, 4}}},
        {"dash in front of a bullet", "- " + bullet, "- " + bullet + "x", 5, std::nullopt},
        {"star in front of a number", "* 3. ", "* 3. x", 6, std::nullopt},
        {"dash with two spaces", "-  ", "-  x", 4, {{bullet + " x", 2}}},
        {"deletion in a dashed line", "- abc\nz", "- ac\nz", 3, {{bullet + "ac\nz", 2}}},
        {"Return behind a dashed first line", "- a", "- a\n", 4, {{bullet + "a\n", 2}}},
        {"formatting only", bullet + "a", bullet + "a", 3, std::nullopt},
        {"deletion at the very end", bullet + "ab", bullet + "a", 3, std::nullopt},
        {"emoji before a marker", QStringLiteral("\U0001F44D\u2022 x"),
         QStringLiteral("\U0001F44D\u2022 x\n"), 6, std::nullopt},
        {"emoji behind a marker",
         QStringLiteral("\u2022 \U0001F44D"),
         QStringLiteral("\u2022 \U0001F44D\n"),
         5,
         {{QStringLiteral("\u2022 \U0001F44D\n\u2022 "), 7}}},
        {"combining mark behind a marker", QStringLiteral("\u2022 \u0301x"),
         QStringLiteral("\u2022 \u0301x\n"), 5, std::nullopt},
    };
    for (const Case &c : cases) {
        const Caret caret{c.caret};
        // A fresh Caret per case keeps the asked flag apart between cases.
        EXPECT_EQ(show(continueList(c.oldText, c.newText, caret.query())), show(c.expected))
            << c.name;
    }

    // The caret is asked for only when a rule gets that far.
    const Caret unused{3};
    // The dash becomes a bullet and the caret ends at 2, just behind it, without the query being
    // called.
    EXPECT_EQ(continueList(QStringLiteral("- a"), QStringLiteral("- ab"), unused.query())->caret,
              2);
    EXPECT_FALSE(unused.asked);
}

TEST(ListTypingRules, TabIndentsAnItem)
{
    struct Case
    {
        const char *name;
        QString oldText;
        QString newText;
        std::optional<qsizetype> caret;
        std::optional<ListRewrite> expected;
    };
    const QString bullet = QStringLiteral("\u2022 ");
    // A tab typed inside an item is taken out and put at the line start. The caret keeps its place
    // in the words: in "\t• milk", offset 5 still lies between "mi" and "lk". A tab at the line
    // start, behind leading tabs, in a plain line, or replacing selected text gives nothing.
    const std::vector<Case> cases{
        {"inside a bullet item",
         bullet + "milk",
         bullet + "mi\tlk",
         5,
         {{"\t" + bullet + "milk", 5}}},
        {"without a caret",
         bullet + "milk",
         bullet + "mi\tlk",
         std::nullopt,
         {{"\t" + bullet + "milk", 5}}},
        {"inside a numbered item", "1. ab", "1. a\tb", 5, {{"\t1. ab", 5}}},
        {"behind an emoji",
         QStringLiteral("\u2022 \U0001F44Dx"),
         QStringLiteral("\u2022 \U0001F44D\tx"),
         5,
         {{QStringLiteral("\t\u2022 \U0001F44Dx"), 5}}},
        {"at the line start", bullet + "milk", "\t" + bullet + "milk", 1, std::nullopt},
        {"behind the leading tabs", "\t" + bullet + "milk", "\t\t" + bullet + "milk", 2,
         std::nullopt},
        {"in a plain line", "milk", "mi\tlk", 3, std::nullopt},
        {"replacing a selection", bullet + "milk", bullet + "m\tk", 4, std::nullopt},
        {"second line",
         "a\n" + bullet + "b",
         "a\n" + bullet + "b\t",
         6,
         {{"a\n\t" + bullet + "b", 6}}},
    };
    for (const Case &c : cases) {
        const Caret caret{c.caret};
        // Each case gets its own Caret for the same reason as in the list test.
        EXPECT_EQ(show(indentListItemOnTab(c.oldText, c.newText, caret.query())), show(c.expected))
            << c.name;
    }
}

TEST(ListTypingRules, DoubledMarkers)
{
    // Ranges are half-open and mark the surplus marker run after the first marker. In "• 1. x" the
    // range 2..5 covers "1. ", and in "• • • x" the range 2..6 covers both extra bullets. "2."
    // without a following space is no marker.
    const std::vector<std::pair<QString, std::optional<DoubledMarkerRange>>> lines{
        {QStringLiteral("\u2022 1. x"), DoubledMarkerRange{2, 5}},
        {QStringLiteral("\u2022 \u2022 \u2022 x"), DoubledMarkerRange{2, 6}},
        {QStringLiteral("\t1. \u2022 x"), DoubledMarkerRange{4, 6}},
        {QStringLiteral("1. 2.x"), std::nullopt},
        {QStringLiteral("1.\t\u2022 x"), std::nullopt},
        {QStringLiteral("\u00BD. \u2022 x"), DoubledMarkerRange{3, 5}},
        {QString::fromUcs4(U"\U0001D7D9. \u2022 x"), DoubledMarkerRange{4, 6}},
        {QStringLiteral("\u2022 \u2022 \u0301x"), std::nullopt},
        {QStringLiteral("\t\t"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[line, expected] : lines)
        EXPECT_EQ(doubledMarkerRange(line), expected) << line.toStdString();

    const QString text = QStringLiteral("a\n\u2022 x\n\u2022 1. y\n\u2022 \u2022 z");
    EXPECT_EQ(firstDoubledMarkerRange(text), (DoubledMarkerRange{8, 11}));
    EXPECT_EQ(doubledMarkerRangeAtCaret(text, 5), std::nullopt);
    EXPECT_EQ(doubledMarkerRangeAtCaret(text, 6), (DoubledMarkerRange{8, 11}));
    EXPECT_EQ(doubledMarkerRangeAtCaret(text, 12), (DoubledMarkerRange{8, 11}));
    EXPECT_EQ(doubledMarkerRangeAtCaret(text, 13), (DoubledMarkerRange{15, 17}));
    EXPECT_EQ(doubledMarkerRangeAtCaret(text, text.size()), (DoubledMarkerRange{15, 17}));
    EXPECT_EQ(doubledMarkerRangeAtCaret(text, text.size() + 1), std::nullopt);
    EXPECT_EQ(firstDoubledMarkerRange(u"a\nb"), std::nullopt);
}
