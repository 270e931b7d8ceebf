#pragma once

#include "app/deck_window.h"
#include "support/wait.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace kestova::testing {

constexpr auto settleMs = test::expectedWaitMs;

// `rect` as "x,y wxh", for failure messages.
std::string text(const QRect &rect);

// Each case runs on an X server of its own with a window manager that frames
// windows; the offscreen platform has no frames.
class OnADesktop : public ::testing::Test
{
protected:
    void TearDown() override;

    // The screen's available area.
    static QRect area();

    // Whether the window manager has framed `window` and the frame lies
    // inside the available area.
    static bool framedInside(const QWidget *window);

    // Runs one of the desktop's tools (xdotool, xprop) and waits for it,
    // within the test's limit; its exit code, or -1 where it did not end.
    static int runTool(const QString &program, const QStringList &arguments);
    // Runs xdotool on this desktop.
    static void xdotool(const QStringList &arguments);
    // Where the X server has the window now, in device pixels: xdotool's
    // getwindowgeometry adds a framed window's offset in its frame twice.
    static QPoint xPosition(const QWidget *window);
    // Moves the pointer to `point`, global in device-independent pixels.
    static QStringList to(QPoint point);
    // Presses at `point` and drags towards `point` + `reach`; whether the X
    // server then has `window` elsewhere. The window manager takes a move
    // over a moment after the drag begins, from wherever the pointer is then,
    // and tells the program where the window went only at its end, so the
    // pointer goes on moving back and forth until the window has gone.
    static bool drag(const QWidget *window, QPoint point, QPoint reach);

    QPointer<DeckWindow> m_window;
};

} // namespace kestova::testing
