/*
 * Tests a DeckWindow that is presenting, with its editor closed. It covers the HUD bar that
 * appears when the pointer nears the window's foot, the presenter panel that follows a
 * PresentationState flag, keys in that panel moving only their own deck, and the overview grid
 * laid over the stage. PresentingWindow builds and shows a five-slide window and holds it in a
 * QPointer. The QPointer lets a test see the window destroyed when it is closed; the destructor
 * deletes whatever is still there.
 */
#include "app/deck_window.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_button.h"
#include "presentation/presenter_hud.h"
#include "presentation/presenter_panel.h"
#include "stage/overview_grid.h"

#include "presentation/presenter_test_support.h"
#include "support/wait.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// A deck window presenting five slides, shown.
struct PresentingWindow
{
    PresentingWindow()
        : window(new DeckWindow(std::make_unique<DeckDocument>(test::deckOfSlides(5))))
    {
        // With the editor closed, the window presents instead of editing.
        window->state()->setEditorOpen(false);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, test::expectedWaitMs));
    }
    ~PresentingWindow() { delete window; }

    PresentationState &state() { return *window->state(); }

    void moveAbove(qreal distance)
    {
        QWindow *handle = window->windowHandle();
        // A point 30 from the left edge and `distance` above the window's bottom edge.
        const QPointF position(30, handle->height() - distance);
        // qt_handleMouseEvent delivers the move through Qt's window-system path, as a real pointer
        // would, with no button held. It advances QTest's shared timestamp so event times keep
        // increasing.
        qt_handleMouseEvent(handle, position, handle->mapToGlobal(position), {}, Qt::NoButton,
                            QEvent::MouseMove, Qt::NoModifier, ++QTest::lastMouseTimestamp);
        // Lets the move be handled before the caller checks the state.
        QCoreApplication::processEvents();
    }

    QPointer<DeckWindow> window;
};

} // namespace

TEST(PresenterDeckWindow, TheHudWatchesThePresentationAndGoesWithIt)
{
    PresentingWindow presenting;
    QPointer<PresenterHud> hud = presenting.window->findChild<PresenterHud *>();
    ASSERT_TRUE(hud);
    // The HUD watches the deck's window handle; this is set up after showing, so it is waited for.
    KESTOVA_WAIT_EQ(hud->watchedWindow(), presenting.window->windowHandle(), test::expectedWaitMs);
    EXPECT_TRUE(presenting.state().hudVisible());
    // Over the slide, at the foot of the window.
    KESTOVA_WAIT_EQ(hud->shownFraction(), 1.0, test::expectedWaitMs);
    test::savePicture(presenting.window->grab().toImage(), QStringLiteral("deck_window_hud"));
    // The bar's bottom row sits dropDistance above the window's last row.
    EXPECT_EQ(hud->geometry().bottom(),
              presenting.window->height() - 1 - PresenterHud::dropDistance);

    // Once hidden, a move 300 above the foot is followed by one 40 above it, and after that the
    // HUD is visible again.
    presenting.state().setHudVisible(false);
    presenting.moveAbove(300);
    presenting.moveAbove(40);
    EXPECT_TRUE(presenting.state().hudVisible());

    // Opening the editor from the bar takes the HUD and its watch away.
    QTest::mouseClick(hud->editorButton(), Qt::LeftButton);
    EXPECT_TRUE(presenting.state().editorOpen());
    EXPECT_FALSE(presenting.state().hudVisible());
    KESTOVA_WAIT_TRUE(hud.isNull(), test::expectedWaitMs);
    // With the editor open, a move near the foot no longer brings the HUD back.
    presenting.moveAbove(20);
    EXPECT_FALSE(presenting.state().hudVisible());
}

