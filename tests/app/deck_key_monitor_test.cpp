/*
 * Checks how a deck window's key monitor treats key presses: arrows and Escape move through the
 * slides or open the overview, Ctrl with Left or Right jumps between slides, and every other key
 * or modifier mix is left to Qt. Each check builds a shown, active window over a five-slide deck.
 * It sets the window's PresentationState, sends a key with QTest to the widget that would receive
 * it, and reads back the current slide and the overview flag. Later tests cover shortcuts,
 * history, other windows, dialogs, text fields and a closed window.
 */
#include "app/deck_key_monitor.h"
#include "app/deck_window.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"

#include "app_fixture.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Five slides; the fourth is skipped.
std::unique_ptr<DeckDocument> fiveSlideDocument()
{
    Deck deck = numberedDeck(5);
    // Index 3 is the fourth slide. A plain step forward from slide 2 therefore lands on 4, while
    // Ctrl+Right with the editor open still reaches 3.
    deck.slides[3].isSkipped = true;
    return std::make_unique<DeckDocument>(deck);
}

struct ShownWindow
{
    // The window is made with new and watched through a QPointer, so the destructor can delete it
    // whether or not something else destroyed it first.
    ShownWindow() : window(new DeckWindow(fiveSlideDocument()))
    {
        window->show();
        QApplication::setActiveWindow(window);
        // The window must be active before any key is sent, so that QApplication::focusWidget()
        // and shortcut matching refer to this window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
    }
    // If the window is already gone, the QPointer reads null and the delete does nothing.
    ~ShownWindow() { delete window; }

    QPointer<DeckWindow> window;
};

// Where a key goes: the focused widget of the window, else its stage.
QWidget *keyTarget(DeckWindow *window)
{
    QWidget *focus = QApplication::focusWidget();
    // The focused widget can belong to another window when two windows are open, so its window is
    // checked before it is used.
    return focus && focus->window() == window ? focus : window->stage();
}

TEST(DeckKeyMonitor, ActsOnTheKeysOfTheTableAndPassesTheRestOn)
{
    struct Case
    {
        const char *name;
        bool editorOpen;
        qint64 start;
        int key;
        Qt::KeyboardModifiers modifiers;
        qint64 expectedCurrent;
        bool expectedOverview = false;
    };
    // A default-constructed flags value means no modifier at all.
    const Qt::KeyboardModifiers none;
    const QList<Case> cases{
        {"right advances", false, 1, Qt::Key_Right, none, 2},
        {"down advances", false, 1, Qt::Key_Down, none, 2},
        {"left goes back", false, 1, Qt::Key_Left, none, 0},
        {"up goes back", false, 1, Qt::Key_Up, none, 0},
        {"advance skips a skipped slide", false, 2, Qt::Key_Right, none, 4},
        {"keypad arrow", false, 1, Qt::Key_Right, Qt::KeypadModifier, 2},
        {"escape opens the overview", false, 1, Qt::Key_Escape, none, 1, true},
        {"shift passes", false, 1, Qt::Key_Right, Qt::ShiftModifier, 1},
        {"alt passes", false, 1, Qt::Key_Right, Qt::AltModifier, 1},
        {"meta passes", false, 1, Qt::Key_Right, Qt::MetaModifier, 1},
        {"other key passes", false, 1, Qt::Key_Space, none, 1},
        {"ctrl right next slide", false, 2, Qt::Key_Right, Qt::ControlModifier, 4},
        {"ctrl left previous slide", false, 4, Qt::Key_Left, Qt::ControlModifier, 2},
        {"ctrl keypad right", false, 1, Qt::Key_Right, Qt::ControlModifier | Qt::KeypadModifier, 2},
        {"ctrl shift right passes", false, 1, Qt::Key_Right,
         Qt::ControlModifier | Qt::ShiftModifier, 1},
        {"ctrl up passes", false, 1, Qt::Key_Up, Qt::ControlModifier, 1},
        {"ctrl letter passes", false, 1, Qt::Key_B, Qt::ControlModifier, 1},
        {"ctrl right on the last reachable slide", false, 4, Qt::Key_Right, Qt::ControlModifier, 4},
        {"editor: right passes", true, 1, Qt::Key_Right, none, 1},
        {"editor: escape passes", true, 1, Qt::Key_Escape, none, 1, false},
        {"editor: ctrl right reaches a skipped slide", true, 2, Qt::Key_Right, Qt::ControlModifier,
         3},
        {"editor: ctrl left", true, 4, Qt::Key_Left, Qt::ControlModifier, 3},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a fresh window, so the slide, the history and the editor flag of one case
        // cannot carry into the next.
        ShownWindow shown;
        PresentationState *state = shown.window->state();
        state->setEditorOpen(test.editorOpen);
        state->goTo(test.start, false);
        // The table stores keys as int, so each one is cast back to Qt::Key for QTest.
        QTest::keyClick(keyTarget(shown.window), Qt::Key(test.key), test.modifiers);
        EXPECT_EQ(state->current(), test.expectedCurrent);
        EXPECT_EQ(state->overview(), test.expectedOverview);
    }
}

