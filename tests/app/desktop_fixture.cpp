/*
 * Runs X11 command-line tools from the tests to move the pointer, drag windows and read where the
 * X server has put them, and checks a window's frame against the primary screen's available area.
 * runTool starts a tool, bounds its run by settleMs and reports -1 for one that hangs or crashes;
 * xdotool wraps it and turns a non-zero exit into a test failure. drag ties the parts together: it
 * presses the button, then moves the pointer one step at a time and reads the window's position
 * through xwininfo after each step, until the window has moved or dragMs runs out, and it always
 * releases the button.
 */
#include "desktop_fixture.h"

#include "support/run_until.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <cstdlib>

namespace kestova::testing {

namespace {

// Each step of a drag starts xdotool and xwininfo, which a busy machine makes
// slow.
constexpr int dragMs = 60'000;

} // namespace

std::string text(const QRect &rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

void OnADesktop::TearDown()
{
    delete m_window;
}

QRect OnADesktop::area()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

bool OnADesktop::framedInside(const QWidget *window)
{
    return window->windowHandle() && !window->windowHandle()->frameMargins().isNull() &&
           area().contains(window->frameGeometry());
}

int OnADesktop::runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    // A tool that overruns or crashes is killed and waited for, so the QProcess is not destroyed
    // while its process still runs.
    if (!tool.waitForFinished(settleMs) || tool.exitStatus() != QProcess::NormalExit) {
        tool.kill();
        tool.waitForFinished();
        return -1;
    }
    return tool.exitCode();
}

void OnADesktop::xdotool(const QStringList &arguments)
{
    EXPECT_EQ(runTool(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

QPoint OnADesktop::xPosition(const QWidget *window)
{
    QProcess query;
    query.start(QStringLiteral("xwininfo"),
                {QStringLiteral("-id"), QString::number(window->winId())});
    // The wait uses QProcess's default limit, not settleMs.
    query.waitForFinished();
    QPoint position;
    for (const QByteArray &line : query.readAllStandardOutput().split('\n')) {
        // The value is whatever follows the first colon, trimmed; a coordinate whose line is
        // missing stays 0.
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.contains("Absolute upper-left X:"))
            position.setX(value.toInt());
        else if (line.contains("Absolute upper-left Y:"))
            position.setY(value.toInt());
    }
    return position;
}

QStringList OnADesktop::to(QPoint point)
{
    // Scales to device pixels, since xdotool works in those: at a ratio of 2, (100, 50) becomes
    // (200, 100).
    const QPoint device = point * QGuiApplication::primaryScreen()->devicePixelRatio();
    return {QStringLiteral("mousemove"), QString::number(device.x()), QString::number(device.y())};
}

bool OnADesktop::drag(const QWidget *window, QPoint point, QPoint reach)
{
    const QPoint before = xPosition(window);
    xdotool(to(point) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")});
    int tick = 0;
    const bool moved = test::runUntil(
        [&] {
            // A triangle wave with a period of 40 ticks: tick 1 gives 10, tick 20 gives 200 and
            // tick 40 gives 0, so the pointer sweeps from `point` to `point` + `reach` and back
            // again.
            const int step = 10 * (20 - std::abs(++tick % 40 - 20));
            xdotool(to(point + reach * step / 200));
            // Only a horizontal shift of more than 20 device pixels counts, so a purely vertical
            // drag never reports a move.
            return std::abs(xPosition(window).x() - before.x()) > 20;
        },
        dragMs);
    // Sent even when the move timed out, so the button is not left pressed.
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    return moved;
}

} // namespace kestova::testing
