/*
 * Exercises edits on attributed slide body text and the formatting commands applied to an
 * EditableSlideBody. The helpers build text run by run, set a selection, and read the attributes
 * of one character. Each test sets text and a selection, runs one command, then compares the text,
 * the selection and the typing attributes. The list commands change the text at once but put the
 * selection back through queued work, so those tests pump the event loop before checking the
 * selection.
 */
#include "model/body_formatting_operations.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// Designated initializers set only the named traits; every other flag keeps its default, so `bold`
// is bold alone and not italic or monospaced.
constexpr SlideBodyFont bold{.bold = true};
constexpr SlideBodyFont italic{.italic = true};
constexpr SlideBodyFont boldItalic{.bold = true, .italic = true};
constexpr SlideBodyFont monospaced{.monospaced = true};

// The marker is two UTF-16 units, the bullet sign and a space, so every expected offset below
// counts a bullet as 2.
const QString bullet = QStringLiteral("\u2022 ");

// Runs are appended in the given order, so offsets add up: {"ab", …}, {"cd", …} puts "cd" at
// offsets 2 to 4.
AttributedText styled(std::initializer_list<std::pair<QString, SlideBodyAttributes>> runs)
{
    AttributedText text;
    for (const auto &[characters, attributes] : runs)
        text.append(characters, attributes);
    return text;
}

// Anchor and position are passed through unordered; a reversed pair is kept as given.
void select(EditableSlideBody &body, qsizetype anchor, qsizetype position)
{
    body.setSelection({anchor, position});
}

// value(0) yields default-constructed attributes when the range holds no character, so a position
// at or past the end reads as no font.
std::optional<SlideBodyFont> fontAt(const AttributedText &text, qsizetype pos)
{
    return text.attributesInRange(pos, 1).value(0).font;
}

std::optional<SlideBodyAlignment> alignmentAt(const AttributedText &text, qsizetype pos)
{
    return text.attributesInRange(pos, 1).value(0).alignment;
}

// Delivers posted events, which includes the selection restore that the list commands queue.
void runQueuedWork()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(AttributedTextEditing, InsertedCharactersTakeTheirNeighboursAttributes)
{
    // The text reads "abcd": "ab" is bold and "cd" underlined, and the boundary falls at offset 2.
    const AttributedText text = styled({{"ab", {.font = bold}}, {"cd", {.underline = true}}});
    struct Case
    {
        const char *name;
        qsizetype offset;
        qsizetype removed;
        SlideBodyAttributes expected;
    };
    // Each case replaces `removed` characters at `offset` with "X" and checks what X inherits. An
    // insertion takes the character before it, or the one after it at offset 0. A replacement
    // takes the first character it replaces, so offset 2 with one removed takes the underlined
    // "c".
    const std::vector<Case> cases{
        {"inside a run: the character before", 1, 0, {.font = bold}},
        {"at a run boundary: the character before", 2, 0, {.font = bold}},
        {"at the very start: the character after", 0, 0, {.font = bold}},
        {"at the end", 4, 0, {.underline = true}},
        {"replacing: the first replaced character", 1, 2, {.font = bold}},
        {"replacing from the boundary", 2, 1, {.underline = true}},
    };
    for (const Case &c : cases) {
        const AttributedText changed = text.replaced({{c.offset, c.removed, QStringLiteral("X")}});
        // Four characters plus the inserted one, minus those removed: 5 - removed.
        EXPECT_EQ(changed.text().size(), 5 - c.removed) << c.name;
        EXPECT_EQ(changed.attributesInRange(c.offset, 1).value(0), c.expected) << c.name;
    }
    // Offset 5 in an empty text still yields "x", so an insert offset past the end lands at the
    // end.
    EXPECT_EQ(insertPlainText(AttributedText(), QStringLiteral("x"), 5),
              AttributedText(QStringLiteral("x")));
    // A count of 99 from offset 3 is cut at the end and removes only "d".
    EXPECT_EQ(removeCharacters(text, 3, 99).text(), QStringLiteral("abc"));
    // A negative start is clipped to 0: the range -1 to 1 keeps only its part from 0 to 1, which
    // removes "a".
    EXPECT_EQ(removeCharacters(text, -1, 2).text(), QStringLiteral("bcd"));
    // The range -4 to -3 lies wholly before the text, so nothing is removed.
    EXPECT_EQ(removeCharacters(text, -4, 1).text(), QStringLiteral("abcd"));
}

