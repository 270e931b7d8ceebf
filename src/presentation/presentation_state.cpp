/*
 * Holds the presentation state of one deck window: the current index and reveal step, the editor,
 * overview, HUD, notes and presenter flags, a bounded jump history, full-screen bookkeeping and a
 * talk timer read from an injected clock. Most setters go through assign, which emits the change
 * signal only when the value differs. The current slide is tracked both by index and by id:
 * followSlides installs the slide source, and followDeckChange uses the remembered id to stay on
 * the same slide after the list changes, or jumps to the slide an undo or redo touched. Navigation
 * passes over skipped slides unless the editor is open, and opening the editor ends presenting and
 * stops the timer.
 */
#include "presentation/presentation_state.h"

#include "model/slide_functions.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace kestova {

QString formatClockText(double seconds)
{
    // Written so that a negative or undefined time reads as zero and a time
    // too large for whole seconds holds at the largest one.
    qint64 whole = 0;
    // 0x1p63 is 2^63, the first double beyond qint64, so larger times hold at the largest value;
    // NaN fails both comparisons and reads 00:00.
    if (seconds >= 0x1p63)
        whole = std::numeric_limits<qint64>::max();
    else if (seconds >= 1)
        whole = static_cast<qint64>(seconds);
    // Under an hour reads "mm:ss" (59.9 gives "00:59"); from an hour on "h:mm:ss", so 3725 gives
    // "1:02:05".
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole % 3600 / 60, whole % 60);
}

PresentationState::PresentationState(QObject *parent)
    : PresentationState(&QDateTime::currentDateTimeUtc, parent)
{}

