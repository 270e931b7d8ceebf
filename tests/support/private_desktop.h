#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

class QProcess;

namespace kestova::test {

// A desktop of a test's own: an X server (Xvfb) with one screen and, unless
// left out, a window manager (openbox), on a display number nobody else uses.
struct DesktopSpec
{
    // The screen in device pixels.
    QSize size{1920, 1080};
    // The desktop's font resolution (Xft.dpi); 144 scales the program by 1.5.
    int dpi = 96;
    bool windowManager = true;
    // A compositing manager (xcompmgr), which blends translucent windows
    // into what lies below them.
    bool compositor = false;
    // Device pixels the window manager keeps free at the screen's foot, as
    // a desktop's panel does.
    int bottomPanel = 0;
    // The size in points of the font of the window manager's titles; none
    // keeps its own.
    std::optional<int> titlePoints;
    // Further programs the test drives the desktop with, such as xdotool.
    QStringList tools;
    // What the desktop tells the case's program through its environment
    // (name, value), such as which platform theme Qt is to take.
    QList<std::pair<QString, QString>> environment;
    // The desktop's settings files (path in its configuration folder,
    // contents), such as a colour scheme.
    QList<std::pair<QString, QByteArray>> configFiles;
};

struct DesktopRun
{
    // Why the case could not run, when a program it needs is missing.
    std::optional<QString> skipped;
    bool passed = false;
    // What the case printed.
    QString output;
};

// Whether this process is the case run again on its private desktop.
bool onPrivateDesktop();

// Starts the window manager of `spec` (openbox) as `process`, on the display
// the process's environment names, with its settings in `folder`, and waits
// until it manages the screen; why not, when it does not.
std::optional<QString> startWindowManager(QProcess &process, const DesktopSpec &spec,
                                          const QString &folder);

// Runs the current test case again, in a new process, on a private desktop
// made after `spec`, and takes the desktop down afterwards.
DesktopRun runOnPrivateDesktop(const DesktopSpec &spec);

} // namespace kestova::test

// First in a test body: unless this process already runs on its private
// desktop, runs the case again on one made after `spec` and ends with that
// run's outcome (skipped, saying why, where Xvfb or openbox is missing).
#define KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec)                                                       \
    do {                                                                                           \
        if (!::kestova::test::onPrivateDesktop()) {                                                \
            const ::kestova::test::DesktopRun kestovaRun =                                         \
                ::kestova::test::runOnPrivateDesktop(spec);                                        \
            if (kestovaRun.skipped)                                                                \
                GTEST_SKIP() << kestovaRun.skipped->toStdString();                                 \
            ASSERT_TRUE(kestovaRun.passed) << kestovaRun.output.toStdString();                     \
            return;                                                                                \
        }                                                                                          \
    } while (false)
