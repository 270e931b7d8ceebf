/*
 * Checks attributed slide body text and the rules applied to it. AttributedText keeps text as runs
 * of SlideBodyAttributes, merging equal neighbours, keeping one alignment and block per paragraph,
 * and slicing by range. NormalizeFonts and SlideBodyFormattingDefinition limit fonts to bold,
 * italic, or monospaced inside commands. sanitizeBody turns presentation intents into fonts or
 * strikethrough and drops links. EditableSlideBody is checked to signal only on real changes.
 */
#include "model/editable_slide_body.h"
#include "model/slide_body_formatting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// Designated initialisers set only the named flags; the rest keep their defaults.
constexpr SlideBodyFont bold{.bold = true};
constexpr SlideBodyFont italic{.italic = true};
constexpr SlideBodyFont boldItalic{.bold = true, .italic = true};
constexpr SlideBodyFont monospaced{.monospaced = true};

AttributedText run(const QString &text, const SlideBodyAttributes &attributes)
{
    AttributedText result;
    result.append(text, attributes);
    return result;
}

} // namespace

TEST(AttributedText, MergesEqualNeighboursAndComparesByRange)
{
    AttributedText split;
    split.append(QStringLiteral("ab"), {.underline = true});
    split.append(QStringLiteral("cd"), {.underline = true});
    // Equal attributes on adjacent appends merge into a single run.
    EXPECT_EQ(split.runs().size(), 1);
    EXPECT_EQ(split, run(QStringLiteral("abcd"), {.underline = true}));

    AttributedText shifted;
    shifted.append(QStringLiteral("abc"), {.underline = true});
    shifted.append(QStringLiteral("d"));
    // Same text, different run boundaries: equality compares runs as well as characters.
    EXPECT_NE(split, shifted);
    EXPECT_TRUE(AttributedText(QStringLiteral("plain")).isPlain());
    EXPECT_FALSE(shifted.isPlain());
}

TEST(AttributedText, KeepsOneAlignmentAndBlockPerParagraph)
{
    struct Case
    {
        const char *name;
        QString first;
        QString second;
        std::optional<SlideBodyAlignment> secondParagraphAlignment;
    };
    // Each case ends the first paragraph in a different way: line feed, CR LF pair, a pair split
    // across the two appends, or U+2029; in the first case it is not ended before the second
    // append begins. In every case the trailing alignment applies only from the second paragraph
    // on.
    const std::vector<Case> cases{
        {"continues open paragraph", "One ", "two\nThree", SlideBodyAlignment::trailing},
        {"after line feed", "One\n", "Two", SlideBodyAlignment::trailing},
        {"after carriage return pair", "One\r\n", "Two", SlideBodyAlignment::trailing},
        {"pair split across appends", "One\r", "\nTwo", SlideBodyAlignment::trailing},
        {"after paragraph separator", QStringLiteral("One") + QChar(0x2029), "Two",
         SlideBodyAlignment::trailing},
    };
    for (const Case &c : cases) {
        AttributedText text;
        text.append(c.first, {.alignment = SlideBodyAlignment::center});
        text.append(c.second, {.alignment = SlideBodyAlignment::trailing,
                               .block = SlideBodyBlockKind::command});
        // The first paragraph keeps the values of its first run.
        const qsizetype firstEnd = [&] {
            for (qsizetype i = 0; i < text.text().size(); ++i) {
                // lineBreakLength gives 0 where no break starts, and 2 for a CR LF pair.
                if (const qsizetype length = lineBreakLength(text.text(), i))
                    return i + length;
            }
            return text.text().size();
        }();
        for (const AttributedText::Run &r : text.runs()) {
            // Text appended to an open paragraph takes that paragraph's centre alignment and no
            // block, not the values it was appended with.
            if (r.start < firstEnd) {
                EXPECT_EQ(r.attributes.alignment, SlideBodyAlignment::center) << c.name;
                EXPECT_FALSE(r.attributes.block) << c.name;
            } else {
                EXPECT_EQ(r.attributes.alignment, c.secondParagraphAlignment) << c.name;
            }
        }
        EXPECT_EQ(text.text(), c.first + c.second) << c.name;
    }
}

TEST(AttributedText, SliceKeepsAttributesOfKeptCharacters)
{
    AttributedText text(QStringLiteral("Hello "));
    text.append(QStringLiteral("bold"), {.font = bold});
    text.append(QStringLiteral(" end"));
    AttributedText expected(QStringLiteral("o "));
    expected.append(QStringLiteral("bo"), {.font = bold});
    // The arguments are start and length: units 4..8 of "Hello bold end" are "o bo", split at the
    // same place the bold began. A length past the end is clamped, and a start past the end gives
    // empty text.
    EXPECT_EQ(text.slice(4, 4), expected);
    EXPECT_EQ(text.slice(0, 100), text);
    EXPECT_TRUE(text.slice(20, 3).isEmpty());
}