TEST(AttributedTextEditing, ParagraphValuesFollowTheirParagraph)
{
    // "left\n" is bold with no alignment, and "centre" is centred. Alignment belongs to the
    // paragraph, while font and style come from the neighbouring character.
    const AttributedText text =
        styled({{"left\n", {.font = bold}}, {"centre", {.alignment = SlideBodyAlignment::center}}});
    // Typed in front of the centred paragraph: centred, with the style of
    // the character before.
    const AttributedText front = insertPlainText(text, QStringLiteral("X"), 5);
    // Offset 5 is the first character of "centre". X takes bold from the "\n" before it, and the
    // centring of the paragraph it now starts.
    EXPECT_EQ(front.attributesInRange(5, 1).value(0),
              (SlideBodyAttributes{.font = bold, .alignment = SlideBodyAlignment::center}));
    EXPECT_EQ(alignmentAt(front, 6), SlideBodyAlignment::center);
    // Joining the paragraphs: the first one's value holds for the whole.
    const AttributedText joined = removeCharacters(text, 4, 1);
    EXPECT_EQ(joined.text(), QStringLiteral("leftcentre"));
    EXPECT_EQ(alignmentAt(joined, 8), std::nullopt);
    // Also when the joined paragraph runs over several runs.
    const AttributedText runs =
        styled({{"a\n", {}},
                {"b", {.font = bold, .alignment = SlideBodyAlignment::center}},
                {"c\nd", {.alignment = SlideBodyAlignment::center}}});
    // Removing the "\n" at offset 1 pulls "b" and "c\n" into the first paragraph. They lose the
    // centring but keep their bold or plain font. "d" still stands in its own centred paragraph.
    const AttributedText joinedRuns = removeCharacters(runs, 1, 1);
    EXPECT_EQ(joinedRuns, styled({{"a", {}},
                                  {"b", {.font = bold}},
                                  {"c\n", {}},
                                  {"d", {.alignment = SlideBodyAlignment::center}}}));
    // Splitting the centred paragraph keeps both halves centred.
    const AttributedText split = insertPlainText(text, QStringLiteral("\n"), 8);
    EXPECT_EQ(alignmentAt(split, 8), SlideBodyAlignment::center);
    EXPECT_EQ(alignmentAt(split, 9), SlideBodyAlignment::center);
}

TEST(AttributedTextEditing, SeveralReplacementsInOnePass)
{
    const AttributedText text = styled({{"a\n", {}}, {"b\nc", {.underline = true}}});
    // All offsets refer to the original "a\nb\nc" (a=0, \n=1, b=2, \n=3, c=4). The bullet goes in
    // front of "a", "1. " replaces "b", and the tab goes in front of "c", without one edit
    // shifting another.
    const AttributedText changed = text.replaced(
        {{0, 0, bullet}, {2, 1, QStringLiteral("1. ")}, {4, 0, QStringLiteral("\t")}});
    EXPECT_EQ(changed.text(), bullet + "a\n1. \n\tc");
    // The bullet at offset 0 takes the attributes of the character after it, the plain "a".
    EXPECT_FALSE(changed.attributesInRange(0, 1).value(0).underline);
    // Offset 5 is the "." of "1. ", which replaced the underlined "b" and so inherits its
    // underline.
    EXPECT_TRUE(changed.attributesInRange(5, 1).value(0).underline);
}

TEST(BodyFormatting, BoldAndItalicStepThroughTheFourFonts)
{
    EditableSlideBody body;
    body.setText(AttributedText(QStringLiteral("a")));
    select(body, 0, 1);
    // Each step gives the trait to toggle, the font expected afterwards, and whether bold and
    // italic then read as active.
    const std::vector<std::tuple<FontTrait, std::optional<SlideBodyFont>, bool, bool>> steps{
        {FontTrait::bold, bold, true, false},
        {FontTrait::italic, boldItalic, true, true},
        {FontTrait::bold, italic, false, true},
        {FontTrait::italic, std::nullopt, false, false},
    };
    // The cycle runs bold, then bold italic, then italic, then none, each toggle flipping one
    // trait of the font already present.
    for (const auto &[trait, font, boldActive, italicActive] : steps) {
        toggleBoldItalic(body, trait);
        EXPECT_EQ(fontAt(body.text(), 0), font);
        EXPECT_EQ(formatIsFontActive(body, FontTrait::bold), boldActive);
        EXPECT_EQ(formatIsFontActive(body, FontTrait::italic), italicActive);
    }
    // Clearing the last trait removes the font altogether instead of leaving an empty
    // SlideBodyFont, so the text equals unstyled "a" again.
    EXPECT_EQ(body.text(), AttributedText(QStringLiteral("a")));
}