TEST(PresenterDeckWindow, ThePanelFollowsItsFlagAndClosesWithTheWindow)
{
    PresentingWindow presenting;
    EXPECT_EQ(presenting.window->findChild<PresenterPanel *>(), nullptr);

    // The panel exists only once its flag is first set; clearing the flag only hides it and
    // setting it again reuses the same widget, so there is just one.
    presenting.state().setPresenterPanelVisible(true);
    QPointer<PresenterPanel> panel = presenting.window->findChild<PresenterPanel *>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    presenting.state().setPresenterPanelVisible(false);
    EXPECT_TRUE(panel->isHidden());
    presenting.state().setPresenterPanelVisible(true);
    EXPECT_EQ(presenting.window->findChildren<PresenterPanel *>().size(), 1);
    EXPECT_TRUE(panel->isVisible());

    // Closing the panel itself clears the flag.
    panel->close();
    KESTOVA_WAIT_TRUE(!presenting.state().presenterPanelVisible(), test::expectedWaitMs);

    // Opening the editor hides the panel; closing the window closes it.
    presenting.state().setPresenterPanelVisible(true);
    // Opening the editor hides the panel; setting the flag again still shows it.
    presenting.state().setEditorOpen(true);
    EXPECT_TRUE(panel->isHidden());
    presenting.state().setPresenterPanelVisible(true);
    ASSERT_TRUE(panel->isVisible());
    // Closing the window destroys it, and the panel goes with it.
    presenting.window->close();
    KESTOVA_WAIT_TRUE(presenting.window.isNull(), test::expectedWaitMs);
    EXPECT_TRUE(panel.isNull());
}

TEST(PresenterDeckWindow, KeysPressedWhileThePanelShowsStillMoveTheDeck)
{
    PresentingWindow presenting;
    presenting.state().setPresenterPanelVisible(true);
    PresenterPanel *panel = presenting.window->findChild<PresenterPanel *>();
    ASSERT_TRUE(panel && panel->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, test::expectedWaitMs));

    // Keys reach the deck whether they go to the panel or to one of its buttons.
    QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(presenting.state().current(), 1);
    QTest::keyClick(panel->nextButton(), Qt::Key_Right);
    EXPECT_EQ(presenting.state().current(), 2);
    QTest::keyClick(panel, Qt::Key_Left);
    EXPECT_EQ(presenting.state().current(), 1);
    // Slide index 1 is titled "Slide 2", since current() counts from zero.
    EXPECT_EQ(panel->titleLabel()->text(), "Slide 2");

    // A panel of another deck window does not move this one.
    PresentingWindow other;
    other.state().setPresenterPanelVisible(true);
    QTest::keyClick(other.window->findChild<PresenterPanel *>(), Qt::Key_Right);
    EXPECT_EQ(presenting.state().current(), 1);
    EXPECT_EQ(other.state().current(), 1);
}

TEST(OverviewGridTest, ThePresentingDeckWindowShowsItOverTheStage)
{
    Deck deck = test::deckOfSlides(6);
    deck.theme = Theme::dark;
    auto *window = new DeckWindow(std::make_unique<DeckDocument>(deck));
    // The unique_ptr deletes the window when the test ends.
    const std::unique_ptr<DeckWindow> owner(window);
    window->state()->setEditorOpen(false);
    window->resize(1100, 700);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
    auto *grid = window->findChild<OverviewGrid *>();
    ASSERT_TRUE(grid);
    EXPECT_FALSE(grid->isVisible());

    window->state()->setOverview(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid->isVisible());
    // Card 2's centre in window coordinates hits the grid's viewport, so the grid is on top of the
    // stage there.
    const QPoint card = grid->viewport()->mapTo(window, grid->cardRect(2).center());
    EXPECT_EQ(window->childAt(card), grid->viewport());
    KESTOVA_WAIT_TRUE(grid->hasFocus(), test::expectedWaitMs);
    // The window's own keys and the grid's both only close it.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(window->state()->overview());
    KESTOVA_WAIT_TRUE(!grid->isVisible(), test::expectedWaitMs);
}
