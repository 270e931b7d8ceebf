#include "screen_fit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kestova {

namespace {

// `start` moved so that a span of `length` from it lies within
// [`low`, `high`], the low end winning when it cannot.
int clampSpan(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high + 1 - length));
}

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

QRect firstWindowGeometry(QSize size, const QRect &area, const std::optional<QRect> &previous)
{
    QRect window(QPoint(), size);
    if (!previous) {
        window.moveCenter(area.center());
        return fitRect(window, area);
    }
    // The cascade may use the margin: a window as large as the room left
    // inside it still opens offset from the one before.
    window.moveTopLeft(previous->topLeft() + QPoint(windowCascadeOffset, windowCascadeOffset));
    if (!area.contains(window))
        window.moveTopLeft(area.topLeft() + QPoint(screenMargin, screenMargin));
    return fitRect(window, area);
}

} // namespace kestova
