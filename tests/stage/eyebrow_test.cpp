#include "stage_fixture.h"
#include "support/context_menu.h"

#include "stage/callout_layout.h"
#include "stage/eyebrow_text_field.h"
#include "stage/eyebrow_view.h"
#include "stage/slide_renderer.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QTest>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The eyebrow field of the one slide a stage shows, shown at rest in its
// active window.
EyebrowTextField *eyebrowFieldAtRest(StageFixture &fixture)
{
    auto *field = fixture.stage.renderer()->layoutView()->findChild<EyebrowTextField *>();
    if (!field)
        return nullptr;
    fixture.stage.show();
    fixture.stage.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&fixture.stage, test::expectedWaitMs));
    EXPECT_FALSE(field->isEditing());
    return field;
}

// Drags text over the field at `at`, as a word dragged from the body.
class TextDrag
{
public:
    TextDrag(QWidget *target, const QString &text, QPoint at) : m_target(target), m_at(at)
    {
        m_data.setText(text);
        QDragEnterEvent enter(m_at, Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(m_target, &enter);
        m_accepted = enter.isAccepted();
        if (m_accepted) {
            QDragMoveEvent move(m_at, Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton,
                                Qt::NoModifier);
            QApplication::sendEvent(m_target, &move);
            m_accepted = move.isAccepted();
        }
    }

    bool accepted() const { return m_accepted; }

    void drop()
    {
        QDropEvent drop(m_at, Qt::CopyAction | Qt::MoveAction, &m_data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(m_target, &drop);
    }

    void leave()
    {
        QDragLeaveEvent leave;
        QApplication::sendEvent(m_target, &leave);
    }

private:
    QWidget *m_target;
    QPoint m_at;
    QMimeData m_data;
    bool m_accepted = false;
};

// The widget from which the key Tab moves the focus to `widget`.
QWidget *tabbingFrom(QWidget *widget)
{
    for (QWidget *before = widget->previousInFocusChain(); before != widget;
         before = before->previousInFocusChain()) {
        if ((before->focusPolicy() & Qt::TabFocus) && before->isVisible() && before->isEnabled())
            return before;
    }
    return nullptr;
}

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

// A word dropped on an eyebrow that is not being edited lands in the text as
// typed, never in the capitals or the cut shown at rest, whichever layout
// places the eyebrow: while the drag hovers the field shows the text as
// typed, with the caret where the word would go.
TEST(EyebrowTextFieldTest, ADropAtRestGoesIntoTheTextAsTyped)
{
    const QString longEyebrow = QStringLiteral(
        "Quarterly review of the northern and the southern region sales, with the outlook");
    for (const SlideLayout layout :
         {SlideLayout::regular, SlideLayout::callout, SlideLayout::decisions}) {
        for (const QString &eyebrow : {QStringLiteral("Kestova"), longEyebrow}) {
            SCOPED_TRACE(rawValue(layout).toStdString() + " / " + eyebrow.toStdString());
            Slide slide = slideOf(layout);
            slide.eyebrow = eyebrow;
            StageFixture fixture(deckOf({slide}), {640, 400});
            EyebrowTextField *field = eyebrowFieldAtRest(fixture);
            ASSERT_TRUE(field);
            const QString atRest = field->text();
            EXPECT_EQ(atRest.endsWith(QChar(0x2026)), eyebrow == longEyebrow);
            const QPoint middle = field->rect().center();

            // A drag that passes over and leaves changes nothing.
            TextDrag passing(field, QStringLiteral("Every"), middle);
            EXPECT_TRUE(passing.accepted());
            EXPECT_EQ(field->text(), eyebrow);
            passing.leave();
            EXPECT_EQ(field->text(), atRest);
            EXPECT_EQ(fixture.slide(0).eyebrow, eyebrow);

            TextDrag dropped(field, QStringLiteral("Every"), middle);
            ASSERT_EQ(field->text(), eyebrow);
            const QString expected = QString(eyebrow).insert(field->cursorPosition(), u"Every");
            dropped.drop();
            EXPECT_EQ(fixture.slide(0).eyebrow, expected);
            EXPECT_FALSE(field->isEditing());
            EXPECT_EQ(field->trueCaseText(), expected);
            EXPECT_TRUE(field->text().startsWith(expected.left(9).toUpper()))
                << field->text().toStdString();

            // The drop is undone as a whole, back to the text as typed.
            fixture.document.undoStack()->undo();
            EXPECT_EQ(fixture.slide(0).eyebrow, eyebrow);
            EXPECT_EQ(field->text(), atRest);
        }
    }
}

// The field at rest holds the text as shown, so nothing edits it there: its
// context menu, opened without giving it the focus, pastes nothing. While the field is being edited
// a paste goes into the text as typed, and the document's undo and redo bring back the whole text,
// in its case, being edited or at rest.
TEST(EyebrowTextFieldTest, PasteAndUndoKeepTheTextAsTyped)
{
    const QString eyebrow = QStringLiteral(
        "Quarterly review of the northern and the southern region sales, with the outlook");
    Slide slide = slideOf(SlideLayout::callout);
    slide.eyebrow = eyebrow;
    StageFixture fixture(deckOf({slide}), {640, 400});
    EyebrowTextField *field = eyebrowFieldAtRest(fixture);
    ASSERT_TRUE(field);
    const QString atRest = field->text();
    ASSERT_TRUE(atRest.endsWith(QChar(0x2026)));
    QGuiApplication::clipboard()->setText(QStringLiteral(" 2024"));

    QMenu *menu = test::openContextMenu(field);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(field->isEditing());
    for (QAction *item : menu->actions()) {
        // Copy and Select All are all it offers.
        if (item->isEnabled() && item->text().contains(QStringLiteral("Paste")))
            item->trigger();
    }
    menu->close();
    EXPECT_EQ(field->text(), atRest);
    EXPECT_EQ(fixture.slide(0).eyebrow, eyebrow);
    EXPECT_FALSE(fixture.document.undoStack()->canUndo());

    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(field->isEditing());
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    const QString pasted = eyebrow + QStringLiteral(" 2024");
    EXPECT_EQ(field->text(), pasted);
    EXPECT_EQ(fixture.slide(0).eyebrow, pasted);

    fixture.document.undoStack()->undo();
    EXPECT_EQ(field->text(), eyebrow);
    EXPECT_EQ(fixture.slide(0).eyebrow, eyebrow);
    field->clearFocus();
    EXPECT_EQ(field->text(), atRest);
    fixture.document.undoStack()->redo();
    EXPECT_EQ(fixture.slide(0).eyebrow, pasted);
    EXPECT_EQ(field->trueCaseText(), pasted);
    EXPECT_TRUE(field->text().startsWith(QStringLiteral("QUARTERLY REVIEW")))
        << field->text().toStdString();
}

// Editing begun from the keyboard, by Tab from the field before, selects
// nothing and leaves the caret at the end: what is typed next is added to
// the eyebrow, not put in its place.
TEST(EyebrowTextFieldTest, TabbingIntoTheFieldAddsWhatIsTypedNext)
{
    Slide slide = slideOf(SlideLayout::regular);
    slide.eyebrow = QStringLiteral("Quarterly review");
    StageFixture fixture(deckOf({slide}));
    EyebrowTextField *field = eyebrowFieldAtRest(fixture);
    ASSERT_TRUE(field);
    QWidget *before = tabbingFrom(field);
    ASSERT_TRUE(before);
    focus(before);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus()) << before->metaObject()->className();
    ASSERT_TRUE(field->isEditing());
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), slide.eyebrow.size());
    QTest::keyClicks(field, QStringLiteral(" 2024"));
    EXPECT_EQ(field->text(), QStringLiteral("Quarterly review 2024"));
    EXPECT_EQ(fixture.slide(0).eyebrow, QStringLiteral("Quarterly review 2024"));
}

