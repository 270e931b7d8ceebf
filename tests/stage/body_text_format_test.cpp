#include "stage/body_text_format.h"

#include <gtest/gtest.h>

using namespace kestova;

namespace {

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
    EXPECT_EQ(form.text(), QStringLiteral("a\nb\nc\nd\u2028e"));
    for (const AttributedText::Run &run : form.runs()) {
        EXPECT_FALSE(run.attributes.link);
        EXPECT_EQ(run.attributes.inlinePresentationIntent, 0u);
    }
    // A body already in that form is left as it is.
    EXPECT_EQ(editorForm(form), form);
}
