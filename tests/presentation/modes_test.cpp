/*
 * Checks the three modes of PresentationState: the editor, slides shown with the editor closed,
 * and presenting. It covers the effect of each transition on history, the timer, the presenter
 * panel and HUD, the window's full-screen state and the change signals. It also checks that every
 * setter signals only on a real change. modeOf folds the editorOpen and presenting flags into one
 * Mode and flags it if both are set at once. Each case builds its own state, so no state is shared
 * between cases.
 */
#include "presentation/presentation_state.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestova;

namespace {

enum class Mode { editor, slidesShown, presenting };

Mode modeOf(const PresentationState &state)
{
    // Reports a failure from inside the helper when both flags are set at once, since that matches
    // no mode.
    EXPECT_FALSE(state.editorOpen() && state.presenting());
    if (state.presenting())
        return Mode::presenting;
    return state.editorOpen() ? Mode::editor : Mode::slidesShown;
}

// Assumes a fresh state, which starts in the editor, so the editor mode needs no step.
void enter(PresentationState &state, Mode mode)
{
    if (mode == Mode::slidesShown)
        state.setEditorOpen(false);
    else if (mode == Mode::presenting)
        state.togglePresenting();
}

bool tickerRunning(const PresentationState &state)
{
    // findChild searches the state's descendants, and the first QTimer found is taken as the
    // timer's ticker.
    const QTimer *ticker = state.findChild<QTimer *>();
    return ticker && ticker->isActive();
}

} // namespace

TEST(PresentationModes, TransitionsFollowTheModeTable)
{
    enum class Event { togglePresenting, openEditor, closeEditor };
    struct TransitionCase
    {
        const char *name;
        Mode from;
        Event event;
        Mode to;
        bool historyCleared;
        bool timerStoppedAndPanelsHidden;
    };
    // Starting to present clears the history and keeps the timer. Leaving presenting, or opening
    // the editor from any mode, stops the timer and hides the panel and HUD. Closing the editor
    // only changes the mode.
    const std::vector<TransitionCase> cases{
        {"present from the editor", Mode::editor, Event::togglePresenting, Mode::presenting, true,
         false},
        {"present from the slides", Mode::slidesShown, Event::togglePresenting, Mode::presenting,
         true, false},
        {"stop presenting", Mode::presenting, Event::togglePresenting, Mode::editor, false, true},
        {"open the editor while presenting", Mode::presenting, Event::openEditor, Mode::editor,
         false, true},
        {"close the editor", Mode::editor, Event::closeEditor, Mode::slidesShown, false, false},
        {"open the editor over the slides", Mode::slidesShown, Event::openEditor, Mode::editor,
         false, true},
        {"open the editor while it is open", Mode::editor, Event::openEditor, Mode::editor, false,
         true},
    };
    for (const TransitionCase &c : cases) {
        PresentationState state;
        enter(state, c.from);
        // Pushes index 2 and then moves to 3, so the history is non-empty before the event.
        state.setCurrent(2);
        state.pushHistory();
        state.setCurrent(3);
        state.toggleTimer();
        state.setPresenterPanelVisible(true);
        state.setHudVisible(true);
        // The spies are attached only after setup, so they count just the signals of the event
        // under test.
        QSignalSpy editorOpenChanged(&state, &PresentationState::editorOpenChanged);
        QSignalSpy presentingChanged(&state, &PresentationState::presentingChanged);

        switch (c.event) {
        case Event::togglePresenting:
            state.togglePresenting();
            break;
        case Event::openEditor:
            state.setEditorOpen(true);
            break;
        case Event::closeEditor:
            state.setEditorOpen(false);
            break;
        }

        EXPECT_EQ(modeOf(state), c.to) << c.name;
        EXPECT_EQ(state.history().isEmpty(), c.historyCleared) << c.name;
        EXPECT_EQ(state.timerStart().has_value(), !c.timerStoppedAndPanelsHidden) << c.name;
        EXPECT_EQ(tickerRunning(state), !c.timerStoppedAndPanelsHidden) << c.name;
        EXPECT_EQ(state.presenterPanelVisible(), !c.timerStoppedAndPanelsHidden) << c.name;
        EXPECT_EQ(state.hudVisible(), !c.timerStoppedAndPanelsHidden) << c.name;
        // A signal must fire exactly once when its flag flips and never otherwise. For example,
        // going from slides shown to presenting leaves editorOpen false, so the expected counts
        // are 0 editor signals and 1 presenting signal.
        const bool editorFlipped = (c.from == Mode::editor) != (c.to == Mode::editor);
        EXPECT_EQ(editorOpenChanged.count(), editorFlipped ? 1 : 0) << c.name;
        const bool presentingFlipped = (c.from == Mode::presenting) != (c.to == Mode::presenting);
        EXPECT_EQ(presentingChanged.count(), presentingFlipped ? 1 : 0) << c.name;
    }
}