TEST(NormalizeFonts, KeepsOnlyBoldAndItalicOrMonospacedCommands)
{
    struct Case
    {
        const char *name;
        SlideBodyAttributes in;
        std::optional<SlideBodyFont> expected;
    };
    // Bold and italic survive; a font with neither becomes no font. Monospaced is dropped outside
    // a command. Inside a command the font is always monospaced alone, replacing bold or filling
    // in a missing font.
    const std::vector<Case> cases{
        {"no font", {}, std::nullopt},
        {"bold", {.font = bold}, bold},
        {"italic", {.font = italic}, italic},
        {"bold italic", {.font = boldItalic}, boldItalic},
        {"plain font", {.font = SlideBodyFont{}}, std::nullopt},
        {"monospaced outside a command", {.font = monospaced}, std::nullopt},
        {"monospaced bold", {.font = SlideBodyFont{.bold = true, .monospaced = true}}, bold},
        {"bold in a command", {.font = bold, .block = SlideBodyBlockKind::command}, monospaced},
        {"no font in a command", {.block = SlideBodyBlockKind::command}, monospaced},
    };
    for (const Case &c : cases) {
        SlideBodyAttributes attributes = c.in;
        NormalizeFonts().constrain(attributes);
        EXPECT_EQ(attributes.font, c.expected) << c.name;
        // With the font put back, the attributes must equal the input, proving that no other field
        // was touched.
        SlideBodyAttributes rest = attributes;
        rest.font = c.in.font;
        EXPECT_EQ(rest, c.in) << c.name << ": only the font may change";
    }
}

TEST(SlideBodyFormattingDefinition, ConstrainsEveryRun)
{
    AttributedText text;
    text.append(QStringLiteral("code\n"), {.font = bold, .block = SlideBodyBlockKind::command});
    text.append(QStringLiteral("prose"),
                {.font = SlideBodyFont{.italic = true, .monospaced = true}});
    AttributedText expected;
    expected.append(QStringLiteral("code\n"),
                    {.font = monospaced, .block = SlideBodyBlockKind::command});
    expected.append(QStringLiteral("prose"), {.font = italic});
    // The rule is applied run by run: the command keeps only monospaced, and the prose loses
    // monospaced but keeps italic.
    EXPECT_EQ(SlideBodyFormattingDefinition().constrained(text), expected);
}

TEST(SanitizeBody, ConvertsOldAttributes)
{
    using namespace InlinePresentationIntent;
    constexpr QRgb red = 0xffc8321e;
    struct Case
    {
        const char *name;
        SlideBodyAttributes in;
        SlideBodyAttributes expected;
    };
    // Emphasis intents become italic or bold only when no font is set; an existing font wins. The
    // strikethrough intent becomes the strikethrough flag, any other intent bits are dropped, and
    // links are removed. Paragraph and colour fields pass unchanged.
    const std::vector<Case> cases{
        {"emphasis without font",
         {.inlinePresentationIntent = emphasized | stronglyEmphasized},
         {.font = boldItalic}},
        {"strong only", {.inlinePresentationIntent = stronglyEmphasized}, {.font = bold}},
        {"emphasis with font keeps the font",
         {.font = italic, .inlinePresentationIntent = 3},
         {.font = italic}},
        {"strikethrough intent",
         {.inlinePresentationIntent = strikethrough},
         {.strikethrough = true}},
        {"unknown intent bits dropped", {.inlinePresentationIntent = 4 | 8 | 64}, {}},
        {"link dropped", {.link = QStringLiteral("https://example.test")}, {}},
        {"paragraph values survive",
         {.underline = true,
          .foregroundColor = red,
          .alignment = SlideBodyAlignment::center,
          .block = SlideBodyBlockKind::command},
         {.underline = true,
          .foregroundColor = red,
          .alignment = SlideBodyAlignment::center,
          .block = SlideBodyBlockKind::command}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sanitizeBody(run(QStringLiteral("text"), c.in)),
                  run(QStringLiteral("text"), c.expected))
            << c.name;
    }
    EXPECT_TRUE(sanitizeBody(AttributedText()).isEmpty());
}

TEST(SanitizeBody, KeepsCharactersAndMergesRunsThatBecomeEqual)
{
    AttributedText old;
    old.append(QStringLiteral("see "), {.link = QStringLiteral("https://a.test")});
    old.append(QStringLiteral("this"));
    old.append(QStringLiteral("\n👍🏽 done"), {.inlinePresentationIntent = 2});
    // Dropping the link makes "see " equal to "this", so they merge into one run of 8 units.
    // Intent 2 on the rest becomes bold, and the characters, the emoji included, are untouched.
    const AttributedText clean = sanitizeBody(old);
    EXPECT_EQ(clean.text(), old.text());
    ASSERT_EQ(clean.runs().size(), 2);
    EXPECT_EQ(clean.runs()[0].length, 8);
    EXPECT_EQ(clean.runs()[1].attributes.font, bold);
}

TEST(EditableSlideBody, NotifiesOnlyOnRealChangesOfEachField)
{
    EditableSlideBody body;
    QSignalSpy textSpy(&body, &EditableSlideBody::textChanged);
    QSignalSpy selectionSpy(&body, &EditableSlideBody::selectionChanged);

    AttributedText text;
    text.append(QStringLiteral("One\n"), {.alignment = SlideBodyAlignment::leading});
    text.append(QStringLiteral("Two"));
    body.setText(text);
    // Setting the same text again emits nothing.
    EXPECT_EQ(textSpy.count(), 1);
    body.setText(text);
    EXPECT_EQ(textSpy.count(), 1);

    AttributedText centred;
    centred.append(QStringLiteral("One\n"), {.alignment = SlideBodyAlignment::center});
    centred.append(QStringLiteral("Two"));
    // A change of alignment alone counts as a text change.
    body.setText(centred);
    EXPECT_EQ(textSpy.count(), 2);
    EXPECT_EQ(body.text(), centred);

    body.setSelection({.anchor = 1, .position = 3});
    body.setSelection({.anchor = 1, .position = 3});
    EXPECT_EQ(selectionSpy.count(), 1);
    EXPECT_EQ(textSpy.count(), 2);

    // Changing the text back emits textChanged but no selectionChanged.
    body.setText(text);
    EXPECT_EQ(selectionSpy.count(), 1);
    EXPECT_EQ(textSpy.count(), 3);
}
