/*
 * Checks the Help menu that addAppInfoMenu builds. It has two items without shortcuts. About is
 * enabled at once. Check for Updates is enabled only after the updater's first report and is
 * disabled while a check runs. The feed never answers, so a started check runs until its dialog is
 * closed.
 */
#include "app/about_dialog.h"
#include "app/app_info_menu.h"
#include "app/app_updater.h"
#include "app/update_dialog.h"

#include "support/local_http_server.h"
#include "support/wait.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using test::LocalHttpServer;

namespace {

TEST(AppInfoMenuTest, AboutAndCheckForUpdatesFollowTheUpdater)
{
    // With the test-runner variable cleared, the updater starts as it would in a normal run.
    qunsetenv(AppUpdater::testEnvironmentVariable);
    QTemporaryDir directory;
    QSettings settings(directory.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // Automatic checks are off, so no check starts on its own before the item is triggered.
    settings.setValue(Updater::automaticChecksKey, false);
    LocalHttpServer server;
    server.setRoute("/feed.json", {.neverAnswer = true});
    AppUpdater updater(Updater::Configuration{
        .feedUrl = server.url("/feed.json"),
        .currentVersion = "1.0.0",
        .settings = &settings,
    });

    QMenuBar bar;
    QMenu *help = addAppInfoMenu(&bar, updater);
    const QList<QAction *> items = help->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("About Kestova"));
    EXPECT_EQ(items.at(1)->text(), QStringLiteral("Check for Updates…"));
    EXPECT_TRUE(items.at(0)->shortcut().isEmpty());
    EXPECT_TRUE(items.at(1)->shortcut().isEmpty());
    EXPECT_TRUE(items.at(0)->isEnabled());
    // The updater's first report comes one turn late; the item follows it.
    EXPECT_FALSE(items.at(1)->isEnabled());
    KESTOVA_WAIT_TRUE(items.at(1)->isEnabled(), test::expectedWaitMs);

    // Triggering starts a check that cannot finish, so the item stays disabled until the dialog's
    // close button ends it.
    items.at(1)->trigger();
    KESTOVA_WAIT_TRUE(!items.at(1)->isEnabled(), test::expectedWaitMs);
    updater.controller()->dialog()->closeButton()->click();
    KESTOVA_WAIT_TRUE(items.at(1)->isEnabled(), test::expectedWaitMs);

    items.at(0)->trigger();
    KESTOVA_WAIT_TRUE(std::ranges::any_of(QApplication::topLevelWidgets(),
                                          [](QWidget *widget) {
                                              return qobject_cast<AboutDialog *>(widget) &&
                                                     widget->isVisible();
                                          }),
                      test::expectedWaitMs);
    // Any About dialog still open is closed so it does not linger among the top-level widgets of
    // later tests.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<AboutDialog *>(widget))
            widget->close();
    }
}

} // namespace