TEST(BodyFormatting, AnyOtherFontCountsAsNeitherBoldNorItalic)
{
    EditableSlideBody body;
    body.setText(styled({{"mono", {.font = monospaced}}}));
    // A caret at the end reads the run before it, here the monospaced "mono".
    select(body, 4, 0);
    EXPECT_FALSE(formatIsFontActive(body, FontTrait::bold));
    EXPECT_FALSE(formatIsFontActive(body, FontTrait::italic));
    toggleBoldItalic(body, FontTrait::bold);
    // Bold replaces the monospaced font outright; the monospaced trait is not kept alongside it.
    EXPECT_EQ(body.text(), styled({{"mono", {.font = bold}}}));
}

TEST(BodyFormatting, StylesAtACaretChangeOnlyTheTypingAttributes)
{
    EditableSlideBody body;
    const AttributedText text = styled({{"ab", {}}, {"cd", {.underline = true}}});
    body.setText(text);
    // The caret sits inside the unstyled "ab", so underline starts out inactive.
    select(body, 1, 1);
    EXPECT_FALSE(isLineStyleActive(body, LineStyleKey::underline));
    toggleLineStyle(body, LineStyleKey::underline);
    toggleBoldItalic(body, FontTrait::italic);
    // With no characters selected, both toggles leave the text untouched.
    EXPECT_EQ(body.text(), text);
    EXPECT_TRUE(isLineStyleActive(body, LineStyleKey::underline));
    EXPECT_TRUE(formatIsFontActive(body, FontTrait::italic));
    // The typing attributes collect both toggles, so the next typed character would be italic and
    // underlined.
    EXPECT_EQ(body.selection().typingAttributes,
              (SlideBodyAttributes{.font = italic, .underline = true}));

    // Behind an underlined character the caret starts out underlined.
    select(body, 4, 4);
    EXPECT_TRUE(isLineStyleActive(body, LineStyleKey::underline));
    toggleLineStyle(body, LineStyleKey::strikethrough);
    // Strikethrough is added to the inherited underline rather than replacing it.
    EXPECT_EQ(body.selection().typingAttributes,
              (SlideBodyAttributes{.underline = true, .strikethrough = true}));
}

TEST(BodyFormatting, LineStyleTogglesEachRunOfAMixedSelection)
{
    EditableSlideBody body;
    body.setText(styled({{"ab", {.underline = true}}, {"cd", {}}}));
    // The selection covers an underlined run and a plain run; with this mix, underline still reads
    // active.
    select(body, 0, 4);
    EXPECT_TRUE(isLineStyleActive(body, LineStyleKey::underline));
    toggleLineStyle(body, LineStyleKey::underline);
    // Each run is flipped on its own rather than the whole selection being set one way: "ab" loses
    // its underline and "cd" gains one.
    EXPECT_EQ(body.text(), styled({{"ab", {}}, {"cd", {.underline = true}}}));
    EXPECT_EQ(body.selection(), (AttributedTextSelection{0, 4}));
}

TEST(BodyFormatting, AlignmentCoversWholeParagraphs)
{
    EditableSlideBody body;
    body.setText(AttributedText(QStringLiteral("one two\nthree")));
    // Text with no stored alignment counts as leading.
    EXPECT_TRUE(isAlignmentActive(body, SlideBodyAlignment::leading));
    // Offsets 4 to 6 lie inside "one two". The whole first paragraph, with its "\n", is centred,
    // and "three" is left alone.
    select(body, 4, 6);
    setAlignment(body, SlideBodyAlignment::center);
    EXPECT_EQ(body.text(),
              styled({{"one two\n", {.alignment = SlideBodyAlignment::center}}, {"three", {}}}));
    EXPECT_TRUE(isAlignmentActive(body, SlideBodyAlignment::center));
    EXPECT_FALSE(isAlignmentActive(body, SlideBodyAlignment::leading));

    // Leading is written, never removed.
    setAlignment(body, SlideBodyAlignment::leading);
    EXPECT_EQ(alignmentAt(body.text(), 0), SlideBodyAlignment::leading);

    body.setText(styled({{"a\n", {.alignment = SlideBodyAlignment::center}},
                         {"b", {.alignment = SlideBodyAlignment::trailing}}}));
    select(body, 0, 3);
    // A selection across a centred paragraph and a trailing one reports both alignments, and then
    // none of the three buttons reads active.
    EXPECT_EQ(selectedAlignments(body),
              (std::set{SlideBodyAlignment::center, SlideBodyAlignment::trailing}));
    for (const SlideBodyAlignment alignment :
         {SlideBodyAlignment::leading, SlideBodyAlignment::center, SlideBodyAlignment::trailing})
        EXPECT_FALSE(isAlignmentActive(body, alignment));
}

