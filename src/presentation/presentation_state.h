#pragma once

#include "actions/action_trust_request.h"
#include "actions/auto_run_coordinator.h"
#include "document/deck_change.h"
#include "model/deck.h"
#include "web/live_web_view_registry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace kestova {

// The clock text of a number of seconds: "mm:ss" below an hour, "h:mm:ss"
// from an hour on. Fractions are cut off; negative times read as zero.
QString formatClockText(double seconds);

// Per-window state of a deck being edited or presented: the slide and reveal
// step shown, the mode flags, the history of route jumps and the presenter
// timer, with the window's own service objects.
//
// The state never holds the deck: operations that need the slides take the
// caller's current slide list. Setters notify only on a real change; the
// operations that flip, step, append to or clear a field always notify.
class PresentationState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(qint64 revealIndex READ revealIndex WRITE setRevealIndex NOTIFY revealIndexChanged)
    Q_PROPERTY(bool overview READ overview WRITE setOverview NOTIFY overviewChanged)
    Q_PROPERTY(bool presenting READ presenting NOTIFY presentingChanged)
    Q_PROPERTY(bool editorOpen READ editorOpen WRITE setEditorOpen NOTIFY editorOpenChanged)
    Q_PROPERTY(bool hudVisible READ hudVisible WRITE setHudVisible NOTIFY hudVisibleChanged)
    Q_PROPERTY(bool notesHidden READ notesHidden WRITE setNotesHidden NOTIFY notesHiddenChanged)
    Q_PROPERTY(bool presenterPanelVisible READ presenterPanelVisible WRITE setPresenterPanelVisible
                   NOTIFY presenterPanelVisibleChanged)
    Q_PROPERTY(std::optional<QDateTime> timerStart READ timerStart NOTIFY timerStartChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(bool pendingSlideDeletion READ pendingSlideDeletion WRITE setPendingSlideDeletion
                   NOTIFY pendingSlideDeletionChanged)
    Q_PROPERTY(bool isWebCheckPresented READ isWebCheckPresented WRITE setIsWebCheckPresented NOTIFY
                   isWebCheckPresentedChanged)
    Q_PROPERTY(QList<qint64> history READ history NOTIFY historyChanged)
    Q_PROPERTY(QUuid windowId READ windowId CONSTANT)
    Q_PROPERTY(QList<ActionTrustRequest> actionsAwaitingTrust READ actionsAwaitingTrust WRITE
                   setActionsAwaitingTrust NOTIFY actionsAwaitingTrustChanged)
    Q_PROPERTY(bool hasDeclinedUntrustedActions READ hasDeclinedUntrustedActions WRITE
                   setHasDeclinedUntrustedActions NOTIFY hasDeclinedUntrustedActionsChanged)
    Q_PROPERTY(QWidget *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    // Where the timer reads the current date; tests hand in their own.
    using Clock = std::function<QDateTime()>;
    // Where the state reads the deck's slides as they are at the moment of
    // the call: the window's document.
    using SlideSource = std::function<const QList<Slide> &()>;

    static constexpr qsizetype maxHistory = 50;
    static constexpr int tickIntervalMilliseconds = 250;

    explicit PresentationState(QObject *parent = nullptr);
    explicit PresentationState(Clock clock, QObject *parent = nullptr);

    // Index of the shown slide; may lie outside the deck after a deletion
    // until clamp() runs.
    qint64 current() const { return m_current; }
    void setCurrent(qint64 current);
    // Reveal step of the current slide, from 0 to revealStepCount().
    qint64 revealIndex() const { return m_revealIndex; }
    void setRevealIndex(qint64 revealIndex);
    bool overview() const { return m_overview; }
    void setOverview(bool overview);
    void toggleOverview();
    // Changed only by togglePresenting() and by opening the editor; never
    // true while the editor is open.
    bool presenting() const { return m_presenting; }
    bool editorOpen() const { return m_editorOpen; }
    // Opening the editor, even when it is already open, stops the timer,
    // hides the presenter panel and the HUD and ends presenting.
    void setEditorOpen(bool editorOpen);
    bool hudVisible() const { return m_hudVisible; }
    void setHudVisible(bool hudVisible);
    // The author's wish to hide the notes drawer.
    bool notesHidden() const { return m_notesHidden; }
    void setNotesHidden(bool notesHidden);
    bool presenterPanelVisible() const { return m_presenterPanelVisible; }
    void setPresenterPanelVisible(bool presenterPanelVisible);
    // Set exactly while the timer runs.
    std::optional<QDateTime> timerStart() const { return m_timerStart; }
    // The timer's clock, refreshed on every tick while it runs.
    QDateTime now() const { return m_now; }
    // Raised by the menu's request to delete the current slide; the editor
    // asks for confirmation and clears it.
    bool pendingSlideDeletion() const { return m_pendingSlideDeletion; }
    void setPendingSlideDeletion(bool pendingSlideDeletion);
    bool isWebCheckPresented() const { return m_isWebCheckPresented; }
    void setIsWebCheckPresented(bool isWebCheckPresented);
    // Slide indices left by route jumps, oldest first.
    QList<qint64> history() const { return m_history; }
    QUuid windowId() const { return m_windowId; }
    LiveWebViewRegistry &liveWebViews() { return m_liveWebViews; }
    AutoRunCoordinator &autoRun() { return m_autoRun; }
    QList<ActionTrustRequest> actionsAwaitingTrust() const { return m_actionsAwaitingTrust; }
    void setActionsAwaitingTrust(const QList<ActionTrustRequest> &actionsAwaitingTrust);
    bool hasDeclinedUntrustedActions() const { return m_hasDeclinedUntrustedActions; }
    void setHasDeclinedUntrustedActions(bool hasDeclinedUntrustedActions);
    // The deck window, held weakly; presenting shows it full screen.
    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window);

    // The index of the last reveal step of a slide.
    static qint64 revealStepCount(const Slide &slide);
    std::optional<Slide> currentSlide(const QList<Slide> &slides) const;
    // Brings current back into a list of `count` slides, from its first step.
    void clamp(qint64 count);
    // Shows the slide at a valid index from its first step.
    void goTo(qint64 index, bool recordHistory);
    // The next reveal step, else the slide's route, else the next reachable
    // slide; nothing at the end of the deck.
    void advance(const QList<Slide> &slides);
    // The previous reveal step, else the newest valid history entry, else the
    // previous reachable slide.
    void goBack(const QList<Slide> &slides);
    // Follows a route or card target: "$back", "$overview", "$home" (or the
    // same without "$"), or a slide identifier. False when it names nothing.
    bool followLinkTarget(const QString &target, const QList<Slide> &slides);
    // A slide is reachable while the editor is open or when it is not skipped.
    std::optional<qint64> nextReachableIndex(const QList<Slide> &slides) const;
    std::optional<qint64> previousReachableIndex(const QList<Slide> &slides) const;
    void pushHistory();
    // Takes the newest history entry that still names a slide, dropping the
    // ones that no longer do.
    std::optional<qint64> popHistory(const QList<Slide> &slides);
    // Enters presentation mode in full screen, or returns to the editor.
    void togglePresenting();

    // Keeps `current` on the same slide while slides are inserted, moved or
    // deleted before it (edits, undo, redo, revert): give the slides here and
    // connect the document's changes to followDeckChange before anything else
    // that reads `current` on a change.
    void followSlides(SlideSource slides);

    // Starts a stopped timer from zero, or stops a running one.
    void toggleTimer();
    double elapsedSeconds() const;
    // Counting up, or down from a talk length with "+" before the overrun.
    QString timerText(std::optional<qint64> targetMinutes) const;

public slots:
    // Refreshes the clock; the running timer calls it four times a second.
    void tick();
    // After a change of the deck: `current` becomes the new index of the
    // slide it showed, keeping the reveal step; when that slide is gone,
    // clamp() runs. An undo or redo instead shows what it changed: the first
    // of the slides it changed or brought back, in deck order, becomes
    // current from its first reveal step.
    void followDeckChange(const kestova::DeckChange &change);

signals:
    void currentChanged();
    void revealIndexChanged();
    void overviewChanged();
    void presentingChanged();
    void editorOpenChanged();
    void hudVisibleChanged();
    void notesHiddenChanged();
    void presenterPanelVisibleChanged();
    void timerStartChanged();
    void nowChanged();
    void pendingSlideDeletionChanged();
    void isWebCheckPresentedChanged();
    void historyChanged();
    void actionsAwaitingTrustChanged();
    void hasDeclinedUntrustedActionsChanged();
    void windowChanged();

private:
    template <typename T>
    void assign(T &field, const T &value, void (PresentationState::*changed)());
    void editorOpenDidSet();
    bool isReachable(const Slide &slide) const;
    void goBackToEarlierSlide(const QList<Slide> &slides);
    void jumpTo(qint64 index);
    void enterFullScreen();
    void leaveFullScreen();
    void setTimerStart(const std::optional<QDateTime> &timerStart);
    void setNow(const QDateTime &now);
    void rememberCurrentSlide();

    Clock m_clock;
    qint64 m_current = 0;
    SlideSource m_slides;
    // The identifier of the slide at `current` when the deck last changed or
    // `current` was last set; none while `current` lies outside the deck.
    std::optional<QUuid> m_currentSlideId;
    qint64 m_revealIndex = 0;
    bool m_overview = false;
    bool m_presenting = false;
    bool m_editorOpen = true;
    bool m_hudVisible = false;
    bool m_notesHidden = true;
    bool m_presenterPanelVisible = false;
    std::optional<QDateTime> m_timerStart;
    QDateTime m_now;
    bool m_pendingSlideDeletion = false;
    bool m_isWebCheckPresented = false;
    QList<qint64> m_history;
    QTimer *m_ticker;
    QUuid m_windowId;
    LiveWebViewRegistry m_liveWebViews;
    QList<ActionTrustRequest> m_actionsAwaitingTrust;
    bool m_hasDeclinedUntrustedActions = false;
    QPointer<QWidget> m_window;
    AutoRunCoordinator m_autoRun{&m_liveWebViews};
    // The window presenting put in full screen and how it was before, so
    // leaving restores that window alone.
    QPointer<QWidget> m_fullScreenWindow;
    Qt::WindowStates m_windowStateBeforeFullScreen;
};

} // namespace kestova
