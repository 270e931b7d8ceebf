/*
 * Tests AppUpdater against a local feed server and a settings file kept in a temporary folder.
 * Each test first runs one event-loop turn after construction, because the updater's first
 * can-check report is delayed by a turn. A requested check opens the update dialog, which shows
 * "Checking…" until the feed's result replaces it. The test-runner variable is cleared on setup
 * and teardown, so its value from the real environment or from an earlier test never reaches a
 * test.
 */
#include "app/app_updater.h"
#include "app/update_dialog.h"

#include "support/local_http_server.h"
#include "support/wait.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using test::LocalHttpServer;

namespace {

// Stands in for the browser: records the addresses handed to it.
class BrowserStandIn : public QObject
{
    Q_OBJECT

public:
    // Registering as the https handler makes QDesktopServices hand those URLs to open instead of a
    // browser; the destructor removes the handler again.
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

class AppUpdaterTest : public ::testing::Test
{
protected:
    AppUpdaterTest()
        : m_settings(m_directory.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        qunsetenv(AppUpdater::testEnvironmentVariable);
    }
    ~AppUpdaterTest() override { qunsetenv(AppUpdater::testEnvironmentVariable); }

    std::unique_ptr<AppUpdater> makeUpdater(bool checksAutomatically = false)
    {
        // The automatic setting is written before construction so the new updater reads it when it
        // starts.
        m_settings.setValue(Updater::automaticChecksKey, checksAutomatically);
        return std::make_unique<AppUpdater>(Updater::Configuration{
            .feedUrl = m_server.url("/feed.json"),
            .currentVersion = "1.0.0",
            .settings = &m_settings,
        });
    }

    void serveFeed(const QByteArray &version)
    {
        // The notes hold markup and a newline so that tests can see they reach the dialog
        // unchanged; url is the release page the dialog offers.
        m_server.setRoute(
            "/feed.json",
            R"({"version": ")" + version +
                R"(", "notes": "<i>New</i> layouts\nand fixes", "url": "https://example.org/1.3"})",
            "application/json");
    }

    QTemporaryDir m_directory;
    QSettings m_settings;
    LocalHttpServer m_server;
};

// Waits until the dialog shows a result, not "checking".
void waitForResult(const UpdateDialog &dialog)
{
    // Polls the headline until it no longer starts with "Checking".
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.headline().startsWith("Checking"); },
                                test::expectedWaitMs));
}

} // namespace

TEST_F(AppUpdaterTest, StartsTheUpdaterUnlessRunByATestRunner)
{
    for (const bool testRunner : {false, true}) {
        SCOPED_TRACE(testRunner ? "under a test runner" : "normal start");
        // Setting the variable at all, even to an empty value, counts as running under a test
        // runner.
        if (testRunner)
            qputenv(AppUpdater::testEnvironmentVariable, "");
        const auto updater = makeUpdater();
        EXPECT_EQ(updater->controller()->updater()->isStarted(), !testRunner);
        QSignalSpy changed(updater.get(), &AppUpdater::canCheckForUpdatesChanged);
        // The first report arrives one event-loop turn after construction.
        EXPECT_FALSE(updater->canCheckForUpdates());
        QCoreApplication::processEvents();
        EXPECT_EQ(updater->canCheckForUpdates(), !testRunner);
        // A normal start emits exactly one change, from false to true; under a runner the value
        // stays false and nothing is emitted.
        EXPECT_EQ(changed.size(), testRunner ? 0 : 1);
    }
}

TEST_F(AppUpdaterTest, CanCheckFollowsTheRunningCheckOneTurnLate)
{
    m_server.setRoute("/feed.json", {.neverAnswer = true});
    const auto updater = makeUpdater();
    QCoreApplication::processEvents();
    ASSERT_TRUE(updater->canCheckForUpdates());
    QSignalSpy changed(updater.get(), &AppUpdater::canCheckForUpdatesChanged);

    updater->requestUpdateCheck();
    EXPECT_TRUE(updater->canCheckForUpdates()) << "not before the next turn";
    QCoreApplication::processEvents();
    EXPECT_FALSE(updater->canCheckForUpdates());

    updater->controller()->dialog()->closeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(updater->canCheckForUpdates());
    // One change when the check starts and one when its dialog is closed.
    EXPECT_EQ(changed.size(), 2);
}

