/*
 * Draws the floating presenter bar at the bottom of a presentation window, with navigation, a
 * slide counter, an auto-run badge and tool buttons that forward their clicks to the shared
 * PresentationState. The bar keeps no visibility of its own: it sets and follows the state's
 * hudVisible flag. One animated fraction drives both its opacity and its slide from the bottom
 * edge. While it is shown, an event filter on its native window lets pointer moves near the bottom
 * reveal it, and a single-shot timer hides it after idle time unless the pointer is over it.
 * Counter, badge, reset button and timer readout are rebuilt from the document's deck whenever the
 * slide, deck, timer start or clock changes.
 */
#include "presentation/presenter_hud.h"

#include "document/deck_document.h"
#include "model/slide_functions.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_button.h"
#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/theme_style.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kestova {

namespace {

// Height of the badge, the timer button and the bar's row, equal to the 22-pixel button frame so
// the items line up.
constexpr int itemHeight = 22;
// The bolt is drawn smaller than the 17-pixel symbols of the buttons.
constexpr qreal badgeSymbolSide = 13;
// Between the timer's clock and its symbol.
constexpr int readoutGap = 6;

QColor whiteAt(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

QColor boltColor()
{
    return QColor::fromRgbF(1.0f, 0.58f, 0.0f, 0.9f);
}

// A thin upright line between groups of the bar's items.
class HudDivider : public QWidget
{
public:
    // Fixed at 1 × 14 and centred by the layout in the 22-pixel row.
    explicit HudDivider(QWidget *parent) : QWidget(parent) { setFixedSize(1, 14); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), whiteAt(0.14)); }
};

} // namespace

HudAutoRunBadge::HudAutoRunBadge(QWidget *parent) : QWidget(parent)
{}

void HudAutoRunBadge::setCount(qint64 count)
{
    // An unchanged count returns early. Otherwise the tooltip, the size hint and the drawing all
    // follow the new count, and updateGeometry lets the layout widen the badge when a number
    // appears.
    if (count == m_count)
        return;
    m_count = count;
    setToolTip(tr("This slide runs %1 action(s) automatically").arg(count));
    updateGeometry();
    update();
}

QString HudAutoRunBadge::countText() const
{
    // A single auto-run action shows the bolt alone; the number appears only from 2 on.
    return m_count >= 2 ? QString::number(m_count) : QString();
}

QSize HudAutoRunBadge::sizeHint() const
{
    const QString text = countText();
    // Two pixels separate the bolt from its number, the same gap paintEvent leaves by starting the
    // text at badgeSymbolSide + 2.
    const int textWidth =
        text.isEmpty() ? 0 : 2 + QFontMetrics(monoLabelFont()).horizontalAdvance(text);
    return {int(badgeSymbolSide) + textWidth, itemHeight};
}

void HudAutoRunBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Vertically centred: in the 22-pixel row the bolt's top is at (22 − 13) / 2 = 4.5.
    paintSymbol(painter, u"bolt.fill",
                QRectF(0, (height() - badgeSymbolSide) / 2, badgeSymbolSide, badgeSymbolSide),
                boltColor());
    const QString text = countText();
    if (text.isEmpty())
        return;
    painter.setFont(monoLabelFont());
    painter.setPen(whiteAt(0.7));
    painter.drawText(QRectF(badgeSymbolSide + 2, 0, width() - badgeSymbolSide - 2, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

HudTimerButton::HudTimerButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolTip(plainToolTip(helpWithShortcut(tr("Timer"), QKeySequence(Qt::CTRL | Qt::Key_T))));
}

void HudTimerButton::setReadout(const std::optional<QString> &readout, const QColor &color)
{
    // Ticks that leave both the text and the colour unchanged repaint nothing.
    if (readout == m_readout && color == m_readoutColor)
        return;
    m_readout = readout;
    m_readoutColor = color;
    // A readout of nullopt keeps the width already reserved, so the symbol stays put when the
    // timer stops.
    if (readout)
        keepRoomFor(*readout);
    update();
}

void HudTimerButton::keepRoomFor(const QString &text)
{
    const int width = int(std::ceil(QFontMetricsF(monoLabelFont()).horizontalAdvance(text)));
    // The reserved width only grows: a later, shorter text keeps the wider place, so the bar never
    // shrinks and shifts under the pointer.
    if (width <= m_readoutWidth)
        return;
    m_readoutWidth = width;
    updateGeometry();
}

QSize HudTimerButton::sizeHint() const
{
    // Reserved clock width plus the 6-pixel gap plus the 17-pixel symbol, but never narrower than
    // a plain button: with nothing reserved, 0 + 6 + 17 = 23 is raised to 26.
    const int width = m_readoutWidth + readoutGap + int(PresenterButton::symbolSide);
    return {std::max(width, PresenterButton::frameSize.width()), itemHeight};
}

void HudTimerButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(pressedOpacity(*this));
    // The symbol stands at the right of the clock's kept place, where it
    // stays when the clock shows.
    const qreal symbolX = (width() + sizeHint().width()) / 2.0 - PresenterButton::symbolSide;
    if (m_readout) {
        const qreal textRight = symbolX - readoutGap;
        painter.setFont(monoLabelFont());
        painter.setPen(m_readoutColor);
        // Right-aligned in the reserved place, so a longer clock grows leftward, away from the
        // symbol.
        painter.drawText(QRectF(textRight - m_readoutWidth, 0, m_readoutWidth, height()),
                         Qt::AlignRight | Qt::AlignVCenter, *m_readout);
    }
    paintSymbol(painter, u"timer",
                QRectF(symbolX, (height() - PresenterButton::symbolSide) / 2,
                       PresenterButton::symbolSide, PresenterButton::symbolSide),
                whiteAt(0.9));
}

