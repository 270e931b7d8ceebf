#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QTimer;
class QVariantAnimation;
class QWindow;

namespace kestova {

class DeckDocument;
class PresenterButton;
class PresentationState;
struct Slide;

// The badge of a slide that runs demo actions automatically: a bolt, with
// the number of actions from two on.
class HudAutoRunBadge : public QWidget
{
    Q_OBJECT

public:
    explicit HudAutoRunBadge(QWidget *parent = nullptr);

    qint64 count() const { return m_count; }
    void setCount(qint64 count);
    // The number as drawn; empty for a single action.
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_count = 0;
};

// The HUD's timer button: the running clock, coloured by the time left, then
// the timer symbol. The clock's place is kept while the timer is stopped,
// and is as wide as the widest clock it is told of, so that starting the
// timer, or its count passing to more digits, moves none of the bar's
// buttons; it grows only for a clock wider than any it was told of.
class HudTimerButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HudTimerButton(QWidget *parent = nullptr);

    // None while the timer is stopped.
    std::optional<QString> readout() const { return m_readout; }
    QColor readoutColor() const { return m_readoutColor; }
    void setReadout(const std::optional<QString> &readout, const QColor &color);
    // Keeps room for `text` in the clock's place from now on.
    void keepRoomFor(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_readout;
    QColor m_readoutColor;
    int m_readoutWidth = 0;
};

// The auto-hiding control bar laid over the bottom of a presented deck:
// Previous and Next, the slide counter, the overview, a reset of the live
// web page, the timer, the presenter panel and the way back to the editor.
//
// The bar places itself centred at the bottom of its parent, 24 pixels above
// the edge; hidden, it is transparent, 24 pixels lower and lets every click
// through to what lies below. It shows when the pointer comes within
// `bottomRevealZone` of the window's bottom edge or rests on the bar, and
// hides `autoHideDelay` after the pointer last moved above `hudHitZone` or
// left the bar. Its visibility is the state's `hudVisible`, which the menu
// and the editor switch change as well.
class PresenterHud : public QWidget
{
    Q_OBJECT

public:
    static constexpr int defaultAutoHideDelayMilliseconds = 2000;
    static constexpr qreal defaultBottomRevealZone = 80;
    static constexpr qreal defaultHudHitZone = 140;
    // How far the hidden bar drops, and the space kept below the shown one.
    static constexpr int dropDistance = 24;
    static constexpr int animationMilliseconds = 180;

    PresenterHud(PresentationState *state, DeckDocument *document, QWidget *parent,
                 qreal bottomRevealZone = defaultBottomRevealZone,
                 qreal hudHitZone = defaultHudHitZone);

    // The pause before the bar hides; tests shorten or lengthen it.
    void setAutoHideDelay(int milliseconds);
    int autoHideDelay() const;

    bool isHovering() const { return m_hovering; }
    bool isHidePending() const;
    // Milliseconds until the pending hide; -1 when none is pending.
    int hideRemainingTime() const;
    // The window whose pointer movements are watched; null until known.
    QWindow *watchedWindow() const;
    // How far the show animation has come: 0 hidden, 1 shown.
    qreal shownFraction() const { return m_shownFraction; }

    // The automatic actions of the current slide.
    qint64 autoRunActionCount() const;

    QLabel *counterLabel() const { return m_counter; }
    HudAutoRunBadge *autoRunBadge() const { return m_badge; }
    PresenterButton *previousButton() const { return m_previous; }
    PresenterButton *nextButton() const { return m_next; }
    PresenterButton *overviewButton() const { return m_overview; }
    PresenterButton *resetButton() const { return m_reset; }
    HudTimerButton *timerButton() const { return m_timer; }
    PresenterButton *presenterDisplayButton() const { return m_presenterDisplay; }
    PresenterButton *editorButton() const { return m_editor; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();
    void refreshTimer();
    void hudVisibleChanged();
    void setShownFraction(qreal fraction);
    void place();

    void hoverChanged(bool hovering);
    void scheduleHide();
    void cancelHide();
    void hideIfIdle();
    void installMouseMonitor();
    void removeMouseMonitor();
    void resolveWindow();
    void handleDisappear();
    void handleMouseMoved(const QPointF &position);

    PresentationState *m_state;
    QPointer<DeckDocument> m_document;
    qreal m_bottomRevealZone;
    qreal m_hudHitZone;

    bool m_hovering = false;
    QTimer *m_hideTimer;
    bool m_monitorInstalled = false;
    QPointer<QWindow> m_watchedWindow;

    QGraphicsOpacityEffect *m_opacity;
    QVariantAnimation *m_animation;
    qreal m_shownFraction = 0;

    PresenterButton *m_previous;
    QLabel *m_counter;
    PresenterButton *m_next;
    HudAutoRunBadge *m_badge;
    PresenterButton *m_overview;
    PresenterButton *m_reset;
    HudTimerButton *m_timer;
    PresenterButton *m_presenterDisplay;
    PresenterButton *m_editor;
};

} // namespace kestova
