#include "screen_fit.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestova {

namespace {

// More than the places a cascade passes through on any screen before it
// comes round again.
constexpr int maximumCascadeSteps = 256;

// `start` moved so that a span of `length` from it lies within
// [`low`, `high`], the low end winning when it cannot.
int clampSpan(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high + 1 - length));
}

// At a fractional scale the frame's device pixels round to logical ones
// either way; a pixel more keeps the frame's last row on the screen.
int roundingSlack(const QWidget *window)
{
    const qreal ratio = window->devicePixelRatioF();
    return ratio == std::floor(ratio) ? 0 : 1;
}

// The height of what `window` shows around its scrolling part, `partHeight`
// tall now, and of the frame around it all.
int heightAroundScrollingPart(const QWidget *window, int partHeight)
{
    const QMargins frame = expectedFrameMargins(window);
    return window->layout()->sizeHint().height() - partHeight + frame.top() + frame.bottom();
}

// The frame the window manager last drew around a window kept inside its
// screen; none before it has framed one.
QMargins &lastFrameMargins()
{
    static QMargins margins;
    return margins;
}

// Fits its window when it is first shown, after each change of its frame and,
// for a window of a fixed size, after each change of that size.
class FrameKeeper : public QObject
{
public:
    FrameKeeper(QWidget *window, std::function<void()> beforeFitting)
        : QObject(window), m_window(window), m_beforeFitting(std::move(beforeFitting))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWindow *handle = m_window->windowHandle();
        if (watched == m_window && event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            // The native window learns of its frame, and tells only itself.
            if (handle)
                handle->installEventFilter(this);
            fit();
        } else if (watched == m_window && event->type() == QEvent::Resize && m_shown &&
                   m_window->isVisible() && m_window->minimumSize() == m_window->maximumSize()) {
            // Only the program resizes a window of a fixed size: one that grows
            // as its content does stays inside too.
            QTimer::singleShot(0, this, &FrameKeeper::fit);
        } else if (watched == handle && handle &&
                   (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                    event->type() == QEvent::Expose) &&
                   handle->frameMargins() != m_margins) {
            // Noted at once: the window may be full screen, and frameless, by
            // the time it is fitted, as a deck window presented right away is.
            if (!handle->frameMargins().isNull())
                lastFrameMargins() = handle->frameMargins();
            // Once the widget has taken the native window's new geometry. A
            // window manager that frames a window already shown may leave it
            // where it was, which the program may hear of only as the window
            // showing again.
            QTimer::singleShot(0, this, &FrameKeeper::fit);
        }
        return false;
    }

private:
    void fit()
    {
        // The window manager places a full-screen or maximized window itself;
        // its frame is taken again as it was once the window is back.
        if (m_window->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized))
            return;
        // The frame as the widget knows it, which can lag behind the native
        // window's: until it has caught up, the next move fits again.
        const QRect widgetFrame = m_window->frameGeometry();
        const QRect inside = m_window->geometry();
        m_margins =
            QMargins(inside.left() - widgetFrame.left(), inside.top() - widgetFrame.top(),
                     widgetFrame.right() - inside.right(), widgetFrame.bottom() - inside.bottom());
        if (m_beforeFitting)
            m_beforeFitting();
        const int slack = roundingSlack(m_window);
        const QRect frame = m_window->frameGeometry().adjusted(0, 0, slack, slack);
        const QRect fitted = fitRect(frame, availableArea(m_window));
        if (fitted != frame)
            m_window->move(fitted.topLeft());
    }

    QWidget *m_window;
    std::function<void()> m_beforeFitting;
    QMargins m_margins;
    bool m_shown = false;
};

} // namespace

QScreen *screenForNewWindow()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

