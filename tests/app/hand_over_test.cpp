#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"

#include "app_fixture.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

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
        QFuture<bool> handed = QtConcurrent::run(&KestovaApplication::handOver, server, c.handed);
        QMessageBox *alert = waitForAlert();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(handed.result());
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
