#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "presentation/presentation_state.h"

#include "app_fixture.h"
#include "desktop_fixture.h"
#include "support/private_desktop.h"
#include "support/run_until.h"
#include "support/wait.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kestova;
using namespace kestova::testing;

namespace {

// What xprop tells of the property `name` of the window `id` (the root
// window for none): the number it holds, or the window ids it lists.
QList<quint64> numbers(const QString &name, std::optional<quint64> id = std::nullopt)
{
    QProcess query;
    query.start(QStringLiteral("xprop"),
                id ? QStringList{QStringLiteral("-id"), QString::number(*id), name}
                   : QStringList{QStringLiteral("-root"), name});
    query.waitForFinished();
    // "NAME(CARDINAL) = 1", or "NAME(WINDOW): window id # 0x…, 0x…".
    const QByteArray output = query.readAllStandardOutput();
    const qsizetype equals = output.indexOf('=');
    const qsizetype start = equals >= 0 ? equals : output.indexOf(':');
    QList<quint64> values;
    if (start < 0)
        return values;
    for (QByteArray value : output.mid(start + 1).split(',')) {
        value = value.trimmed();
        if (value.startsWith("window id # "))
            value = value.mid(12);
        bool ok = false;
        const quint64 number = value.toULongLong(&ok, 0);
        if (ok)
            values.append(number);
    }
    return values;
}

// Whether the X server shows `window`: mapped, on the workspace the user is
// on, and above every other window.
bool shownOnTop(const QWidget *window)
{
    const quint64 id = window->winId();
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    info.waitForFinished();
    const QList<quint64> stacking = numbers(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
    return info.readAllStandardOutput().contains("IsViewable") &&
           numbers(QStringLiteral("_NET_WM_DESKTOP"), id) ==
               numbers(QStringLiteral("_NET_CURRENT_DESKTOP")) &&
           !stacking.isEmpty() && stacking.last() == id;
}

// Each case runs on an X server of its own, with openbox.
class HandOverOnADesktop : public OnADesktop
{
};

} // namespace

// On a desktop with a window manager, a deck handed over again shows
// wherever the user left its window: minimized (maximized before or not),
// on another workspace (minimized there or not), behind another deck's
// presentation or behind another window. It comes back as it was, in
// front, with the keys.
TEST_F(HandOverOnADesktop, ADeckHandedOverAgainShowsWhereverItsWindowIs)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(
        (test::DesktopSpec{.size = {1366, 768},
                           .tools = {QStringLiteral("xdotool"), QStringLiteral("xprop"),
                                     QStringLiteral("xwininfo")}}));
    qputenv(AppUpdater::testEnvironmentVariable, "1");
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString talk = writeDeckPackage(folder.path(), QStringLiteral("Talk"), numberedDeck(2));
    const QString other = writeDeckPackage(folder.path(), QStringLiteral("Other"), numberedDeck(2));
    KestovaApplication app(&settings);
    const QString server = folder.filePath(QStringLiteral("hand-over"));
    ASSERT_TRUE(app.listen(server));
    app.start({talk, other});
    KESTOVA_WAIT_TRUE(app.windows().size() == 2 && framedInside(app.windows().at(0)) &&
                          framedInside(app.windows().at(1)),
                      settleMs);
    DeckWindow *talkWindow = app.windows().at(0)->displayName() == QStringLiteral("Talk")
                                 ? app.windows().at(0)
                                 : app.windows().at(1);
    DeckWindow *otherWindow =
        talkWindow == app.windows().at(0) ? app.windows().at(1) : app.windows().at(0);
    const QString talkId = QString::number(talkWindow->winId());
    const auto minimize = [&] {
        xdotool({QStringLiteral("windowminimize"), talkId});
        return test::runUntil([&] { return talkWindow->isMinimized(); }, settleMs);
    };
    const auto inFront = [&](DeckWindow *window) {
        window->raise();
        window->activateWindow();
        return test::runUntil([&] { return window->isActiveWindow() && shownOnTop(window); },
                              settleMs);
    };

    struct Case
    {
        const char *name;
        std::function<bool()> leave;
        Qt::WindowStates state;
    };
    const Case cases[] = {
        {"minimized", minimize, Qt::WindowNoState},
        {"maximized, then minimized",
         [&] {
             talkWindow->showMaximized();
             return test::runUntil([&] { return talkWindow->isMaximized(); }, settleMs) &&
                    minimize();
         },
         Qt::WindowMaximized},
        {"on another workspace",
         [&] {
             xdotool({QStringLiteral("set_desktop_for_window"), talkId, QStringLiteral("1")});
             return inFront(otherWindow) &&
                    test::runUntil(
                        [&] {
                            return numbers(QStringLiteral("_NET_WM_DESKTOP"),
                                           talkWindow->winId()) == QList<quint64>{1};
                        },
                        settleMs);
         },
         Qt::WindowNoState},
        {"minimized on another workspace",
         [&] {
             if (!minimize())
                 return false;
             xdotool({QStringLiteral("set_desktop_for_window"), talkId, QStringLiteral("2")});
             return test::runUntil(
                 [&] {
                     return numbers(QStringLiteral("_NET_WM_DESKTOP"), talkWindow->winId()) ==
                            QList<quint64>{2};
                 },
                 settleMs);
         },
         Qt::WindowNoState},
        {"behind another deck's presentation",
         [&] {
             otherWindow->state()->togglePresenting();
             return test::runUntil(
                 [&] { return otherWindow->isFullScreen() && shownOnTop(otherWindow); }, settleMs);
         },
         Qt::WindowNoState},
        {"behind another window", [&] { return inFront(otherWindow); }, Qt::WindowNoState},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.leave());
        // The later start blocks on its socket, as a process of its own would.
        QFuture<KestovaApplication::HandOver> handed =
            QtConcurrent::run(&KestovaApplication::handOver, server, QStringList{talk});
        // The window manager tells the program of the window's state a
        // moment after it shows the window.
        KESTOVA_WAIT_TRUE(handed.isFinished() && talkWindow->isActiveWindow() &&
                              (talkWindow->windowState() & ~Qt::WindowActive) == c.state &&
                              shownOnTop(talkWindow),
                          settleMs)
            << "state " << int(talkWindow->windowState());
        EXPECT_EQ(handed.result(), KestovaApplication::HandOver::taken);

        if (otherWindow->state()->presenting())
            otherWindow->state()->togglePresenting();
        talkWindow->showNormal();
        KESTOVA_WAIT_TRUE(talkWindow->windowState() == Qt::WindowActive &&
                              !otherWindow->isFullScreen(),
                          settleMs);
    }
    for (DeckWindow *window : app.windows())
        delete window;
}