TEST(PresentationModes, StartingThePresentationAlwaysReportsAClearedHistory)
{
    PresentationState state;
    QSignalSpy historyChanged(&state, &PresentationState::historyChanged);
    // The history is already empty here, yet historyChanged still fires once.
    state.togglePresenting();
    EXPECT_EQ(historyChanged.count(), 1);
}

TEST(PresentationModes, PresentingShowsTheOwnWindowFullScreenAndRestoresIt)
{
    using WindowStep = std::function<void(QWidget &)>;
    const WindowStep normal = [](QWidget &window) { window.showNormal(); };
    const WindowStep maximized = [](QWidget &window) { window.showMaximized(); };
    const WindowStep fullScreen = [](QWidget &window) { window.showFullScreen(); };
    const WindowStep nothing = [](QWidget &) {};
    const std::function<void(PresentationState &)> toggle = &PresentationState::togglePresenting;
    const std::function<void(PresentationState &)> openEditor = [](PresentationState &state) {
        state.setEditorOpen(true);
    };
    struct FullScreenCase
    {
        const char *name;
        WindowStep before;
        WindowStep whilePresenting;
        std::function<void(PresentationState &)> leave;
        Qt::WindowStates after;
    };
    // On leaving, the window returns to its state from before presenting: no state, maximized, or
    // full screen. The last case expects a change the user made while presenting, here maximizing,
    // to be kept.
    const std::vector<FullScreenCase> cases{
        {"normal window, leaving by toggle", normal, nothing, toggle, Qt::WindowNoState},
        {"normal window, leaving by the editor", normal, nothing, openEditor, Qt::WindowNoState},
        {"maximized window", maximized, nothing, toggle, Qt::WindowMaximized},
        {"window already full screen stays", fullScreen, nothing, toggle, Qt::WindowFullScreen},
        {"window taken out of full screen by hand stays", normal, maximized, openEditor,
         Qt::WindowMaximized},
    };
    for (const FullScreenCase &c : cases) {
        QWidget window;
        c.before(window);
        PresentationState state;
        // setWindow gives the state a window of its own to make full screen.
        state.setWindow(&window);

        state.togglePresenting();
        EXPECT_TRUE(window.isFullScreen()) << c.name;
        c.whilePresenting(window);
        c.leave(state);

        EXPECT_EQ(modeOf(state), Mode::editor) << c.name;
        EXPECT_EQ(window.windowState(), c.after) << c.name;
    }
}

TEST(PresentationModes, WithoutAWindowOfItsOwnNoWindowIsTouched)
{
    QWidget keyWindow;
    keyWindow.show();
    // The active window is not given to the state, so presenting must leave it alone.
    QApplication::setActiveWindow(&keyWindow);
    PresentationState state;

    state.togglePresenting();
    EXPECT_EQ(modeOf(state), Mode::presenting);
    EXPECT_FALSE(keyWindow.isFullScreen());
    state.togglePresenting();
    EXPECT_EQ(modeOf(state), Mode::editor);
    EXPECT_FALSE(keyWindow.isFullScreen());
}

TEST(PresentationModes, ClosedWindowIsForgotten)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    PresentationState state;
    state.setWindow(window.get());
    state.togglePresenting();
    ASSERT_TRUE(window->isFullScreen());

    // The test expects the state to drop its pointer once the widget is destroyed. Leaving
    // presenting afterwards must then work without it.
    window.reset();
    EXPECT_EQ(state.window(), nullptr);
    state.setEditorOpen(true);
    EXPECT_EQ(modeOf(state), Mode::editor);
}