PresenterHud::PresenterHud(PresentationState *state, DeckDocument *document, QWidget *parent,
                           qreal bottomRevealZone, qreal hudHitZone)
    : QWidget(parent), m_state(state), m_document(document), m_bottomRevealZone(bottomRevealZone),
      m_hudHitZone(hudHitZone), m_hideTimer(new QTimer(this)),
      m_opacity(new QGraphicsOpacityEffect(this)), m_animation(new QVariantAnimation(this))
{
    // The bar is always dark, whatever the window's appearance, so the
    // kit's colours resolve to their dark variants on it.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, whiteAt(0.9));
    setPalette(palette);

    const QColor symbolColor = whiteAt(0.9);
    m_previous = new PresenterButton(QStringLiteral("chevron.left"), QStringLiteral("Previous (←)"),
                                     symbolColor, this);
    m_counter = new QLabel(this);
    // Plain text, so the counter is never read as markup.
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setFont(monoLabelFont());
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setMinimumWidth(48);
    m_next = new PresenterButton(QStringLiteral("chevron.right"), QStringLiteral("Next (→)"),
                                 symbolColor, this);
    m_badge = new HudAutoRunBadge(this);
    m_overview = new PresenterButton(QStringLiteral("square.grid.2x2"),
                                     QStringLiteral("Overview (Esc)"), symbolColor, this);
    m_reset = new PresenterButton(
        QStringLiteral("arrow.counterclockwise"),
        helpWithShortcut(QStringLiteral("Reset Web Page"), QKeySequence(Qt::CTRL | Qt::Key_R)),
        symbolColor, this);
    m_timer = new HudTimerButton(this);
    m_presenterDisplay = new PresenterButton(
        QStringLiteral("macwindow"), QStringLiteral("Presenter Display"), symbolColor, this);
    m_editor = new PresenterButton(
        QStringLiteral("pencil"),
        helpWithShortcut(QStringLiteral("Open editor"), QKeySequence(Qt::CTRL | Qt::Key_E)),
        symbolColor, this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(12);
    // The bar is exactly as large as its items.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The dividers need no member because nothing refers to them again; the bar owns them as their
    // parent.
    for (QWidget *item : std::initializer_list<QWidget *>{
             m_previous, m_counter, m_next, m_badge, new HudDivider(this), m_overview, m_reset,
             m_timer, m_presenterDisplay, new HudDivider(this), m_editor})
        layout->addWidget(item, 0, Qt::AlignVCenter);

    // Reads the deck at the moment it is called, so each click acts on the slides as they are
    // then. Without a document the list is empty.
    const auto slides = [this] { return m_document ? m_document->deck().slides : QList<Slide>(); };
    connect(m_previous, &QAbstractButton::clicked, this,
            [this, slides] { m_state->goBack(slides()); });
    connect(m_next, &QAbstractButton::clicked, this,
            [this, slides] { m_state->advance(slides()); });
    connect(m_overview, &QAbstractButton::clicked, m_state, &PresentationState::toggleOverview);
    connect(m_reset, &QAbstractButton::clicked, this, [this, slides] {
        // The slide shown at the moment of the click, not when the bar was
        // last refreshed.
        if (const std::optional<Slide> slide = m_state->currentSlide(slides()))
            m_state->liveWebViews().reload(*slide);
    });
    connect(m_timer, &QAbstractButton::clicked, m_state, &PresentationState::toggleTimer);
    connect(m_presenterDisplay, &QAbstractButton::clicked, this,
            [this] { m_state->setPresenterPanelVisible(!m_state->presenterPanelVisible()); });
    // Per the state's rules, opening the editor also stops the timer, hides the bar and ends
    // presenting.
    connect(m_editor, &QAbstractButton::clicked, this, [this] { m_state->setEditorOpen(true); });

    // The clock changes on every tick while the timer runs, so refreshTimer keeps the readout
    // live; changes of slide or deck go through the full refresh.
    connect(m_state, &PresentationState::currentChanged, this, &PresenterHud::refresh);
    connect(m_state, &PresentationState::timerStartChanged, this, &PresenterHud::refreshTimer);
    connect(m_state, &PresentationState::nowChanged, this, &PresenterHud::refreshTimer);
    connect(m_state, &PresentationState::hudVisibleChanged, this, &PresenterHud::hudVisibleChanged);
    if (m_document)
        connect(m_document, &DeckDocument::deckChanged, this, &PresenterHud::refresh);

    // Single-shot: each scheduleHide restarts the one countdown instead of queuing another.
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(defaultAutoHideDelayMilliseconds);
    connect(m_hideTimer, &QTimer::timeout, this, &PresenterHud::hideIfIdle);

    setGraphicsEffect(m_opacity);
    m_animation->setDuration(animationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setShownFraction(value.toReal()); });

    // Watching the parent's resizes keeps the bar centred at its bottom; event() moves this filter
    // to the new parent when the parent changes.
    if (parent)
        parent->installEventFilter(this);
    // Starts at the state's present visibility without animating, and ignores clicks while hidden.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_state->hudVisible());
    setShownFraction(m_state->hudVisible() ? 1 : 0);
    refresh();
}

void PresenterHud::setAutoHideDelay(int milliseconds)
{
    m_hideTimer->setInterval(milliseconds);
}

int PresenterHud::autoHideDelay() const
{
    return m_hideTimer->interval();
}

bool PresenterHud::isHidePending() const
{
    return m_hideTimer->isActive();
}

QWindow *PresenterHud::watchedWindow() const
{
    return m_watchedWindow;
}

int PresenterHud::hideRemainingTime() const
{
    // QTimer reports -1 here while no hide is pending.
    return m_hideTimer->remainingTime();
}

qint64 PresenterHud::autoRunActionCount() const
{
    if (!m_document)
        return 0;
    const std::optional<Slide> slide = m_state->currentSlide(m_document->deck().slides);
    if (!slide)
        return 0;
    // Counts the current slide's actions that have autoRun set; with no document or no current
    // slide the count is 0.
    return std::count_if(slide->actions.cbegin(), slide->actions.cend(),
                         [](const SlideAction &action) { return action.autoRun; });
}