TEST_F(AppUpdaterTest, TheAutomaticSettingPassesStraightThrough)
{
    const auto updater = makeUpdater(true);
    QSignalSpy changed(updater.get(), &AppUpdater::checksAutomaticallyChanged);
    updater->setChecksAutomatically(false);
    EXPECT_FALSE(m_settings.value(Updater::automaticChecksKey).toBool());
    EXPECT_FALSE(updater->checksAutomatically());
    // Setting the same value tells observers all the same.
    updater->setChecksAutomatically(false);
    EXPECT_EQ(changed.size(), 2);
    // Whatever the updater keeps is what the wrapper reads.
    m_settings.setValue(Updater::automaticChecksKey, true);
    EXPECT_TRUE(updater->checksAutomatically());
}

TEST_F(AppUpdaterTest, ACheckAskedForShowsWhatItFound)
{
    struct Case
    {
        QByteArray version;
        QString headline;
        bool offersReleasePage;
    };
    // A newer, an equal and an older feed version; only the newer one shows a release-page button
    // and notes.
    const Case cases[] = {
        {"1.3.0", "Kestova 1.3.0 is available", true},
        {"1.0.0", "Kestova is up to date", false},
        {"0.9.0", "Kestova is up to date", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        serveFeed(c.version);
        const auto updater = makeUpdater();
        QCoreApplication::processEvents();
        updater->requestUpdateCheck();
        UpdateDialog *dialog = updater->controller()->dialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->headline(), "Checking for updates\u2026");
        waitForResult(*dialog);
        EXPECT_EQ(dialog->headline(), c.headline);
        EXPECT_EQ(dialog->releasePageButton()->isVisible(), c.offersReleasePage);
        if (c.offersReleasePage) {
            EXPECT_EQ(dialog->notes(), "<i>New</i> layouts\nand fixes");
        }
    }
}

TEST_F(AppUpdaterTest, TheReleasePageOpensInTheBrowser)
{
    // The feed says 2.0 but points at the 1.3 page, so the expected URL shows the button opens the
    // feed's url field.
    serveFeed("2.0");
    const BrowserStandIn browser;
    const auto updater = makeUpdater();
    QCoreApplication::processEvents();
    updater->requestUpdateCheck();
    UpdateDialog *dialog = updater->controller()->dialog();
    waitForResult(*dialog);
    dialog->releasePageButton()->click();
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://example.org/1.3")});
    // Clicking the release-page button also closes the dialog.
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AppUpdaterTest, AFailedCheckSaysWhy)
{
    // The server answers with an error status, and the dialog's message quotes the number.
    m_server.setRoute("/feed.json", {.status = 503});
    const auto updater = makeUpdater();
    QCoreApplication::processEvents();
    updater->requestUpdateCheck();
    UpdateDialog *dialog = updater->controller()->dialog();
    waitForResult(*dialog);
    EXPECT_EQ(dialog->headline(), "Kestova could not check for updates");
    EXPECT_EQ(dialog->message(), "The update server answered with status 503.");
    EXPECT_FALSE(dialog->releasePageButton()->isVisible());
}

TEST_F(AppUpdaterTest, AutomaticChecksSpeakUpOnlyForANewVersion)
{
    for (const QByteArray version : {"1.0.0", "1.1.0"}) {
        SCOPED_TRACE(version.toStdString());
        serveFeed(version);
        // The last check date is cleared so each pass starts without a recorded check.
        m_settings.remove(Updater::lastCheckDateKey);
        const auto updater = makeUpdater(true);
        QSignalSpy finished(updater->controller()->updater(), &Updater::checkFinished);
        // The wait is on the updater's checkFinished signal rather than on the dialog, since an
        // equal version may never bring a dialog up.
        ASSERT_TRUE(finished.wait(test::expectedWaitMs));
        UpdateDialog *dialog = updater->controller()->dialog();
        if (version == "1.0.0") {
            // When the version is not newer, the dialog may not exist or may stay hidden; either
            // way passes.
            EXPECT_FALSE(dialog && dialog->isVisible());
        } else {
            ASSERT_TRUE(dialog);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->headline(), "Kestova 1.1.0 is available");
        }
    }
}

#include "app_updater_test.moc"
