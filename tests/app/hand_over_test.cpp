#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "presentation/presentation_state.h"

#include "app_fixture.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kestova;
using namespace kestova::testing;

// Decks handed to the running program come to the front, and the alert
// for those that cannot be opened sits on the window of one that opens, an
// open one raised included, in the words a first start uses and in the
// order named; where none opens, it stands alone beside the decks open
// already, which go on as they were.
TEST(HandOver, DecksHandedOverComeToTheFrontWithTheAlertOfTheOthers)
{
    qputenv(AppUpdater::testEnvironmentVariable, "1");
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const auto package = [&folder](const QString &name) {
        return writeDeckPackage(folder.path(), name, numberedDeck(2));
    };
    const QString talk = package(QStringLiteral("Talk"));
    const QString talk2 = package(QStringLiteral("Talk2"));
    const QString photos = folder.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    const auto missing = [&folder](const QString &name) {
        return folder.filePath(name + QStringLiteral(".kestova"));
    };
    const QString notADeck =
        QStringLiteral("Not a Kestova deck package (a folder holding deck.json)");

    KestovaApplication app(&settings);
    QSignalSpy noWindow(&app, &KestovaApplication::openFailedWithNoWindow);
    const QString server = folder.filePath(QStringLiteral("hand-over"));
    ASSERT_TRUE(app.listen(server));
    app.start({talk});
    KESTOVA_WAIT_EQ(app.windows().size(), 1, test::expectedWaitMs);
    DeckWindow *first = app.windows().first();
    const auto windowOf = [&app](const QString &title) -> DeckWindow * {
        for (DeckWindow *window : app.windows()) {
            if (window->windowTitle() == title + QStringLiteral("[*]"))
                return window;
        }
        return nullptr;
    };

    struct Case
    {
        const char *name;
        QStringList handed;
        // The deck whose window the alert sits on; none where it stands alone.
        QString on;
        QStringList reasons;
    };
    const Case cases[] = {
        {"one opens",
         {talk2, missing(QStringLiteral("Missing")), photos},
         QStringLiteral("Talk2"),
         {QStringLiteral("“Missing.kestova”: No such file or folder"),
          QStringLiteral("“Photos”: ") + notADeck}},
        {"one open already", {photos, talk}, QStringLiteral("Talk"), {notADeck}},
        {"none opens",
         {photos, missing(QStringLiteral("Gone"))},
         QString(),
         {QStringLiteral("“Photos”: ") + notADeck,
          QStringLiteral("“Gone.kestova”: No such file or folder")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The later start blocks on its socket, as a process of its own would.
        QFuture<KestovaApplication::HandOver> handed =
            QtConcurrent::run(&KestovaApplication::handOver, server, c.handed);
        QMessageBox *alert = waitForAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(handed.result(), KestovaApplication::HandOver::taken);
        EXPECT_EQ(app.windows().size(), 2);
        if (c.on.isEmpty()) {
            EXPECT_EQ(alert->parentWidget(), nullptr);
        } else {
            DeckWindow *window = windowOf(c.on);
            ASSERT_TRUE(window);
            EXPECT_EQ(alert->parentWidget(), window);
            EXPECT_TRUE(window->isActiveWindow() || QApplication::activeWindow() == alert);
        }
        EXPECT_EQ(alert->informativeText().toStdString(),
                  c.reasons.join(QStringLiteral("\n\n")).toStdString());
        alert->accept();
    }
    // Decks stay open, so no failure ends the process.
    EXPECT_TRUE(noWindow.isEmpty());
    EXPECT_TRUE(first->isVisible());
}

namespace {

// A running Kestova of its own, with the decks `paths` open, taking later
// starts at `server`.
struct Running
{
    Running(const QString &settingsFile, const QString &server, const QStringList &paths)
        : settings(settingsFile, QSettings::IniFormat), app(&settings)
    {
        EXPECT_TRUE(app.listen(server));
        app.start(paths);
        EXPECT_TRUE(test::runUntil([&] { return app.windows().size() == paths.size(); },
                                   test::expectedWaitMs));
    }
    ~Running()
    {
        for (DeckWindow *window : app.windows())
            delete window;
    }

    DeckWindow *windowOf(const QString &name) const
    {
        for (DeckWindow *window : app.windows()) {
            if (window->displayName() == name)
                return window;
        }
        return nullptr;
    }

    QSettings settings;
    KestovaApplication app;
};

} // namespace

// A deck handed over again shows whatever its window was left as: a
// minimized window comes back as it was (maximized, presenting full
// screen), beside decks handed with it, open or new, and with the alert of
// those that cannot be opened on it.
TEST(HandOver, ADeckHandedOverAgainComesBackAsItsWindowWasLeft)
{
    qputenv(AppUpdater::testEnvironmentVariable, "1");
    QTemporaryDir folder;
    const QString talk = writeDeckPackage(folder.path(), QStringLiteral("Talk"), numberedDeck(2));
    const QString other = writeDeckPackage(folder.path(), QStringLiteral("Other"), numberedDeck(2));
    const QString fresh = writeDeckPackage(folder.path(), QStringLiteral("Fresh"), numberedDeck(2));
    const QString missing = folder.filePath(QStringLiteral("Missing.kestova"));
    const auto minimize = [](DeckWindow *window) {
        window->showMinimized();
        return window->isMinimized();
    };

    struct Case
    {
        const char *name;
        // Leaves Talk's window (and Other's) as the user did.
        std::function<bool(DeckWindow *talk, DeckWindow *other)> leave;
        QStringList handed;
        // What Talk's window is to be once it is back.
        Qt::WindowStates talkState;
        QStringList shown;
        bool alert = false;
    };
    const Case cases[] = {
        {"minimized",
         [&](DeckWindow *window, DeckWindow *) { return minimize(window); },
         {talk},
         Qt::WindowNoState,
         {QStringLiteral("Talk")}},
        {"maximized, then minimized",
         [&](DeckWindow *window, DeckWindow *) {
             window->showMaximized();
             return minimize(window);
         },
         {talk},
         Qt::WindowMaximized,
         {QStringLiteral("Talk")}},
        {"presenting full screen, then minimized",
         [&](DeckWindow *window, DeckWindow *) {
             window->state()->togglePresenting();
             return test::runUntil([window] { return window->isFullScreen(); },
                                   test::expectedWaitMs) &&
                    minimize(window);
         },
         {talk},
         Qt::WindowFullScreen,
         {QStringLiteral("Talk")}},
        {"handed with a new deck and another minimized one",
         [&](DeckWindow *window, DeckWindow *second) {
             return minimize(window) && minimize(second);
         },
         {talk, fresh, other},
         Qt::WindowNoState,
         {QStringLiteral("Talk"), QStringLiteral("Fresh"), QStringLiteral("Other")}},
        {"handed with a deck that cannot be opened",
         [&](DeckWindow *window, DeckWindow *) { return minimize(window); },
         {talk, missing},
         Qt::WindowNoState,
         {QStringLiteral("Talk")},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString server = folder.filePath(QStringLiteral("hand-over"));
        Running running(folder.filePath(QStringLiteral("settings.ini")), server, {talk, other});
        DeckWindow *talkWindow = running.windowOf(QStringLiteral("Talk"));
        ASSERT_TRUE(talkWindow);
        ASSERT_TRUE(c.leave(talkWindow, running.windowOf(QStringLiteral("Other"))));

        // The later start blocks on its socket, as a process of its own would.
        QFuture<KestovaApplication::HandOver> handed =
            QtConcurrent::run(&KestovaApplication::handOver, server, c.handed);
        const auto allShown = [&] {
            return std::all_of(c.shown.cbegin(), c.shown.cend(), [&](const QString &title) {
                const DeckWindow *window = running.windowOf(title);
                return window && window->isVisible() && !window->isMinimized();
            });
        };
        KESTOVA_WAIT_TRUE(handed.isFinished() && allShown(), test::expectedWaitMs);
        EXPECT_EQ(handed.result(), KestovaApplication::HandOver::taken);
        EXPECT_EQ(talkWindow->windowState() & ~Qt::WindowActive, c.talkState);
        EXPECT_EQ(talkWindow->state()->presenting(), c.talkState == Qt::WindowFullScreen);
        if (c.alert) {
            QMessageBox *alert = waitForAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->parentWidget(), talkWindow);
            alert->accept();
        } else if (c.shown.size() == 1) {
            KESTOVA_WAIT_TRUE(talkWindow->isActiveWindow(), test::expectedWaitMs);
        }
    }
}

// A start hands its packages over only to a Kestova that answers in time;
// one that gave up waiting, its answer come too late, leaves nothing to be
// opened, so that no deck opens in two programs.
TEST(HandOver, AStartThatGaveUpWaitingLeavesNothingToOpen)
{
    qputenv(AppUpdater::testEnvironmentVariable, "1");
    QTemporaryDir folder;
    const QString talk = writeDeckPackage(folder.path(), QStringLiteral("Talk"), numberedDeck(2));
    using HandOver = KestovaApplication::HandOver;

    // Nobody at the name; a program that takes the connection and never
    // answers, as a stopped Kestova's system does (this thread serves none
    // while it waits).
    EXPECT_EQ(KestovaApplication::handOver(folder.filePath(QStringLiteral("nobody")), {talk}),
              HandOver::noneTook);
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(folder.filePath(QStringLiteral("silent"))));
    EXPECT_EQ(KestovaApplication::handOver(silent.fullServerName(), {talk}), HandOver::unanswered);

    const QString server = folder.filePath(QStringLiteral("hand-over"));
    Running running(folder.filePath(QStringLiteral("settings.ini")), server, {talk});
    DeckWindow *window = running.app.windows().value(0);
    ASSERT_TRUE(window);
    window->showMinimized();
    // The start's line, heard and answered, then no word from it.
    {
        QLocalSocket start;
        start.connectToServer(server);
        ASSERT_TRUE(start.waitForConnected(test::expectedWaitMs));
        start.write(QJsonDocument(QJsonArray{talk}).toJson(QJsonDocument::Compact) + '\n');
        KESTOVA_WAIT_TRUE(start.canReadLine(), test::expectedWaitMs);
        EXPECT_EQ(start.readLine(), "ready\n");
    }
    KESTOVA_WAIT_TRUE(running.app.findChildren<QLocalSocket *>().isEmpty(), test::expectedWaitMs);
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(running.app.windows().size(), 1);

    // A start that waits for the answer hands it over.
    QFuture<HandOver> handed =
        QtConcurrent::run(&KestovaApplication::handOver, server, QStringList{talk});
    KESTOVA_WAIT_TRUE(handed.isFinished() && !window->isMinimized(), test::expectedWaitMs);
    EXPECT_EQ(handed.result(), HandOver::taken);
}