void PresenterHud::refresh()
{
    // At least 1, so an empty deck reads "1 / 1" rather than "1 / 0".
    const qsizetype count =
        std::max<qsizetype>(m_document ? m_document->deck().slides.size() : 0, 1);
    // As wide as the counter of the last slide, so that Next and the
    // buttons beside it stay under the pointer from slide to slide.
    const QString widest = tr("%1 / %2").arg(count).arg(count);
    // Measured as the label measures its text.
    const int widestWidth = m_counter->fontMetrics()
                                .boundingRect(QRect(0, 0, 2000, 200), Qt::AlignCenter, widest)
                                .width();
    m_counter->setMinimumWidth(std::max(48, widestWidth));
    // The counter is 1-based: current 0 reads "1 / count".
    m_counter->setText(tr("%1 / %2").arg(m_state->current() + 1).arg(count));

    const qint64 autoRunCount = autoRunActionCount();
    m_badge->setCount(autoRunCount);
    m_badge->setVisible(autoRunCount >= 1);

    const std::optional<Slide> slide =
        m_document ? m_state->currentSlide(m_document->deck().slides) : std::nullopt;
    // Shown only when hasWebPage holds for the current slide, since resetting reloads that slide's
    // live pages.
    m_reset->setVisible(slide && hasWebPage(*slide));
    refreshTimer();
}

void PresenterHud::refreshTimer()
{
    const std::optional<qint64> target =
        m_document ? m_document->deck().targetMinutes : std::nullopt;
    // The widest clock of the talk's first hour, or of its whole length
    // counted down, overtime sign included.
    m_timer->keepRoomFor(QStringLiteral("+") +
                         formatClockText(double(std::max<qint64>(target.value_or(0), 0)) * 60));
    // A stopped timer shows only its symbol, while the reserved width stays.
    if (!m_state->timerStart()) {
        m_timer->setReadout(std::nullopt, QColor());
        return;
    }
    QColor color = whiteAt(0.9);
    if (target) {
        // In floating point, so that no talk length can overflow.
        const double remaining = double(*target) * 60 - m_state->elapsedSeconds();
        // The bar's own black is no appearance: the kit's colours follow the
        // window's, light unless the window is dark.
        if (remaining < 0)
            color = timerOvertimeColor().resolved(window());
        else if (remaining <= 120)
            color = timerWarningColor().resolved(window());
    }
    m_timer->setReadout(m_state->timerText(target), color);
}

void PresenterHud::hudVisibleChanged()
{
    const bool visible = m_state->hudVisible();
    // A transparent bar would still take clicks meant for the slide below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    // Starting from the present fraction lets a reversal in mid-fade carry on from where it is
    // instead of jumping.
    m_animation->stop();
    m_animation->setStartValue(m_shownFraction);
    m_animation->setEndValue(visible ? 1.0 : 0.0);
    m_animation->start();
}

void PresenterHud::setShownFraction(qreal fraction)
{
    m_shownFraction = fraction;
    m_opacity->setOpacity(fraction);
    // Drawn directly while fully shown, so that it stays crisp.
    m_opacity->setEnabled(fraction < 1);
    place();
}

void PresenterHud::place()
{
    const QWidget *parent = parentWidget();
    if (!parent)
        return;
    // At fraction 0 the bar sits flush with the parent's bottom edge. At fraction 1 it rests
    // dropDistance above that edge, and fractions in between slide it proportionally.
    const int drop = qRound(dropDistance * (1 - m_shownFraction));
    move((parent->width() - width()) / 2, parent->height() - dropDistance - height() + drop);
}

