/*
 * Runs the current GoogleTest case again, in a child copy of this program, on a throwaway X
 * desktop: Xvfb, plus openbox, xcompmgr and an Xft.dpi resource when the spec asks for them.
 * runOnPrivateDesktop first checks that every needed program is installed. It then starts the
 * server, reads its display number, and builds one environment that points DISPLAY and the XDG
 * config and cache folders into a temporary home. The helpers start in order, and the case starts
 * last, filtered to itself. The child finds KESTOVA_PRIVATE_DESKTOP set, so onPrivateDesktop lets
 * it run the body instead of starting another desktop.
 */
#include "support/private_desktop.h"

#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <climits>

namespace kestova::test {

namespace {

// Its presence is all that onPrivateDesktop checks; runOnPrivateDesktop sets it to the display
// name in the child's environment.
constexpr char privateDesktopVariable[] = "KESTOVA_PRIVATE_DESKTOP";
// A fresh X server and window manager start within seconds; these bounds
// only guard against a hang.
constexpr auto startMilliseconds = expectedWaitMs;
// openbox's start-up command prints this marker, so seeing it on openbox's standard output shows
// that openbox has taken the screen.
constexpr char ready[] = "kestova-desktop-ready";

// Ends a program started here, and waits until it has gone.
void stop(QProcess &process)
{
    // Early failure paths stop processes that were never started; those need nothing done.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A terminate request gets ten seconds to work; after that the program is killed and waited
    // for again.
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
}

// The window manager's settings: the room it keeps free and the size of its
// titles.
QByteArray windowManagerConfig(const DesktopSpec &spec)
{
    QByteArray theme;
    // Without titlePoints no theme element is written, and openbox keeps its own title font.
    if (spec.titlePoints) {
        // For example, titlePoints 14 gives "<size>14</size>", used for both active and inactive
        // titles.
        const QByteArray size = "<size>" + QByteArray::number(*spec.titlePoints) + "</size>";
        theme = "  <theme><font place=\"ActiveWindow\">" + size +
                "</font><font place=\"InactiveWindow\">" + size + "</font></theme>\n";
    }
    // Only the bottom margin can be nonzero: a bottomPanel of 40 keeps 40 pixels free at the
    // screen's foot.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
           "  <margins><top>0</top><bottom>" +
           QByteArray::number(spec.bottomPanel) +
           "</bottom><left>0</left><right>0</right></margins>\n" + theme + "</openbox_config>\n";
}

} // namespace

std::optional<QString> startWindowManager(QProcess &process, const DesktopSpec &spec,
                                          const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    const QString config = QDir(folder).filePath(QStringLiteral("rc.xml"));
    QFile file(config);
    // The settings are written to rc.xml in folder and closed before openbox is started to read
    // them.
    if (!file.open(QIODevice::WriteOnly) || file.write(windowManagerConfig(spec)) < 0)
        return QStringLiteral("The window manager's settings could not be written");
    file.close();
    // Its start-up command runs once it manages the screen.
    process.start(program,
                  {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config,
                   QStringLiteral("--startup"), QStringLiteral("echo ") + QLatin1String(ready)});
    // Output arrives in pieces, so it accumulates across turns; checking only the newest chunk
    // could miss a marker split over two reads.
    QByteArray said;
    if (!runUntil([&] { return (said += process.readAllStandardOutput()).contains(ready); },
                  startMilliseconds))
        return QStringLiteral("openbox did not start: ") + process.readAllStandardError();
    // No value means success; a value is a reason that the caller passes to its fail path.
    return std::nullopt;
}

bool onPrivateDesktop()
{
    return qEnvironmentVariableIsSet(privateDesktopVariable);
}

DesktopRun runOnPrivateDesktop(const DesktopSpec &spec)
{
    // Xvfb is needed in every case; xprop is needed only when dpi differs from 96, because only
    // then is a resource set.
    QStringList needed{QStringLiteral("Xvfb")};
    if (spec.windowManager)
        needed << QStringLiteral("openbox");
    if (spec.compositor)
        needed << QStringLiteral("xcompmgr");
    if (spec.dpi != 96)
        needed << QStringLiteral("xprop");
    needed << spec.tools;
    QHash<QString, QString> programs;
    // The first missing program ends the run with only skipped set, so the macro skips the test
    // instead of failing it.
    for (const QString &name : std::as_const(needed)) {
        programs.insert(name, QStandardPaths::findExecutable(name));
        if (programs.value(name).isEmpty())
            return {QStringLiteral("%1 is not installed (scripts/common.sh lists it)").arg(name)};
    }

    // home is declared before the processes, so it is destroyed after them and its folder outlives
    // every program that uses it.
    DesktopRun result;
    QTemporaryDir home;
    QProcess server;
    QProcess windowManager;
    QProcess compositor;
    QProcess run;
    // Every failure goes through here: the reason, plus whatever the case printed (nothing unless
    // it started), and the processes are stopped in the reverse of their start order.
    const auto fail = [&](const QString &what) {
        result.output = what + QLatin1Char('\n') + QString::fromLocal8Bit(run.readAll());
        stop(run);
        stop(compositor);
        stop(windowManager);
        stop(server);
        return result;
    };

    // The server picks a free display itself and names it once it takes
    // connections; it keeps the desktop's settings when clients leave.
    server.start(programs.value(QStringLiteral("Xvfb")),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(spec.size.width()).arg(spec.size.height()),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // With -displayfd 1, Xvfb writes its display number and a newline to standard output; for
    // example "7\n" becomes ":7" after trimming.
    QByteArray number;
    if (!runUntil([&] { return (number += server.readAllStandardOutput()).endsWith('\n'); },
                  startMilliseconds))
        return fail(QStringLiteral("Xvfb did not start: ") + server.readAllStandardError());
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    // Every later program shares this environment; the entries inserted after the helpers start
    // reach only the case.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // The desktop's programs keep their own files apart from the user's.
    const QDir config(home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    // Each path is relative to the config folder, and its parent folders are made first; a short
    // write counts as a failure.
    for (const auto &[path, contents] : spec.configFiles) {
        QFile file(config.filePath(path));
        if (!config.mkpath(QFileInfo(file).path()) || !file.open(QIODevice::WriteOnly) ||
            file.write(contents) != contents.size())
            return fail(QStringLiteral("The desktop's settings could not be written: ") + path);
    }

    // xprop stores Xft.dpi as an 8-bit string in the root window's RESOURCE_MANAGER; the server's
    // -noreset keeps it after xprop disconnects. For example, dpi 144 sets "Xft.dpi:\t144".
    if (spec.dpi != 96) {
        QProcess resources;
        resources.setProcessEnvironment(environment);
        resources.start(programs.value(QStringLiteral("xprop")),
                        {QStringLiteral("-root"), QStringLiteral("-f"),
                         QStringLiteral("RESOURCE_MANAGER"), QStringLiteral("8s"),
                         QStringLiteral("-set"), QStringLiteral("RESOURCE_MANAGER"),
                         QStringLiteral("Xft.dpi:\t%1").arg(spec.dpi)});
        // Both a time-out and a nonzero exit code from xprop fail the run.
        if (!runUntil([&] { return resources.state() == QProcess::NotRunning; },
                      startMilliseconds) ||
            resources.exitCode() != 0)
            return fail(QStringLiteral("The desktop's resolution could not be set: ") +
                        resources.readAllStandardError());
    }

    // openbox starts before the case, so its margins and title font apply from the first window
    // on.
    if (spec.windowManager) {
        windowManager.setProcessEnvironment(environment);
        if (const std::optional<QString> error =
                startWindowManager(windowManager, spec, home.path()))
            return fail(*error);
    }

    if (spec.compositor) {
        // It takes the screen over on its own time: a case waits until the
        // desktop says that it blends windows.
        compositor.setProcessEnvironment(environment);
        compositor.start(programs.value(QStringLiteral("xcompmgr")), QStringList());
        // waitForStarted confirms only that the process was launched.
        if (!compositor.waitForStarted(startMilliseconds))
            return fail(QStringLiteral("xcompmgr did not start: ") + compositor.errorString());
    }

    // The suite and name of the running test pick out this one case in the child through
    // gtest_filter, so this must run inside a test body.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QLatin1String(privateDesktopVariable), display);
    // The spec's entries are inserted last, so they replace any entry of the same name,
    // QT_QPA_PLATFORM included.
    for (const auto &[name, value] : spec.environment)
        environment.insert(name, value);
    // The case itself, web engine and all, gets what is left of this test's
    // time, so that a wait of its own that runs out fails it in its words.
    const int caseMilliseconds = giveChildTestTime(environment, INT_MAX);
    run.setProcessEnvironment(environment);
    // With merged channels, output holds standard output and standard error interleaved.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2")
                   .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    if (!runUntil([&] { return run.state() == QProcess::NotRunning; }, caseMilliseconds))
        return fail(QStringLiteral("The case did not end"));
    result.output = QString::fromLocal8Bit(run.readAll());
    // A filter that matched no test prints "[  PASSED  ] 0 tests." and exits 0, so the summary
    // check makes that a failure.
    result.passed = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
                    result.output.contains(QLatin1String("[  PASSED  ] 1 test."));
    // The case has already ended here, so only the helpers are stopped, newest first.
    stop(compositor);
    stop(windowManager);
    stop(server);
    return result;
}

} // namespace kestova::test
