/*
 * Tests Updater against a local HTTP server whose routes each test sets, with a clock read from
 * the fixture's m_now so daily scheduling is driven by moving that value rather than by waiting.
 * makeUpdater wires in the settings file, the clock, a 10 s default time-out and a 10 ms poll for
 * due checks; check starts a check the user asked for and waits for checkFinished. The tests cover
 * version comparison, rejected feeds and server errors, the time-out, cancelling, the once-a-day
 * schedule, the headers sent and which redirects are followed.
 */
#include "app/updater.h"

#include "support/local_http_server.h"
#include "support/wait.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace std::chrono_literals;
using test::LocalHttpServer;
using Outcome = UpdateCheckResult::Outcome;

namespace {

// Builds a feed body by splicing version and url into fixed JSON; the notes text never changes, so
// tests compare it verbatim, and the default release page uses https.
QByteArray feed(const QByteArray &version, const QByteArray &url = "https://example.org/r")
{
    return R"({"version": ")" + version + R"(", "notes": "Faster <b>slides</b>.", "url": ")" + url +
           R"("})";
}

class UpdaterTest : public ::testing::Test
{
protected:
    UpdaterTest()
        : m_settings(m_directory.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {}

    // The time-out is generous unless a test waits for it, so that a busy
    // machine never turns an answer into a time-out.
    std::unique_ptr<Updater> makeUpdater(const QUrl &feedUrl, const QString &version = "1.2.9",
                                         std::chrono::milliseconds timeout = 10s)
    {
        // The clock lambda reads m_now on every call, so a test that later assigns m_now changes
        // the time the updater sees.
        return std::make_unique<Updater>(Updater::Configuration{
            .feedUrl = feedUrl,
            .currentVersion = version,
            .settings = &m_settings,
            .clock = [this] { return m_now; },
            .timeout = timeout,
            .duePollInterval = 10ms,
        });
    }

    // Runs a check the user asked for and waits for its result.
    UpdateCheckResult check(Updater &updater)
    {
        // The spy is created before the call so an emission made during the call is not missed.
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        EXPECT_TRUE(finished.wait(test::expectedWaitMs));
        // If no signal arrived, value(0) yields a default result instead of crashing; the EXPECT
        // above has already failed.
        return finished.value(0).value(0).value<UpdateCheckResult>();
    }

    QTemporaryDir m_directory;
    QSettings m_settings;
    LocalHttpServer m_server;
    // A fixed UTC start makes the dates compared by the tests reproducible.
    QDateTime m_now = QDateTime(QDate(2025, 3, 10), QTime(9, 0), Qt::UTC);
};

} // namespace

TEST_F(UpdaterTest, ComparesTheFeedVersionWithOurs)
{
    struct Case
    {
        QByteArray feedVersion;
        QString ours;
        Outcome outcome;
    };
    // Parts compare as numbers, not text: 1.10.0 beats 1.9.0, 2 beats 1.9.9, and 1.3 equals 1.3.0,
    // so missing parts count as zero.
    const Case cases[] = {
        {"1.3.0", "1.2.9", Outcome::updateAvailable}, {"1.10.0", "1.9.0", Outcome::updateAvailable},
        {"2", "1.9.9", Outcome::updateAvailable},     {"1.2.9", "1.2.9", Outcome::upToDate},
        {"1.3", "1.3.0", Outcome::upToDate},          {"1.2.0", "1.2.9", Outcome::upToDate},
        {"0.9", "1.0.0", Outcome::upToDate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feedVersion.toStdString() + " against " + c.ours.toStdString());
        m_server.setRoute("/feed.json", feed(c.feedVersion), "application/json");
        const auto updater = makeUpdater(m_server.url("/feed.json"), c.ours);
        // Stored as off before start so the only request is the check the test runs.
        m_settings.setValue(Updater::automaticChecksKey, false);
        updater->start();
        const UpdateCheckResult result = check(*updater);
        EXPECT_EQ(result.outcome, c.outcome) << result.failure.toStdString();
        // The parsed entry is returned for up-to-date results too, not only when an update is
        // available.
        EXPECT_EQ(result.feed,
                  (UpdateFeedEntry{QString::fromLatin1(c.feedVersion), "Faster <b>slides</b>.",
                                   QUrl("https://example.org/r")}));
    }
}