TEST(BodyFormatting, AlignmentAtACaretGoesToItsParagraph)
{
    EditableSlideBody body;
    body.setText(AttributedText(QStringLiteral("a\nb")));
    // Offset 3 is the end of "b", the second paragraph; only that paragraph is changed.
    select(body, 3, 3);
    setAlignment(body, SlideBodyAlignment::trailing);
    EXPECT_EQ(body.text(),
              styled({{"a\n", {}}, {"b", {.alignment = SlideBodyAlignment::trailing}}}));
    EXPECT_TRUE(isAlignmentActive(body, SlideBodyAlignment::trailing));

    // An empty last line has no characters: the value waits in the typing
    // attributes.
    body.setText(AttributedText(QStringLiteral("a\n")));
    select(body, 2, 2);
    // A caret after the final "\n" stands on a line with no characters to hold the value.
    setAlignment(body, SlideBodyAlignment::center);
    EXPECT_EQ(body.text(), AttributedText(QStringLiteral("a\n")));
    EXPECT_EQ(body.selection().typingAttributes,
              (SlideBodyAttributes{.alignment = SlideBodyAlignment::center}));
    EXPECT_TRUE(isAlignmentActive(body, SlideBodyAlignment::center));
}

TEST(BodyFormatting, CommandBlockToggle)
{
    EditableSlideBody body;
    body.setText(styled({{"a\n", {.font = bold}},
                         {"b\n", {.font = monospaced, .block = SlideBodyBlockKind::command}},
                         {"c", {}}}));
    // Offsets 0 to 5 reach into every paragraph. Only "b\n" is a command block, yet the check
    // reads true.
    select(body, 0, 5);
    EXPECT_TRUE(isCommandBlockActive(body));
    toggleCommandBlock(body);
    // Removed from every selected paragraph; the monospaced font went with it.
    EXPECT_EQ(body.text(), styled({{"a\n", {.font = bold}}, {"b\nc", {}}}));
    EXPECT_FALSE(isCommandBlockActive(body));

    // A caret inside "a" turns its whole paragraph into a command block, and its bold is replaced
    // by the monospaced font.
    select(body, 1, 1);
    toggleCommandBlock(body);
    EXPECT_EQ(body.text(),
              styled({{"a\n", {.font = monospaced, .block = SlideBodyBlockKind::command}},
                      {"b\nc", {}}}));
    // Bold has no effect inside a command block.
    select(body, 0, 1);
    toggleBoldItalic(body, FontTrait::bold);
    // Inside a command block, toggling bold leaves the font monospaced and bold reads inactive.
    EXPECT_EQ(fontAt(body.text(), 0), monospaced);
    EXPECT_FALSE(formatIsFontActive(body, FontTrait::bold));
}

TEST(BodyFormatting, StyleOperationsWriteTheSelectionFirst)
{
    EditableSlideBody body;
    body.setText(AttributedText(QStringLiteral("ab")));
    select(body, 0, 2);
    // The second call gives the same range typing attributes. Both calls come before the signals
    // are connected, so only the toggle's writes get recorded.
    body.setSelection({0, 2, SlideBodyAttributes{.underline = true}});
    QStringList writes;
    QObject::connect(&body, &EditableSlideBody::selectionChanged,
                     [&] { writes.append(QStringLiteral("selection")); });
    QObject::connect(&body, &EditableSlideBody::textChanged,
                     [&] { writes.append(QStringLiteral("text")); });
    toggleBoldItalic(body, FontTrait::bold);
    // The toggle emits selectionChanged before textChanged.
    EXPECT_EQ(writes, (QStringList{"selection", "text"}));
}