// The click that begins editing was aimed at the text shown at rest, which
// the text as typed replaces: the caret goes to the end, and nothing is
// selected, not even when the pointer moves while the button is down. Once
// editing, a click places the caret where it lands.
TEST(EyebrowTextFieldTest, TheClickThatBeginsEditingPutsTheCaretAtTheEnd)
{
    Slide slide = slideOf(SlideLayout::regular);
    slide.eyebrow = QStringLiteral("Quarterly review");
    StageFixture fixture(deckOf({slide}));
    EyebrowTextField *field = eyebrowFieldAtRest(fixture);
    ASSERT_TRUE(field);
    const int end = int(slide.eyebrow.size());
    const QPoint start(4, field->height() / 2);

    QTest::mouseClick(field, Qt::LeftButton, {}, start);
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->cursorPosition(), end);
    EXPECT_FALSE(field->hasSelectedText());

    QTest::mouseClick(field, Qt::LeftButton, {}, start);
    EXPECT_EQ(field->cursorPosition(), 0);

    field->clearFocus();
    ASSERT_FALSE(field->isEditing());
    QTest::mousePress(field, Qt::LeftButton, {}, start);
    QTest::mouseMove(field, start + QPoint(30, 0));
    QTest::mouseRelease(field, Qt::LeftButton, {}, start + QPoint(30, 0));
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->cursorPosition(), end);
    EXPECT_FALSE(field->hasSelectedText());
}

} // namespace