TEST_F(UpdaterTest, BrokenFeedsAndServerErrorsFail)
{
    struct Case
    {
        const char *name;
        LocalHttpServer::Response response;
        QString failureMentions;
    };
    const auto ok = [](const QByteArray &body) { return LocalHttpServer::Response{.body = body}; };
    // Every malformed body fails with the same "could not be read" text, and the listed release
    // pages that are not https are refused alike.
    const Case cases[] = {
        {"not JSON", ok("<html>maintenance</html>"), "could not be read"},
        {"a JSON array", ok(R"([{"version": "2.0"}])"), "could not be read"},
        {"no release page", ok(R"({"version": "2.0", "notes": "x"})"), "could not be read"},
        {"a plain-text release page", ok(feed("2.0", "http://example.org/r")), "could not be read"},
        {"a script as release page", ok(feed("2.0", "javascript:alert(1)")), "could not be read"},
        {"a local file as release page", ok(feed("2.0", "file:///etc/passwd")),
         "could not be read"},
        {"a version with words", ok(feed("2.0-beta")), "could not be read"},
        {"a version of numbers as JSON", ok(R"({"version": 2, "url": "https://e.org"})"),
         "could not be read"},
        {"notes that are not text", ok(R"({"version": "2.0", "notes": 1, "url": "https://e.org"})"),
         "could not be read"},
        {"a server error", {.status = 500, .body = feed("2.0")}, "status 500"},
        {"a missing feed", {.status = 404}, "status 404"},
        {"an oversized answer", ok(QByteArray(Updater::maxFeedSize + 1024, ' ') + feed("2.0")),
         "not update information"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.setRoute("/feed.json", c.response);
        const auto updater = makeUpdater(m_server.url("/feed.json"));
        m_settings.setValue(Updater::automaticChecksKey, false);
        updater->start();
        const UpdateCheckResult result = check(*updater);
        EXPECT_EQ(result.outcome, Outcome::failed);
        EXPECT_TRUE(result.failure.contains(c.failureMentions)) << result.failure.toStdString();
        // A failed check frees the updater, so another check may start.
        EXPECT_TRUE(updater->canCheckForUpdates());
    }
}

TEST_F(UpdaterTest, AServerThatNeverAnswersFailsAfterTheTimeOut)
{
    m_server.setRoute("/feed.json", {.neverAnswer = true});
    const auto updater = makeUpdater(m_server.url("/feed.json"), "1.2.9", 300ms);
    m_settings.setValue(Updater::automaticChecksKey, false);
    updater->start();
    // Created after start so it counts only changes caused by the check below.
    QSignalSpy canCheck(updater.get(), &Updater::canCheckForUpdatesChanged);

    QElapsedTimer elapsed;
    elapsed.start();
    const UpdateCheckResult result = check(*updater);
    // 250 rather than 300 leaves room for timer slack while still proving the updater waited for
    // the time-out.
    EXPECT_GE(elapsed.elapsed(), 250);
    EXPECT_EQ(result.outcome, Outcome::failed);
    EXPECT_TRUE(result.failure.contains("did not answer in time")) << result.failure.toStdString();
    // No check may start while one runs; afterwards one may again.
    ASSERT_EQ(canCheck.size(), 2);
    EXPECT_FALSE(canCheck.at(0).at(0).toBool());
    EXPECT_TRUE(canCheck.at(1).at(0).toBool());
}

TEST_F(UpdaterTest, WithoutAFeedAddressNothingIsEverChecked)
{
    // The fixture leaves automatic checks at their default here, so only the missing address can
    // explain that nothing happens.
    const auto updater = makeUpdater(QUrl());
    QSignalSpy finished(updater.get(), &Updater::checkFinished);
    updater->start();
    EXPECT_FALSE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    // Three days later a check would be due if the updater were polling, so this also covers
    // automatic checks.
    m_now = m_now.addDays(3);
    QTest::qWait(50);
    EXPECT_FALSE(updater->isChecking());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(updater->lastUpdateCheckDate());
}

TEST_F(UpdaterTest, ChecksAutomaticallyAtMostOnceADay)
{
    m_server.setRoute("/feed.json", feed("1.0"), "application/json");
    auto updater = makeUpdater(m_server.url("/feed.json"));
    // With nothing stored, automatic checks default to on.
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    EXPECT_TRUE(m_server.requests().isEmpty()) << "no check before the updater starts";

    updater->start();
    QSignalSpy finished(updater.get(), &Updater::checkFinished);
    // No stored date makes a check due as soon as the updater starts.
    ASSERT_TRUE(finished.wait(test::expectedWaitMs));
    // The second argument of checkFinished is false for a check nobody asked for.
    EXPECT_FALSE(finished.at(0).at(1).toBool()) << "not asked for by the user";
    EXPECT_EQ(updater->lastUpdateCheckDate(), m_now);

    // 23 h 59 min after the last check, so still not due.
    m_now = m_now.addSecs(23 * 3600 + 59 * 60);
    QTest::qWait(100);
    EXPECT_EQ(m_server.requests().size(), 1);

    // One more minute reaches exactly 24 hours, which is due.
    m_now = m_now.addSecs(60);
    ASSERT_TRUE(finished.wait(test::expectedWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(m_server.requests().size(), 2);
    EXPECT_EQ(updater->lastUpdateCheckDate(), m_now);

    // A restart within the day does not check again: the date is kept.
    updater = makeUpdater(m_server.url("/feed.json"));
    m_now = m_now.addSecs(3600);
    updater->start();
    QTest::qWait(100);
    EXPECT_EQ(m_server.requests().size(), 2);

    // Turned off, no day is ever due.
    updater->setAutomaticallyChecksForUpdates(false);
    m_now = m_now.addDays(5);
    QTest::qWait(100);
    EXPECT_EQ(m_server.requests().size(), 2);

    // Turned on again after days, a check is due at once.
    updater->setAutomaticallyChecksForUpdates(true);
    KESTOVA_WAIT_EQ(m_server.requests().size(), 3, test::expectedWaitMs);
}

TEST_F(UpdaterTest, ALastCheckDateInTheFutureDoesNotStopAutomaticChecks)
{
    m_server.setRoute("/feed.json", feed("1.0"), "application/json");
    // A stored date 200 days ahead still lets a check run at start, which then stores the current
    // time.
    m_settings.setValue(Updater::lastCheckDateKey, m_now.addDays(200));
    const auto updater = makeUpdater(m_server.url("/feed.json"));
    updater->start();
    QSignalSpy finished(updater.get(), &Updater::checkFinished);
    ASSERT_TRUE(finished.wait(test::expectedWaitMs));
    EXPECT_EQ(updater->lastUpdateCheckDate(), m_now);
}

TEST_F(UpdaterTest, SendsNothingAboutTheUser)
{
    m_server.setRoute("/feed.json",
                      {.headers = {{"Set-Cookie", "visitor=42; Path=/"}}, .body = feed("1.0")});
    const auto updater = makeUpdater(m_server.url("/feed.json"));
    m_settings.setValue(Updater::automaticChecksKey, false);
    updater->start();
    check(*updater);
    check(*updater);

    ASSERT_EQ(m_server.requests().size(), 2);
    for (const LocalHttpServer::Request &request : m_server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/feed.json");
        EXPECT_EQ(request.header("Cookie"), QByteArray());
        // Fixed header values, so requests carry no locale or system details.
        EXPECT_EQ(request.header("Accept-Language"), "*");
        EXPECT_EQ(request.header("User-Agent"), "Kestova");
    }
}

TEST_F(UpdaterTest, ACancelledCheckReportsNothing)
{
    m_server.setRoute("/feed.json", {.neverAnswer = true});
    const auto updater = makeUpdater(m_server.url("/feed.json"), "1.2.9", 300ms);
    m_settings.setValue(Updater::automaticChecksKey, false);
    updater->start();
    QSignalSpy finished(updater.get(), &Updater::checkFinished);
    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Cancelling frees the updater at once, without waiting for the server.
    updater->cancelCheck();
    EXPECT_TRUE(updater->canCheckForUpdates());
    // 400 ms outlasts the 300 ms time-out, so a late failure report from the cancelled check would
    // show up here.
    QTest::qWait(400);
    EXPECT_TRUE(finished.isEmpty());
}

// The privacy statement names the feed's server as the only one asked.
TEST_F(UpdaterTest, FollowsRedirectsOnlyOnTheFeedsOwnServer)
{
    LocalHttpServer otherServer;
    otherServer.setRoute("/feed.json", feed("2.0"), "application/json");
    m_server.setRoute("/moved.json", feed("2.0"), "application/json");
    struct Case
    {
        const char *name;
        QUrl target;
        Outcome outcome;
    };
    const Case cases[] = {
        {"same server", m_server.url("/moved.json"), Outcome::updateAvailable},
        {"another server", otherServer.url("/feed.json"), Outcome::failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.setRoute("/feed.json",
                          {.status = 302, .headers = {{"Location", c.target.toEncoded()}}});
        const auto updater = makeUpdater(m_server.url("/feed.json"));
        m_settings.setValue(Updater::automaticChecksKey, false);
        updater->start();
        EXPECT_EQ(check(*updater).outcome, c.outcome);
    }
    // The other server saw no request at all, so the redirect was refused before any request
    // reached it.
    EXPECT_TRUE(otherServer.requests().isEmpty());
}