TEST(BodyFormatting, ListOperations)
{
    // Bullets and numbers map to toggleList(false/true), and indent and outdent to
    // changeListIndent(false/true).
    enum class Operation { bullets, numbers, indent, outdent };
    struct Case
    {
        const char *name;
        QString text;
        qsizetype anchor;
        qsizetype position;
        Operation operation;
        QString expected;
        AttributedTextSelection expectedSelection;
    };
    // Selections are checked after the queued restore, in UTF-16 units. First case: 0..5 over
    // "a\nb\nc" gives "1. a\n2. b\n3. c". The anchor at the start of a line moves behind its new
    // three-unit marker to 3, and the position gains all three markers, 5 + 9 = 14. For "a\nb"
    // selected 0..2, the line where the range ends counts even at its very start, giving {2, 6}.
    // Numbering restarts after an empty line and does not continue a list above. Indent and
    // outdent add or remove one leading tab only on lines that carry a marker.
    const std::vector<Case> cases{
        {"numbers three lines", "a\nb\nc", 0, 5, Operation::numbers, "1. a\n2. b\n3. c", {3, 14}},
        {"numbers again remove them",
         "1. a\n2. b\n3. c",
         0,
         14,
         Operation::numbers,
         "a\nb\nc",
         {0, 5}},
        {"bullets replace numbers",
         "1. a\n2. b",
         0,
         9,
         Operation::bullets,
         bullet + "a\n" + bullet + "b",
         {0, 7}},
        {"an empty line is never marked",
         bullet + "a\n\n" + bullet + "b",
         0,
         8,
         Operation::bullets,
         bullet + "a\n\n" + bullet + "b",
         {0, 8}},
        {"range ending behind a line break",
         "a\nb",
         0,
         2,
         Operation::bullets,
         bullet + "a\n" + bullet + "b",
         {2, 6}},
        {"caret on an empty last line", "a\n", 2, 2, Operation::bullets, "a\n" + bullet, {4, 4}},
        {"numbering restarts after an empty line",
         "x\n\ny",
         0,
         4,
         Operation::numbers,
         "1. x\n\n1. y",
         {3, 10}},
        {"no continuation of the list above",
         "1. a\n2. b\nc",
         11,
         11,
         Operation::numbers,
         "1. a\n2. b\n1. c",
         {14, 14}},
        {"tabs kept, doubled markers collapse",
         "\t\t" + bullet + bullet + "text",
         0,
         0,
         Operation::numbers,
         "\t\t1. text",
         {0, 0}},
        {"a marker-only line loses its marker",
         "a\n" + bullet + "\nb",
         0,
         6,
         Operation::bullets,
         bullet + "a\n\n" + bullet + "b",
         {2, 8}},
        {"below a bullet item, bullets",
         bullet + "item\n",
         7,
         7,
         Operation::bullets,
         bullet + "item\n",
         {7, 7}},
        {"below a bullet item, numbers",
         bullet + "item\n",
         7,
         7,
         Operation::numbers,
         bullet + "item\n1. ",
         {10, 10}},
        {"below a numbered item, numbers",
         "3. item\n",
         8,
         8,
         Operation::numbers,
         "3. item\n",
         {8, 8}},
        {"empty first line", "", 0, 0, Operation::bullets, bullet, {2, 2}},
        {"caret behind the item text moves",
         bullet + "a",
         3,
         3,
         Operation::numbers,
         "1. a",
         {4, 4}},
        {"caret inside the old marker stays",
         bullet + "a",
         1,
         1,
         Operation::numbers,
         "1. a",
         {1, 1}},
        {"emoji item",
         QStringLiteral("\U0001F44D"),
         2,
         2,
         Operation::bullets,
         bullet + QStringLiteral("\U0001F44D"),
         {4, 4}},
        {"combining mark behind a marker is content",
         bullet + QStringLiteral("\u0301x"),
         4,
         4,
         Operation::numbers,
         "1. " + bullet + QStringLiteral("\u0301x"),
         {7, 7}},
        {"indent", bullet + "a", 3, 3, Operation::indent, "\t" + bullet + "a", {4, 4}},
        {"outdent", "\t" + bullet + "a", 4, 4, Operation::outdent, bullet + "a", {3, 3}},
        {"outdent at the top level", bullet + "a", 3, 3, Operation::outdent, bullet + "a", {3, 3}},
        {"outdent a plain line", "\tx", 2, 2, Operation::outdent, "\tx", {2, 2}},
        {"indent only the items",
         "a\n" + bullet + "b\n1. c",
         0,
         10,
         Operation::indent,
         "a\n\t" + bullet + "b\n\t1. c",
         {0, 12}},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh body, so no queued restore from an earlier case can reach it.
        EditableSlideBody body;
        body.setText(AttributedText(c.text));
        select(body, c.anchor, c.position);
        switch (c.operation) {
        case Operation::bullets:
            toggleList(body, false);
            break;
        case Operation::numbers:
            toggleList(body, true);
            break;
        case Operation::indent:
            changeListIndent(body, false);
            break;
        case Operation::outdent:
            changeListIndent(body, true);
            break;
        }
        // The text is already final here; only the selection waits for the event loop.
        EXPECT_EQ(body.text().text(), c.expected) << c.name;
        runQueuedWork();
        EXPECT_EQ(body.selection(), c.expectedSelection)
            << c.name << ": " << body.selection().anchor << ".." << body.selection().position;
    }
}

