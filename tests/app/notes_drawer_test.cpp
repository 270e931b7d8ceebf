/*
 * Checks the editor's presenter-notes drawer through the editor layout fixture. It covers when the
 * drawer shows (notes on the slide, or the user's wish), its close and show buttons, and resizing
 * by dragging its header within limits. It also covers how typing in it becomes undo steps on the
 * current slide, where undo and redo leave the caret, and that edits made through the document
 * keep its caret and scroll. Each case calls open() and reads the layout from editor(). Looping
 * tests delete m_window at the end of each pass before the next open(). Visibility and geometry
 * settle after events, so checks on them go through the KESTOVA_WAIT_* macros.
 */
#include "app/notes_drawer.h"
#include "support/wait.h"

#include "app_fixture.h"
#include "editor_layout_fixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

using namespace kestova;
using namespace kestova::testing;

using NotesDrawerTest = EditorLayoutFixture;

// With notes hidden, the drawer shows only for a slide whose notes hold some non-white-space text,
// so "   \n" counts as no notes. When not hidden it always shows, even with no slide at all.
TEST_F(NotesDrawerTest, NotesDrawerShowsForNotesOrByWish)
{
    struct Case
    {
        const char *name;
        std::optional<QString> notes; // none: no slide at all
        bool notesHidden;
        bool shown;
    };
    const QList<Case> cases = {
        {"hidden, no notes", QString(), true, false},
        {"hidden, a sentence", QStringLiteral("Say hello."), true, true},
        {"hidden, white space", QStringLiteral("   \n"), true, false},
        {"hidden, no slide", std::nullopt, true, false},
        {"wished, no notes", QString(), false, true},
        {"wished, a sentence", QStringLiteral("Say hello."), false, true},
        {"wished, no slide", std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        // An empty title list gives a deck with no slides, so slides[0] exists only when the case
        // has notes to put there.
        Deck deck = titledDeck(c.notes ? QStringList{"A"} : QStringList{});
        if (c.notes)
            deck.slides[0].notes = *c.notes;
        open(deck);
        state()->setNotesHidden(c.notesHidden);
        EditorLayout *layout = editor();
        // The rule itself is checked first, then the widgets are checked against it.
        EXPECT_EQ(notesDrawerShown(*state(), *document()), c.shown) << c.name;
        KESTOVA_WAIT_EQ(layout->notesDrawer()->isVisible(), c.shown, test::expectedWaitMs);
        // The show button stands in for the drawer, so it is visible exactly when the drawer is
        // not.
        EXPECT_EQ(layout->showNotesButton()->isVisible(), !c.shown) << c.name;
        if (c.shown) {
            // With a slide the text editor shows; with no slide the placeholder shows instead.
            EXPECT_EQ(layout->notesDrawer()->editor()->isVisible(), c.notes.has_value()) << c.name;
            EXPECT_EQ(layout->notesDrawer()->placeholder()->isVisible(), !c.notes) << c.name;
        }
        if (c.shown && !c.notes) {
            // "No slide selected" stands 16 inside the drawer's body on every side.
            NotesDrawer *drawer = layout->notesDrawer();
            // Height is measured only once it has reached displayedHeight, so any resize still in
            // progress does not skew the margins.
            KESTOVA_WAIT_EQ(drawer->height(), drawer->displayedHeight(), test::expectedWaitMs);
            // The placeholder's contents rect is moved into drawer coordinates so that all four
            // margins can be read against the drawer's own edges.
            const QRect text = drawer->placeholder()->contentsRect().translated(
                drawer->placeholder()->mapTo(drawer, QPoint()));
            // QRect::bottom() is inclusive, so the body begins one pixel below it; the same rule
            // gives the "- 1" on the right and bottom margins.
            const int bodyTop = drawer->header()->geometry().bottom() + 1;
            EXPECT_EQ(text.left(), 16) << c.name;
            EXPECT_EQ(text.top() - bodyTop, 16) << c.name;
            EXPECT_EQ(drawer->width() - 1 - text.right(), 16) << c.name;
            EXPECT_EQ(drawer->height() - 1 - text.bottom(), 16) << c.name;
        }
        // Two cases save a picture of the whole window, one with the drawer open and one with it
        // closed.
        if (std::string(c.name) == "hidden, a sentence")
            saveForReview(*m_window, QStringLiteral("drawer-open"), QStringLiteral("editor"));
        if (std::string(c.name) == "hidden, no notes")
            saveForReview(*m_window, QStringLiteral("drawer-closed"), QStringLiteral("editor"));
        delete m_window;
    }
}

// Notes are set only on slide 0. Moving to slide 1 after the close button therefore leaves only
// the hidden flag to decide, and the drawer must stay away.
TEST_F(NotesDrawerTest, DrawerButtonsHideAndShowIt)
{
    Deck deck = fiveSlides();
    deck.slides[0].notes = QStringLiteral("Say hello.");
    open(deck);
    EditorLayout *layout = editor();
    KESTOVA_WAIT_TRUE(layout->notesDrawer()->isVisible(), test::expectedWaitMs);
    layout->notesDrawer()->closeButton()->click();
    EXPECT_TRUE(state()->notesHidden());
    state()->setCurrent(1);
    KESTOVA_WAIT_TRUE(!layout->notesDrawer()->isVisible(), test::expectedWaitMs);
    ASSERT_TRUE(layout->showNotesButton()->isVisible());
    layout->showNotesButton()->click();
    EXPECT_FALSE(state()->notesHidden());
    KESTOVA_WAIT_TRUE(layout->notesDrawer()->isVisible(), test::expectedWaitMs);
    // Shown again, the drawer comes back at a height of 120.
    KESTOVA_WAIT_EQ(layout->notesDrawer()->height(), 120, test::expectedWaitMs);
    // The header shows a vertical-resize cursor because dragging it resizes the drawer; the close
    // button inside it keeps the plain arrow.
    EXPECT_EQ(layout->notesDrawer()->header()->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(layout->notesDrawer()->closeButton()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(layout->notesDrawer()->closeButton()->toolTip(),
              QStringLiteral("Hide Presenter Notes (Ctrl+Alt+I)"));
}

// Dragging up (negative dy) grows the drawer from 120. For -50 the height is 120 + 50 = 170. For
// +100 it would be 20, but it stops at 80. For -500 it would be 620, but it stops at 300.
TEST_F(NotesDrawerTest, HeaderDragsResizeTheDrawerWithinItsLimits)
{
    struct Case
    {
        int dy;
        int during;
        double after;
    };
    const QList<Case> cases = {{-50, 170, 170}, {100, 80, 80}, {-500, 300, 300}};
    for (const Case &c : cases) {
        Deck deck = fiveSlides();
        deck.slides[0].notes = QStringLiteral("Say hello.");
        open(deck);
        NotesDrawer *drawer = editor()->notesDrawer();
        KESTOVA_WAIT_TRUE(drawer->isVisible(), test::expectedWaitMs);
        // Through the window, as the window system delivers them: the header
        // under the pointer takes the press and keeps the moves.
        QWindow *window = m_window->windowHandle();
        // A point 200 across and 10 down inside the header, expressed in window coordinates for
        // the window-level events.
        const QPoint start = drawer->header()->mapTo(m_window, QPoint(200, 10));
        const QPoint end = start + QPoint(0, c.dy);
        QWidget *pressed = m_window->childAt(start);
        // Guards that the press really lands on the header or one of its children; otherwise the
        // drag would test some other widget.
        ASSERT_TRUE(pressed == drawer->header() || drawer->header()->isAncestorOf(pressed));
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        QTest::mouseMove(window, end);
        // During the drag the height is already clamped, while notesDragOffset keeps the raw dy,
        // so -500 stays -500.
        KESTOVA_WAIT_EQ(drawer->height(), c.during, test::expectedWaitMs);
        EXPECT_DOUBLE_EQ(drawer->notesDragOffset(), c.dy);
        QTest::mouseRelease(window, Qt::LeftButton, {}, end);
        // Release commits the clamped height to notesHeight and clears the offset, leaving the
        // drawer at the size it had during the drag.
        EXPECT_DOUBLE_EQ(drawer->notesHeight(), c.after) << c.dy;
        EXPECT_DOUBLE_EQ(drawer->notesDragOffset(), 0);
        EXPECT_EQ(drawer->height(), c.during);

        // A new editor starts from the default height again.
        press(Qt::Key_E, Qt::ControlModifier);
        ASSERT_FALSE(state()->editorOpen());
        press(Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(state()->editorOpen());
        EXPECT_DOUBLE_EQ(editor()->notesDrawer()->notesHeight(), NotesDrawer::defaultHeight);
        delete m_window;
    }
}

// A run of keystrokes on one slide is one undo step; moving to another slide starts a new step on
// that slide.
TEST_F(NotesDrawerTest, ATypingRunIsOneStepOnItsSlide)
{
    open(fiveSlides());
    state()->setNotesHidden(false);
    QPlainTextEdit *notes = editor()->notesDrawer()->editor();
    KESTOVA_WAIT_TRUE(notes->isVisible(), test::expectedWaitMs);
    notes->setFocus();
    KESTOVA_WAIT_TRUE(notes->hasFocus(), test::expectedWaitMs);
    // Five key clicks still leave one undo command, so consecutive typing merges into one step.
    QTest::keyClicks(notes, QStringLiteral("First"));
    EXPECT_EQ(slides().at(0).notes, QStringLiteral("First"));
    EXPECT_TRUE(document()->isModified());
    EXPECT_EQ(document()->undoStack()->count(), 1);

    state()->setCurrent(1);
    // The drawer reloads from the new current slide, whose notes are empty.
    EXPECT_TRUE(notes->toPlainText().isEmpty());
    QTest::keyClicks(notes, QStringLiteral("Second"));
    EXPECT_EQ(slides().at(1).notes, QStringLiteral("Second"));
    EXPECT_EQ(slides().at(0).notes, QStringLiteral("First"));
    EXPECT_EQ(document()->undoStack()->count(), 2);

    // One undo takes back all of "Second" and the drawer follows the document, while slide 0 keeps
    // its own step.
    document()->undoStack()->undo();
    EXPECT_TRUE(slides().at(1).notes.isEmpty());
    EXPECT_TRUE(notes->toPlainText().isEmpty());
    EXPECT_EQ(slides().at(0).notes, QStringLiteral("First"));
}

TEST_F(NotesDrawerTest, UndoInTheNotesDrawerLeavesTheCaretWhereTheChangeWas)
{
    // Builds an action that replays the given key combinations one after another into the drawer.
    const auto keys = [](QList<QKeyCombination> combinations) {
        return [combinations](QPlainTextEdit *drawer) {
            for (const QKeyCombination keys : combinations)
                QTest::keyClick(drawer, keys.key(), keys.keyboardModifiers());
        };
    };
    const QKeyCombination undo = Qt::CTRL | Qt::Key_Z;
    const QKeyCombination redo = Qt::CTRL | Qt::SHIFT | Qt::Key_Z;
    struct Case
    {
        const char *name;
        std::function<void(QPlainTextEdit *)> then; // after " ABC" typed at the end
        QString afterQ;                             // the notes once "Q" is typed next
    };
    // The notes hold a character of two UTF-16 code units before the end where the typing happens.
    const QString notes = QStringLiteral("Hello \U0001F44B everyone");
    // After " ABC": undo removes it and leaves the caret at the end, so Q follows the notes; redo
    // puts the caret back after " ABC", even when Ctrl+Home moved it away in between.
    const QList<Case> cases = {
        {"undo", keys({undo}), notes + QStringLiteral("Q")},
        {"undo and redo", keys({undo, redo}), notes + QStringLiteral(" ABCQ")},
        {"the caret moved between undo and redo", keys({undo, Qt::CTRL | Qt::Key_Home, redo}),
         notes + QStringLiteral(" ABCQ")},
        {"two redos in a row",
         [&](QPlainTextEdit *drawer) {
             // A save ends the typing run, so the next one is a step of its own.
             document()->undoStack()->setClean();
             // Typed at the very start, "XY" becomes a second step. Undo, undo removes XY then "
             // ABC"; redo, redo restores " ABC" then XY, leaving the caret after XY, hence "XYQ" +
             // notes + " ABC".
             QTest::keyClick(drawer, Qt::Key_Home, Qt::ControlModifier);
             QTest::keyClicks(drawer, QStringLiteral("XY"));
             keys({undo, undo, redo, redo})(drawer);
         },
         QStringLiteral("XYQ") + notes + QStringLiteral(" ABC")},
    };
    for (const Case &c : cases) {
        Deck deck = fiveSlides();
        deck.slides[0].notes = notes;
        open(deck);
        QPlainTextEdit *drawer = editor()->notesDrawer()->editor();
        KESTOVA_WAIT_TRUE(drawer->isVisible(), test::expectedWaitMs);
        drawer->setFocus();
        KESTOVA_WAIT_TRUE(drawer->hasFocus(), test::expectedWaitMs);
        // The caret is put at the end first so " ABC" is appended after the existing notes.
        drawer->moveCursor(QTextCursor::End);
        QTest::keyClicks(drawer, QStringLiteral(" ABC"));
        c.then(drawer);
        QTest::keyClicks(drawer, QStringLiteral("Q"));
        EXPECT_EQ(slides().at(0).notes, c.afterQ) << c.name;
        EXPECT_EQ(drawer->toPlainText(), c.afterQ) << c.name;
        delete m_window;
    }
}

TEST_F(NotesDrawerTest, ANotesChangeFromElsewhereKeepsTheDrawersCaretAndScroll)
{
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines.append(QStringLiteral("Line %1").arg(i));
    Deck deck = fiveSlides();
    deck.slides[0].notes = lines.join(u'\n');
    open(deck);
    QPlainTextEdit *drawer = editor()->notesDrawer()->editor();
    KESTOVA_WAIT_TRUE(drawer->isVisible(), test::expectedWaitMs);
    // The caret in line 40, scrolled so that it shows.
    QTextCursor caret(drawer->document()->findBlockByNumber(39));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    drawer->setTextCursor(caret);
    drawer->ensureCursorVisible();
    const int scrolled = drawer->verticalScrollBar()->value();
    // A positive scroll value proves the view had to scroll, so an unchanged value afterwards
    // means something.
    ASSERT_GT(scrolled, 0);

    // Another surface rewrites a line below the caret, then lines above it,
    // one of them inside a character of two code units.
    const QUuid id = slides().at(0).id;
    for (const auto &[from, to] : {std::pair{u"Line 50", u"Line fifty"},
                                   {u"Line 2", u"Line two"},
                                   {u"Line 1\n", u"Line 1 \U0001F44B\n"},
                                   {u"\U0001F44B", u"\U0001F44D"}}) {
        document()->editSlide(
            id,
            [&](Slide &slide) {
                slide.notes.replace(QString::fromUtf16(from), QString::fromUtf16(to));
            },
            QStringLiteral("Elsewhere"));
        const std::string name = QString::fromUtf16(to).toStdString();
        EXPECT_EQ(drawer->toPlainText(), slides().at(0).notes) << name;
        EXPECT_EQ(drawer->textCursor().block().text(), QStringLiteral("Line 40")) << name;
        EXPECT_EQ(drawer->textCursor().positionInBlock(), 3) << name;
        EXPECT_EQ(drawer->verticalScrollBar()->value(), scrolled) << name;
    }
}