PresentationState::PresentationState(Clock clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_now(m_clock()), m_ticker(new QTimer(this)),
      m_windowId(QUuid::createUuid())
{
    m_ticker->setInterval(tickIntervalMilliseconds);
    connect(m_ticker, &QTimer::timeout, this, &PresentationState::tick);
}

template <typename T>
void PresentationState::assign(T &field, const T &value, void (PresentationState::*changed)())
{
    // Nothing is stored or emitted when the value is unchanged.
    if (field == value)
        return;
    field = value;
    emit(this->*changed)();
}

void PresentationState::setCurrent(qint64 current)
{
    if (m_current == current)
        return;
    m_current = current;
    // Observers of the change may edit the deck: the slide is known first.
    rememberCurrentSlide();
    emit currentChanged();
}

void PresentationState::followSlides(SlideSource slides)
{
    m_slides = std::move(slides);
    rememberCurrentSlide();
}

void PresentationState::rememberCurrentSlide()
{
    if (!m_slides)
        return;
    const QList<Slide> &slides = m_slides();
    // The id is cleared when the index lies outside the deck, which later stops followDeckChange
    // from moving the index.
    m_currentSlideId = m_current >= 0 && m_current < slides.size()
                           ? std::optional(slides.at(m_current).id)
                           : std::nullopt;
}

void PresentationState::followDeckChange(const DeckChange &change)
{
    if (!m_slides)
        return;
    const QList<Slide> &slides = m_slides();
    // After an undo or redo, the first slide in deck order that was changed or inserted becomes
    // current, and the list handling below is skipped.
    if (change.cause == DeckChange::Cause::undo || change.cause == DeckChange::Cause::redo) {
        for (qsizetype i = 0; i < slides.size(); ++i) {
            const QUuid &id = slides.at(i).id;
            if (change.slidesChanged.contains(id) || change.slidesInserted.contains(id)) {
                if (i != m_current)
                    goTo(i, false);
                rememberCurrentSlide();
                return;
            }
        }
    }
    if (!change.changesSlideList())
        return;
    // Follows the remembered slide to its new index: current at 3 with a slide deleted before it
    // moves to 2; if it was itself deleted, the index is clamped into the shorter deck and the
    // reveal reset.
    if (m_currentSlideId) {
        const auto slide =
            std::find_if(slides.cbegin(), slides.cend(), [this](const Slide &candidate) {
                return candidate.id == *m_currentSlideId;
            });
        if (slide != slides.cend())
            setCurrent(slide - slides.cbegin());
        else
            clamp(slides.size());
    }
    rememberCurrentSlide();
}

void PresentationState::setRevealIndex(qint64 revealIndex)
{
    assign(m_revealIndex, revealIndex, &PresentationState::revealIndexChanged);
}

void PresentationState::setOverview(bool overview)
{
    assign(m_overview, overview, &PresentationState::overviewChanged);
}

void PresentationState::toggleOverview()
{
    // Unlike the setters, this always emits, since the value always flips.
    m_overview = !m_overview;
    emit overviewChanged();
}

void PresentationState::setEditorOpen(bool editorOpen)
{
    assign(m_editorOpen, editorOpen, &PresentationState::editorOpenChanged);
    // Runs even when the flag did not change, so the cleanup for an open editor is reapplied.
    editorOpenDidSet();
}

void PresentationState::setHudVisible(bool hudVisible)
{
    assign(m_hudVisible, hudVisible, &PresentationState::hudVisibleChanged);
}

void PresentationState::setNotesHidden(bool notesHidden)
{
    assign(m_notesHidden, notesHidden, &PresentationState::notesHiddenChanged);
}

void PresentationState::setPresenterPanelVisible(bool presenterPanelVisible)
{
    assign(m_presenterPanelVisible, presenterPanelVisible,
           &PresentationState::presenterPanelVisibleChanged);
}

void PresentationState::setPendingSlideDeletion(bool pendingSlideDeletion)
{
    assign(m_pendingSlideDeletion, pendingSlideDeletion,
           &PresentationState::pendingSlideDeletionChanged);
}

void PresentationState::setIsWebCheckPresented(bool isWebCheckPresented)
{
    assign(m_isWebCheckPresented, isWebCheckPresented,
           &PresentationState::isWebCheckPresentedChanged);
}

void PresentationState::setActionsAwaitingTrust(
    const QList<ActionTrustRequest> &actionsAwaitingTrust)
{
    assign(m_actionsAwaitingTrust, actionsAwaitingTrust,
           &PresentationState::actionsAwaitingTrustChanged);
}

void PresentationState::setHasDeclinedUntrustedActions(bool hasDeclinedUntrustedActions)
{
    assign(m_hasDeclinedUntrustedActions, hasDeclinedUntrustedActions,
           &PresentationState::hasDeclinedUntrustedActionsChanged);
}

void PresentationState::setWindow(QWidget *window)
{
    if (m_window == window)
        return;
    m_window = window;
    emit windowChanged();
}

void PresentationState::setTimerStart(const std::optional<QDateTime> &timerStart)
{
    assign(m_timerStart, timerStart, &PresentationState::timerStartChanged);
}

void PresentationState::setNow(const QDateTime &now)
{
    assign(m_now, now, &PresentationState::nowChanged);
}

void PresentationState::editorOpenDidSet()
{
    // Opening the editor stops the timer, hides the presenter panel and HUD, and ends presenting
    // with a return from full screen; closing it does nothing here.
    if (!m_editorOpen)
        return;
    if (m_timerStart) {
        m_ticker->stop();
        setTimerStart(std::nullopt);
    }
    setPresenterPanelVisible(false);
    setHudVisible(false);
    if (m_presenting) {
        m_presenting = false;
        emit presentingChanged();
        leaveFullScreen();
    }
}

qint64 PresentationState::revealStepCount(const Slide &slide)
{
    if (slide.reveal != RevealMode::reveal)
        return 0;
    // Counts the steps after the first: four reveal steps (or four links on a decisions slide)
    // allow reveal indices 0 to 3.
    const qint64 steps =
        slide.layout == SlideLayout::decisions ? slide.links.size() : revealSteps(slide).size();
    return steps > 0 ? steps - 1 : 0;
}

std::optional<Slide> PresentationState::currentSlide(const QList<Slide> &slides) const
{
    if (m_current >= 0 && m_current < slides.size())
        return slides.at(m_current);
    return std::nullopt;
}

void PresentationState::clamp(qint64 count)
{
    // A negative index becomes 0 and one past the end becomes the last; an empty deck gives 0.
    setCurrent(m_current < 0 ? 0 : std::min(m_current, std::max<qint64>(count - 1, 0)));
    setRevealIndex(0);
}

void PresentationState::goTo(qint64 index, bool recordHistory)
{
    // History is recorded only when asked and only for a real move; the reveal resets even on the
    // same slide.
    if (recordHistory && index != m_current)
        pushHistory();
    setCurrent(index);
    setRevealIndex(0);
}

void PresentationState::advance(const QList<Slide> &slides)
{
    if (const std::optional<Slide> slide = currentSlide(slides)) {
        // Order: the next reveal step, then the slide's next-slide action if it resolves, then the
        // next reachable slide; at the end of the deck nothing happens.
        if (slide->reveal == RevealMode::reveal && m_revealIndex < revealStepCount(*slide)) {
            ++m_revealIndex;
            emit revealIndexChanged();
            return;
        }
        if (slide->nextSlideAction && followLinkTarget(*slide->nextSlideAction, slides))
            return;
    }
    if (const std::optional<qint64> next = nextReachableIndex(slides))
        goTo(*next, false);
}

void PresentationState::goBack(const QList<Slide> &slides)
{
    const std::optional<Slide> slide = currentSlide(slides);
    // Takes back a reveal step before leaving the slide.
    if (slide && slide->reveal == RevealMode::reveal && m_revealIndex > 0) {
        --m_revealIndex;
        emit revealIndexChanged();
        return;
    }
    goBackToEarlierSlide(slides);
}

void PresentationState::goBackToEarlierSlide(const QList<Slide> &slides)
{
    if (const std::optional<qint64> entry = popHistory(slides))
        goTo(*entry, false);
    else if (const std::optional<qint64> previous = previousReachableIndex(slides))
        goTo(*previous, false);
}

bool PresentationState::followLinkTarget(const QString &target, const QList<Slide> &slides)
{
    // A "back" route leaves the slide even from a later reveal step: taking
    // back a step instead would undo the very step that led to the route, and
    // a card reading "Back" would hide a card.
    if (target == u"$back" || target == u"back") {
        goBackToEarlierSlide(slides);
        return true;
    }
    if (target == u"$overview" || target == u"overview") {
        toggleOverview();
        return true;
    }
    if (target == u"$home" || target == u"home") {
        // Home is the first reachable slide, or index 0 when none is.
        const auto first = std::find_if(slides.cbegin(), slides.cend(),
                                        [this](const Slide &slide) { return isReachable(slide); });
        jumpTo(first == slides.cend() ? 0 : first - slides.cbegin());
        return true;
    }
    const std::optional<qsizetype> index = slideIndexForTarget(slides, target);
    // An unresolved target returns false, so advance falls through to the next slide.
    if (!index)
        return false;
    jumpTo(*index);
    return true;
}

void PresentationState::jumpTo(qint64 index)
{
    // A jump records where it came from, so going back can return to it; a jump to the current
    // slide does nothing.
    if (index == m_current)
        return;
    pushHistory();
    goTo(index, false);
}

bool PresentationState::isReachable(const Slide &slide) const
{
    // In the editor every slide is reachable; while presenting, skipped slides are passed over.
    return m_editorOpen || !slide.isSkipped;
}

std::optional<qint64> PresentationState::nextReachableIndex(const QList<Slide> &slides) const
{
    // The max makes a negative current index start the search at 0.
    for (qint64 index = std::max<qint64>(m_current + 1, 0); index < slides.size(); ++index) {
        if (isReachable(slides.at(index)))
            return index;
    }
    return std::nullopt;
}

std::optional<qint64> PresentationState::previousReachableIndex(const QList<Slide> &slides) const
{
    if (m_current <= 0)
        return std::nullopt;
    // The min makes an index past the end start at the deck's last slide.
    for (qint64 index = std::min<qint64>(m_current, slides.size()) - 1; index >= 0; --index) {
        if (isReachable(slides.at(index)))
            return index;
    }
    return std::nullopt;
}

void PresentationState::pushHistory()
{
    // Consecutive duplicates are not stored, and the oldest entry drops once the history exceeds
    // maxHistory.
    if (!m_history.isEmpty() && m_history.last() == m_current)
        return;
    m_history.append(m_current);
    if (m_history.size() > maxHistory)
        m_history.removeFirst();
    emit historyChanged();
}

std::optional<qint64> PresentationState::popHistory(const QList<Slide> &slides)
{
    if (m_history.isEmpty())
        return std::nullopt;
    std::optional<qint64> found;
    // Entries that no longer fall inside the deck are discarded until a valid one turns up;
    // historyChanged fires even when none does.
    while (!found && !m_history.isEmpty()) {
        const qint64 entry = m_history.takeLast();
        if (entry >= 0 && entry < slides.size())
            found = entry;
    }
    emit historyChanged();
    return found;
}

void PresentationState::togglePresenting()
{
    m_presenting = !m_presenting;
    emit presentingChanged();
    // Starting clears the history so going back cannot leave the talk for earlier jumps.
    if (m_presenting) {
        setEditorOpen(false);
        m_history.clear();
        emit historyChanged();
        enterFullScreen();
    } else {
        // m_presenting is already false here, so editorOpenDidSet skips leaving full screen, and
        // it is done explicitly.
        setEditorOpen(true);
        leaveFullScreen();
    }
}

void PresentationState::enterFullScreen()
{
    if (!m_window)
        return;
    m_fullScreenWindow = m_window;
    // The prior window state is kept so leaving full screen can restore it; with no window nothing
    // is remembered and leaving does nothing.
    m_windowStateBeforeFullScreen = m_window->windowState();
    if (!m_window->isFullScreen())
        m_window->showFullScreen();
}

void PresentationState::leaveFullScreen()
{
    // Cleared on the first call, so a second call returns at once.
    QWidget *window = std::exchange(m_fullScreenWindow, nullptr);
    // A window that was full screen before, or that the presenter has already
    // taken out of full screen, is left as it is.
    if (!window || !window->isFullScreen() ||
        m_windowStateBeforeFullScreen.testFlag(Qt::WindowFullScreen))
        return;
    // A window that was maximized is restored maximized, otherwise to its normal size.
    if (m_windowStateBeforeFullScreen.testFlag(Qt::WindowMaximized))
        window->showMaximized();
    else
        window->showNormal();
}

void PresentationState::toggleTimer()
{
    if (!m_timerStart) {
        // Starting sets the start time and begins ticking; stopping clears it, which makes
        // elapsedSeconds read 0.
        setTimerStart(m_clock());
        // Read again so that the clock never shows a time before the start.
        setNow(m_clock());
        m_ticker->start();
    } else {
        m_ticker->stop();
        setTimerStart(std::nullopt);
    }
}

void PresentationState::tick()
{
    setNow(m_clock());
}

double PresentationState::elapsedSeconds() const
{
    // Milliseconds between the start and the last tick, in seconds.
    return m_timerStart ? m_timerStart->msecsTo(m_now) / 1000.0 : 0.0;
}

QString PresentationState::timerText(std::optional<qint64> targetMinutes) const
{
    if (!targetMinutes)
        return formatClockText(elapsedSeconds());
    const double remaining = static_cast<double>(*targetMinutes) * 60.0 - elapsedSeconds();
    // With a target the clock counts down, and overtime gets a "+": a 10-minute target after 605 s
    // reads "+00:05".
    if (remaining >= 0)
        return formatClockText(remaining);
    return QStringLiteral("+") + formatClockText(-remaining);
}

} // namespace kestova