TEST(BodyFormatting, SelectionReturnsAfterTheEventLoopAndIsClamped)
{
    EditableSlideBody body;
    body.setText(AttributedText(QStringLiteral("a\nb")));
    select(body, 3, 3);
    toggleList(body, false);
    // The bullet is in place at once, but the caret still sits at its old offset 3.
    EXPECT_EQ(body.text().text(), "a\n" + bullet + "b");
    EXPECT_EQ(body.selection(), (AttributedTextSelection{3, 3}));
    runQueuedWork();
    // After the queued work runs, the caret sits behind the two-unit marker: 3 + 2 = 5.
    EXPECT_EQ(body.selection(), (AttributedTextSelection{5, 5}));

    select(body, 5, 5);
    toggleList(body, true);
    EXPECT_EQ(body.text().text(), QStringLiteral("a\n1. b"));
    // An edit arriving before the restore cannot push it out of the text.
    body.setText(AttributedText(QStringLiteral("a")));
    runQueuedWork();
    EXPECT_EQ(body.selection(), (AttributedTextSelection{1, 1}));

    // The restore dies with its body.
    auto *doomed = new EditableSlideBody;
    doomed->setText(AttributedText(QStringLiteral("x")));
    toggleList(*doomed, false);
    delete doomed;
    runQueuedWork();
}

TEST(BodyFormatting, SelectRangeClampsAndKeepsCharactersWhole)
{
    // Each case gives the text, the requested lower and upper ends, and the resulting selection.
    // Ends are clamped to 0..length, and an upper end below the lower one is raised to meet it. An
    // end that falls inside a character moves back to that character's start. For example, offset
    // 1 sits between "e" and its combining accent and moves to 0. Offset 1 inside the surrogate
    // pair of the emoji also moves to 0, and offset 2 inside the pair at units 1 and 2 moves to 1.
    const std::vector<std::tuple<QString, qsizetype, qsizetype, AttributedTextSelection>> cases{
        {"abc", -3, 99, {0, 3}},
        {"abc", 2, 1, {2, 2}},
        {QStringLiteral("e\u0301x"), 1, 1, {0, 0}},
        {QStringLiteral("\U0001F44Dx"), 1, 3, {0, 3}},
        {QStringLiteral("a\U0001F44D"), 0, 2, {0, 1}},
    };
    for (const auto &[text, lower, upper, expected] : cases) {
        EditableSlideBody body;
        body.setText(AttributedText(text));
        selectRange(body, lower, upper);
        EXPECT_EQ(body.selection(), expected)
            << text.toStdString() << " " << lower << ".." << upper;
    }
}

TEST(BodyFormatting, ListMarkersKeepTheLineAttributes)
{
    EditableSlideBody body;
    body.setText(styled({{"a\n", {.alignment = SlideBodyAlignment::center}},
                         {"b", {.font = italic, .alignment = SlideBodyAlignment::trailing}}}));
    // The selection 0..3 covers both paragraphs, which have different alignments.
    select(body, 0, 3);
    toggleList(body, false);
    EXPECT_EQ(body.text().text(), bullet + "a\n" + bullet + "b");
    // Each marker joined its own paragraph.
    EXPECT_EQ(alignmentAt(body.text(), 0), SlideBodyAlignment::center);
    EXPECT_EQ(alignmentAt(body.text(), 4), SlideBodyAlignment::trailing);
    EXPECT_EQ(alignmentAt(body.text(), 6), SlideBodyAlignment::trailing);
}
