#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

#include <functional>
#include <optional>

class QScreen;
class QWidget;

namespace kestova {

// Room kept between a window the program places and the edges of the
// screen's available area: the window manager's frame goes there.
inline constexpr int screenMargin = 32;

// How far a new window opens down and to the right of the one before it.
inline constexpr int windowCascadeOffset = 28;

// The screen a new top-level window opens on when nothing else decides:
// the one under the pointer, else the primary screen.
QScreen *screenForNewWindow();

// The available area of the screen `widget` is on; empty without a screen.
QRect availableArea(const QWidget *widget);

// The frame the window system draws around the top-level `window`: its own
// once the window manager has framed it, else, as the best guess, that of
// the window it belongs to, else the one it last drew around a window kept
// inside the screen (below); none before any has been framed.
QMargins expectedFrameMargins(const QWidget *window);

// How tall a part of the top-level `window` that scrolls, `partHeight` tall
// now, may be for the window, its frame included, to fit the height of the
// available area of its screen: the window's layout gives the rest.
int roomForScrollingPart(const QWidget *window, int partHeight);
// The same for a window on screen that grows or shrinks downwards, its frame's
// top staying where it is: the part may reach down to the foot of the area.
int roomBelowForScrollingPart(const QWidget *window, int partHeight);

// Keeps the top-level `window`, frame included, inside the available area of
// its screen. A window manager frames a window only after it is shown, so the
// window is fitted when it is first shown and again whenever its frame turns
// out other than it was, or, for a window of a fixed size, whenever the
// program resizes it; `beforeFitting`, when given, runs first, so that the
// window can take a size that fits. Moves the user makes are left alone, and
// so is the window while it is full screen or maximized.
void keepFramedInsideScreen(QWidget *window, std::function<void()> beforeFitting = {});

// `rect` moved by the least distance that puts it inside `area`. A
// rectangle larger than the area keeps its top-left corner in it, so that
// its start stays reachable.
QRect fitRect(QRect rect, const QRect &area);

// A popup `rect` laid out beside `anchor` (both global): moved to the
// anchor's other side, at the same distance, where it runs out of `area` on
// its own side, then fitted into the area.
QRect fitPopup(QRect popup, const QRect &anchor, const QRect &area);

// A window's first size in `area`: `preferred` shrunk to leave the margin
// on every side, never below `minimum` unless the area itself is smaller,
// in which case it takes the whole area in that direction.
QSize firstWindowSize(QSize preferred, QSize minimum, const QRect &area);

// What a new window's place depends on besides its own size: the windows
// open already and the frame the window manager draws.
struct WindowCascade
{
    // The frame of the window the user works in.
    std::optional<QRect> previous;
    // The frames of the other windows.
    QList<QRect> others;
    // The smallest the new window's frame may be; none keeps its size.
    QSize smallest;
    // How high the title bar is that the window manager draws atop a frame.
    int titleBarHeight = 0;
};

// Where a window whose frame is `size` first opens in `area`, as its frame:
// centred, or a cascade step down and right of the previous window when
// that is in the area, made smaller where the area ends, down to the
// smallest size. Where an edge stops the cascade, it goes on from the left
// edge a step below every window in the area or, where the foot leaves no
// room for that, from the top, right of where every window starts by a step
// and a title bar's height; where neither has room, it starts again at the
// area's top-left corner. A place within a step of the corner of one of the
// others in both directions is passed over while the cascade has a free one.
QRect firstWindowGeometry(QSize size, const QRect &area, const WindowCascade &cascade = {});

} // namespace kestova