TEST(PresentationModes, SettersNotifyOnlyOnARealChange)
{
    // The two lists differ only in their second string, so the change case counts only if that
    // string takes part in comparison.
    const QList<ActionTrustRequest> one{{QStringLiteral("a1"), QStringLiteral("GET /status")}};
    const QList<ActionTrustRequest> other{{QStringLiteral("a1"), QStringLiteral("POST /reset")}};
    QWidget window;
    struct SetterCase
    {
        const char *name;
        std::function<void(PresentationState &)> keep;
        std::function<void(PresentationState &)> change;
        // A pointer to the signal under test, handed to QSignalSpy.
        void (PresentationState::*changed)();
    };
    // Each keep lambda sets the value a fresh state already has, so these rows fix the defaults
    // too: current 0, reveal step 0, no overview, editor open, HUD hidden, notes hidden, and panel
    // and flags off.
    const std::vector<SetterCase> cases{
        {"current", [](PresentationState &s) { s.setCurrent(0); },
         [](PresentationState &s) { s.setCurrent(3); }, &PresentationState::currentChanged},
        {"revealIndex", [](PresentationState &s) { s.setRevealIndex(0); },
         [](PresentationState &s) { s.setRevealIndex(1); }, &PresentationState::revealIndexChanged},
        {"overview", [](PresentationState &s) { s.setOverview(false); },
         [](PresentationState &s) { s.setOverview(true); }, &PresentationState::overviewChanged},
        {"editorOpen", [](PresentationState &s) { s.setEditorOpen(true); },
         [](PresentationState &s) { s.setEditorOpen(false); },
         &PresentationState::editorOpenChanged},
        {"hudVisible", [](PresentationState &s) { s.setHudVisible(false); },
         [](PresentationState &s) { s.setHudVisible(true); },
         &PresentationState::hudVisibleChanged},
        {"notesHidden", [](PresentationState &s) { s.setNotesHidden(true); },
         [](PresentationState &s) { s.setNotesHidden(false); },
         &PresentationState::notesHiddenChanged},
        {"presenterPanelVisible", [](PresentationState &s) { s.setPresenterPanelVisible(false); },
         [](PresentationState &s) { s.setPresenterPanelVisible(true); },
         &PresentationState::presenterPanelVisibleChanged},
        {"pendingSlideDeletion", [](PresentationState &s) { s.setPendingSlideDeletion(false); },
         [](PresentationState &s) { s.setPendingSlideDeletion(true); },
         &PresentationState::pendingSlideDeletionChanged},
        {"isWebCheckPresented", [](PresentationState &s) { s.setIsWebCheckPresented(false); },
         [](PresentationState &s) { s.setIsWebCheckPresented(true); },
         &PresentationState::isWebCheckPresentedChanged},
        {"actionsAwaitingTrust", [&](PresentationState &s) { s.setActionsAwaitingTrust(one); },
         [&](PresentationState &s) { s.setActionsAwaitingTrust(other); },
         &PresentationState::actionsAwaitingTrustChanged},
        {"hasDeclinedUntrustedActions",
         [](PresentationState &s) { s.setHasDeclinedUntrustedActions(false); },
         [](PresentationState &s) { s.setHasDeclinedUntrustedActions(true); },
         &PresentationState::hasDeclinedUntrustedActionsChanged},
        {"window", [&](PresentationState &s) { s.setWindow(&window); },
         [](PresentationState &s) { s.setWindow(nullptr); }, &PresentationState::windowChanged},
    };
    for (const SetterCase &c : cases) {
        PresentationState state;
        // Presets the trust list and window so that their keep lambdas set an unchanged value.
        state.setActionsAwaitingTrust(one);
        state.setWindow(&window);
        QSignalSpy changed(&state, c.changed);
        c.keep(state);
        EXPECT_EQ(changed.count(), 0) << c.name;
        c.change(state);
        EXPECT_EQ(changed.count(), 1) << c.name;
        // Repeating the same change must not signal again.
        c.change(state);
        EXPECT_EQ(changed.count(), 1) << c.name;
    }
}
