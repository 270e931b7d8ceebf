#include "stage_fixture.h"

#include "stage/callout_layout.h"
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/slide_renderer.h"

#include <QFontMetricsF>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// An eyebrow line on its own, over a context of the theme.
struct EyebrowFixture
{
    EyebrowFixture(Theme theme, const QString &deckTitle)
    {
        context.setTheme(themeStyle(theme));
        context.setDeckTitle(deckTitle);
        view.resize(400, view.sizeHint().height());
    }

    StageContext context;
    EyebrowView view{&context, nullptr};
};

TEST(EyebrowViewTest, LabelShowsTheEyebrowOrDeckTitleInTheThemesCase)
{
    struct Case
    {
        const char *name;
        Theme theme;
        QString eyebrow;
        QString deckTitle;
        QString shown;
    };
    const QList<Case> cases{
        {"mixed case in capitals", Theme::clinical, QStringLiteral("Quarterly review"),
         QStringLiteral("Deck"), QStringLiteral("QUARTERLY REVIEW")},
        {"editorial keeps the case", Theme::editorial, QStringLiteral("Quarterly review"),
         QString(), QStringLiteral("Quarterly review")},
        {"the deck title in place of an empty eyebrow", Theme::dark, QString(),
         QStringLiteral("Annual plan"), QStringLiteral("ANNUAL PLAN")},
        {"markup shown as typed", Theme::monochrome, QStringLiteral("<b>x</b>"), QString(),
         QStringLiteral("<B>X</B>")},
        {"full upper-case mapping", Theme::clinical, QStringLiteral("straße"), QString(),
         QStringLiteral("STRASSE")},
        {"nothing to show", Theme::clinical, QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        EyebrowFixture fixture(c.theme, c.deckTitle);
        Slide slide = newSlide();
        slide.eyebrow = c.eyebrow;
        fixture.view.setContent(slide, Qt::red, std::nullopt);
        EXPECT_EQ(fixture.view.labelText(), c.shown) << c.name;
        EXPECT_EQ(EyebrowView::hasContent(slide, c.deckTitle), !c.shown.isEmpty()) << c.name;
        EXPECT_EQ(fixture.view.field(), nullptr) << c.name;
    }
}

TEST(EyebrowViewTest, ALongLabelIsCutWithAnEllipsisOnOneLine)
{
    EyebrowFixture fixture(Theme::clinical, QString());
    Slide slide = newSlide();
    slide.eyebrow = QStringLiteral("A very long eyebrow that will never fit into the line");
    fixture.view.setContent(slide, Qt::red, std::nullopt);
    fixture.view.resize(160, fixture.view.height());
    const QString shown = fixture.view.labelText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    QFont font = themeStyle(Theme::clinical).eyebrowFont;
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shown),
              160 - EyebrowView::barWidth - EyebrowView::barSpacing);
    EXPECT_EQ(fixture.view.height(), fixture.view.sizeHint().height());
    saveGrab(&fixture.view, QStringLiteral("eyebrow-elided"), 4);
}

TEST(EyebrowTextFieldTest, UpperCaseAtRestTrueCaseWhileEditing)
{
    StageFixture fixture(deckOf({slideOf(SlideLayout::callout)}));
    const QUuid id = fixture.slide(0).id;
    fixture.document.editSlide(
        id, [](Slide &slide) { slide.eyebrow = QStringLiteral("Quarterly Review"); },
        QStringLiteral("Typing"));
    auto *callout = qobject_cast<CalloutLayout *>(fixture.stage.renderer()->layoutView());
    EyebrowTextField *field = callout->eyebrow()->field();
    ASSERT_NE(field, nullptr);
    fixture.stage.show();
    EXPECT_EQ(field->text(), QStringLiteral("QUARTERLY REVIEW"));
    EXPECT_EQ(field->font().letterSpacing(), 1.5);
    EXPECT_EQ(field->font().letterSpacingType(), QFont::AbsoluteSpacing);
    saveGrab(callout->eyebrow(), QStringLiteral("eyebrow-at-rest"), 4);

    focus(field);
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->text(), QStringLiteral("Quarterly Review"));
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    QTest::keyClicks(field, QStringLiteral(" q"));
    EXPECT_EQ(field->text(), QStringLiteral("Quarterly Review q"));
    EXPECT_EQ(fixture.slide(0).eyebrow, QStringLiteral("Quarterly Review q"));
    saveGrab(callout->eyebrow(), QStringLiteral("eyebrow-focused"), 4);

    // Another surface changes the eyebrow under the caret.
    field->setCursorPosition(3);
    fixture.document.editSlide(
        id, [](Slide &slide) { slide.eyebrow = QStringLiteral("Q3"); }, QStringLiteral("Rename"));
    EXPECT_EQ(field->text(), QStringLiteral("Q3"));
    EXPECT_EQ(field->cursorPosition(), 2);

    field->clearFocus();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->text(), QStringLiteral("Q3"));
    EXPECT_EQ(fixture.slide(0).eyebrow, QStringLiteral("Q3"));
}

TEST(EyebrowTextFieldTest, PlaceholderIsTheDeckTitleOrEyebrowInTheThemesCase)
{
    struct Case
    {
        Theme theme;
        std::optional<QString> deckTitle;
        QString placeholder;
    };
    const QList<Case> cases{
        {Theme::clinical, std::nullopt, QStringLiteral("EYEBROW")},
        {Theme::editorial, std::nullopt, QStringLiteral("Eyebrow")},
        {Theme::dark, QStringLiteral("Annual plan"), QStringLiteral("ANNUAL PLAN")},
    };
    for (const Case &c : cases) {
        Deck deck = deckOf({slideOf(SlideLayout::callout)}, c.theme);
        deck.title = c.deckTitle;
        StageFixture fixture(deck);
        auto *callout = qobject_cast<CalloutLayout *>(fixture.stage.renderer()->layoutView());
        EXPECT_EQ(callout->eyebrow()->field()->placeholderText(), c.placeholder);
        EXPECT_EQ(callout->eyebrow()->field()->text(), QString());
    }
}

} // namespace