QRect availableArea(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins expectedFrameMargins(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (const QWindow *handle = owner ? owner->windowHandle() : nullptr;
        handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    // An owner full screen has no frame.
    return lastFrameMargins();
}

int roomForScrollingPart(const QWidget *window, int partHeight)
{
    return availableArea(window).height() - heightAroundScrollingPart(window, partHeight);
}

int roomBelowForScrollingPart(const QWidget *window, int partHeight)
{
    const QRect area = availableArea(window);
    // A frame above the area's top is moved down to it when it is fitted.
    const int frameTop =
        std::max(window->geometry().top() - expectedFrameMargins(window).top(), area.top());
    return area.bottom() + 1 - frameTop - heightAroundScrollingPart(window, partHeight) -
           roundingSlack(window);
}

void keepFramedInsideScreen(QWidget *window, std::function<void()> beforeFitting)
{
    new FrameKeeper(window, std::move(beforeFitting));
}

QRect fitRect(QRect rect, const QRect &area)
{
    if (area.isEmpty())
        return rect;
    rect.moveTo(clampSpan(rect.left(), rect.width(), area.left(), area.right()),
                clampSpan(rect.top(), rect.height(), area.top(), area.bottom()));
    return rect;
}

QRect fitPopup(QRect popup, const QRect &anchor, const QRect &area)
{
    if (area.isEmpty())
        return popup;
    if (popup.top() > anchor.bottom() && popup.bottom() > area.bottom())
        popup.moveBottom(anchor.top() - (popup.top() - anchor.bottom()));
    else if (popup.bottom() < anchor.top() && popup.top() < area.top())
        popup.moveTop(anchor.bottom() + (anchor.top() - popup.bottom()));
    if (popup.left() > anchor.right() && popup.right() > area.right())
        popup.moveRight(anchor.left() - (popup.left() - anchor.right()));
    else if (popup.right() < anchor.left() && popup.left() < area.left())
        popup.moveLeft(anchor.right() + (anchor.left() - popup.right()));
    return fitRect(popup, area);
}

QSize firstWindowSize(QSize preferred, QSize minimum, const QRect &area)
{
    const QSize room =
        (area.size() - QSize(2 * screenMargin, 2 * screenMargin)).expandedTo(QSize(0, 0));
    return preferred.boundedTo(room).expandedTo(minimum).boundedTo(area.size());
}

QRect firstWindowGeometry(QSize size, const QRect &area, const WindowCascade &cascade)
{
    const QSize smallest =
        cascade.smallest.isValid() ? cascade.smallest.boundedTo(size).boundedTo(area.size()) : size;
    // The frame at `place` as large as the area leaves room for, down to the
    // smallest; none where even that reaches past the area.
    const auto frameAt = [&](QPoint place) -> std::optional<QRect> {
        const QSize room(area.right() + 1 - place.x(), area.bottom() + 1 - place.y());
        if (room.width() < smallest.width() || room.height() < smallest.height())
            return std::nullopt;
        return QRect(place, size.boundedTo(room));
    };
    const auto step = [&](const QRect &from) {
        const QPoint diagonal = from.topLeft() + QPoint(windowCascadeOffset, windowCascadeOffset);
        if (const std::optional<QRect> frame = frameAt(diagonal))
            return *frame;
        // Where an edge stops the cascade, it goes on where it covers no
        // window's title bar: a step below all of them from the left edge,
        // or, where the foot leaves no room for that, from the top, right of
        // where each of them starts by a step and a title bar's height, since
        // a window manager may put a button that wide at a title bar's start.
        int lowest = from.top();
        int rightmost = from.left();
        for (const QRect &other : cascade.others) {
            if (other.intersects(area)) {
                lowest = std::max(lowest, other.top());
                rightmost = std::max(rightmost, other.left());
            }
        }
        if (const std::optional<QRect> below =
                frameAt(QPoint(area.left(), lowest + windowCascadeOffset)))
            return *below;
        if (const std::optional<QRect> beside = frameAt(
                QPoint(rightmost + windowCascadeOffset + cascade.titleBarHeight, area.top())))
            return *beside;
        return QRect(area.topLeft(), size.boundedTo(area.size()));
    };
    const auto taken = [&](const QRect &frame) {
        return std::any_of(cascade.others.cbegin(), cascade.others.cend(),
                           [place = frame.topLeft()](const QRect &other) {
                               return std::abs(other.left() - place.x()) < windowCascadeOffset &&
                                      std::abs(other.top() - place.y()) < windowCascadeOffset;
                           });
    };
    QRect centred(QPoint(), size);
    centred.moveCenter(area.center());
    const QRect start = cascade.previous && area.contains(cascade.previous->topLeft())
                            ? step(*cascade.previous)
                            : fitRect(centred, area);
    // The cascade runs through a bounded set of places; where every one is
    // taken, the first will do.
    QRect frame = start;
    for (int i = 0; i < maximumCascadeSteps && taken(frame); ++i)
        frame = step(frame);
    return fitRect(taken(frame) ? start : frame, area);
}

} // namespace kestova