TEST(DeckKeyMonitor, TheMoveBetweenSlidesComesBeforeAShortcutOfTheSameKey)
{
    ShownWindow shown;
    int fired = 0;
    auto *next = new QAction(shown.window);
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Right));
    QObject::connect(next, &QAction::triggered, [&fired] { ++fired; });
    shown.window->addAction(next);
    // No text field has the focus, where Ctrl+Right would move by word.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QTest::keyClick(keyTarget(shown.window), Qt::Key_Right, Qt::ControlModifier);
    // Ctrl+Right moved from 0 to 1 and the action never fired, so the monitor takes the key before
    // Qt matches it as a shortcut.
    EXPECT_EQ(shown.window->state()->current(), 1);
    EXPECT_EQ(fired, 0);
}

TEST(DeckKeyMonitor, PreviousSlideReturnsAlongTheHistoryFirst)
{
    ShownWindow shown;
    PresentationState *state = shown.window->state();
    state->setEditorOpen(false);
    state->goTo(0, false);
    state->goTo(4, true);
    // From 4, the table's previous-slide case lands on 2. After a recorded jump from 0, it returns
    // to 0 instead.
    QTest::keyClick(keyTarget(shown.window), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(state->current(), 0);
}

TEST(DeckKeyMonitor, AKeyForAnotherWindowLeavesThisOneAlone)
{
    ShownWindow a;
    ShownWindow b;
    a.window->state()->setEditorOpen(false);
    b.window->state()->setEditorOpen(false);
    QTest::keyClick(keyTarget(b.window), Qt::Key_Right);
    // Both windows start on slide 0, and only the window that received the key moves.
    EXPECT_EQ(a.window->state()->current(), 0);
    EXPECT_EQ(b.window->state()->current(), 1);
}

TEST(DeckKeyMonitor, KeysInADialogOfTheWindowStayInTheDialog)
{
    ShownWindow shown;
    shown.window->state()->setEditorOpen(false);
    auto *dialog = new QDialog(shown.window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    QTest::keyClick(dialog, Qt::Key_Right);
    QTest::keyClick(dialog, Qt::Key_Right, Qt::ControlModifier);
    // Neither the plain nor the Ctrl arrow sent to the window-modal dialog moved a slide or opened
    // the overview.
    EXPECT_EQ(shown.window->state()->current(), 0);
    EXPECT_FALSE(shown.window->state()->overview());
}

TEST(DeckKeyMonitor, CtrlArrowMovesByWordInATextFieldOfTheEditor)
{
    ShownWindow shown;
    auto *field = new QLineEdit(QStringLiteral("hello world"), shown.window);
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, test::expectedWaitMs));
    field->end(false);
    QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
    // With the cursor at the end of "hello world" (position 11), Ctrl+Left moves back one word to
    // position 6, and the slide stays at 0.
    EXPECT_EQ(field->cursorPosition(), 6);
    EXPECT_EQ(shown.window->state()->current(), 0);

    // Out of the editor the same keys move the slides, whatever has the focus.
    shown.window->state()->setEditorOpen(false);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Right, Qt::ControlModifier);
    // The same text field keeps the focus, yet once the editor is closed, Ctrl+Right moves the
    // deck from 0 to 1.
    EXPECT_EQ(shown.window->state()->current(), 1);
}

TEST(DeckKeyMonitor, KeysPassOnceTheWindowIsClosed)
{
    auto *window = new DeckWindow(fiveSlideDocument());
    window->show();
    // The monitor has to be installed at first, or the check after closing would prove nothing.
    ASSERT_TRUE(window->hasKeyMonitor());
    QPointer<DeckWindow> watched = window;
    window->close();
    // Closing the window destroys it, and the QPointer reading null shows that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, test::expectedWaitMs));
    QLineEdit field(QStringLiteral("hello world"));
    field.show();
    field.end(false);
    QTest::keyClick(&field, Qt::Key_Left, Qt::ControlModifier);
    // A standalone field, outside any deck window, still moves by word once the window and its
    // monitor are gone.
    EXPECT_EQ(field.cursorPosition(), 6);
}

} // namespace