bool PresenterHud::event(QEvent *event)
{
    switch (event->type()) {
    // The resize filter moves with the parent: it is removed from the old parent before the change
    // and installed on the new one after, then the window is resolved again and the bar re-placed.
    case QEvent::ParentAboutToChange:
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        break;
    case QEvent::ParentChange:
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        resolveWindow();
        place();
        break;
    case QEvent::Resize:
        place();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool PresenterHud::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::MouseMove) {
        // Drags are not pointer movements of the presenter looking for the bar.
        const auto *move = static_cast<QMouseEvent *>(event);
        // A move with any button held is skipped.
        if (move->buttons() == Qt::NoButton)
            handleMouseMoved(move->position());
    } else if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // Returns false, so every event still reaches its target; the bar only observes.
    return false;
}

void PresenterHud::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel stroke on pixel centres, so it is drawn sharp.
    const QRectF bar = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A radius of half the height gives the bar fully round ends.
    capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    painter.fillPath(capsule, QColor::fromRgbF(0, 0, 0, 0.82f));
    QPen stroke(whiteAt(0.08), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    stroke.setMiterLimit(10);
    painter.strokePath(capsule, stroke);
}

void PresenterHud::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows made by the program install the monitor; spontaneous shows from the window system
    // leave it as it is.
    if (!event->spontaneous())
        installMouseMonitor();
}

void PresenterHud::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        handleDisappear();
}

void PresenterHud::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    hoverChanged(true);
}

void PresenterHud::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    hoverChanged(false);
}

void PresenterHud::hoverChanged(bool hovering)
{
    m_hovering = hovering;
    // While the pointer is over the bar it stays shown; leaving starts the idle countdown again.
    if (hovering) {
        cancelHide();
        m_state->setHudVisible(true);
    } else {
        scheduleHide();
    }
}

void PresenterHud::scheduleHide()
{
    // Restarting the one timer keeps at most one hide pending.
    m_hideTimer->start();
}

void PresenterHud::cancelHide()
{
    m_hideTimer->stop();
}

void PresenterHud::hideIfIdle()
{
    // A bar under the pointer stays shown when the delay runs out.
    if (!m_hovering)
        m_state->setHudVisible(false);
}

void PresenterHud::installMouseMonitor()
{
    // Clears any earlier monitor first, so repeated shows never leave two filters behind.
    removeMouseMonitor();
    m_monitorInstalled = true;
    // The window is known for certain once this turn of the event loop has
    // finished putting the bar into it.
    QTimer::singleShot(0, this, &PresenterHud::resolveWindow);
    // A newly shown bar appears at once and hides after the delay unless the pointer reaches it.
    m_state->setHudVisible(true);
    scheduleHide();
}

void PresenterHud::removeMouseMonitor()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
    m_monitorInstalled = false;
}

void PresenterHud::resolveWindow()
{
    // A resolve queued before the bar was hidden does nothing once the monitor has been removed.
    if (!m_monitorInstalled)
        return;
    // The handle can be null before the top-level widget has a native window; the filter is then
    // left uninstalled.
    QWindow *window = this->window()->windowHandle();
    if (window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window;
    // Filtering the window itself sees every movement inside it before any
    // widget does, over live web pages too, and nothing of other windows.
    if (window)
        window->installEventFilter(this);
}

void PresenterHud::handleDisappear()
{
    removeMouseMonitor();
    cancelHide();
}

void PresenterHud::handleMouseMoved(const QPointF &position)
{
    // Distance of the pointer up from the window's bottom edge: in a window 800 high, a pointer at
    // y 790 is 10 up.
    const qreal y = m_watchedWindow->height() - position.y();
    // Inside the reveal zone a hidden bar shows, and its hide is cancelled until a later move
    // outside the hit zone schedules it again.
    if (y >= 0 && y <= m_bottomRevealZone && !m_state->hudVisible()) {
        m_state->setHudVisible(true);
        cancelHide();
        return;
    }
    // Within the hit zone a shown bar keeps its pending hide as it is, neither restarted nor
    // cancelled.
    if (y >= 0 && y <= m_hudHitZone)
        return;
    // Anywhere higher, each move restarts the delay, so an unhovered bar hides that long after the
    // last such move.
    if (m_state->hudVisible() && !m_hovering)
        scheduleHide();
}

} // namespace kestova
