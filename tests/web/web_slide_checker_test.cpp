/*
 * Tests the web slide checker and the free functions behind its verdicts. redirectVerdict,
 * looksLikeLoginPath and httpStatusText are checked against tables of cases. The checker tests
 * each build slides with webSlide, call run, wait with KESTOVA_WAIT_EQ for isRunning to turn
 * false, and compare the entries' outcomes in deck order. Many also compare the local server's
 * request log, read through requestsFor or pagePaths. The fixture's base class moves the data and
 * cache folders into a temporary one before the fixture's profile store is built, so the store's
 * profiles stay inside that folder.
 */
#include "web/web_profile_store.h"
#include "web/web_slide_checker.h"

#include "web_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kestova;
using namespace std::chrono_literals;
using Outcome = WebCheckOutcome;

namespace {

// Builds a QUrl from ASCII test text, without the parsing of a plain string that QUrl's own
// constructor would choose.
QUrl url(const char *text)
{
    return QUrl(QString::fromLatin1(text));
}

// A slide of the web layout whose address, profile and title are set as given; an empty address or
// profile stays std::nullopt rather than becoming an empty value.
Slide webSlide(const std::optional<QUrl> &address, const std::optional<QUuid> &profile = {},
               const QString &title = {})
{
    Slide slide = newSlide(SlideLayout::web);
    slide.url = address;
    slide.browserProfileId = profile;
    slide.title = title;
    return slide;
}

// The outcomes of the checker's entries in their list order, where std::nullopt marks a page whose
// verdict has not come yet.
QList<std::optional<Outcome>> outcomes(const WebSlideChecker &checker)
{
    QList<std::optional<Outcome>> result;
    for (const WebSlideChecker::Entry &entry : checker.entries())
        result.append(entry.outcome);
    return result;
}

class WebSlideCheckerTest : public test::WebProfileTest
{
protected:
    // Each route stands for one case the checker must tell apart; the pages sent with status 200
    // are small HTML bodies so that only the status, headers or redirect decide the verdict.
    WebSlideCheckerTest()
    {
        const QByteArray html = "text/html";
        m_server.setRoute("/ok", "<html><body>ok</body></html>", html);
        m_server.setRoute("/x", "<html><body>x</body></html>", html);
        m_server.setRoute("/login", "<html><body>sign in</body></html>", html);
        // Same server and port but named "localhost", while page() names it by address, so the
        // redirect changes only the host and must still count as a redirect.
        m_server.setRoute("/to-localhost", redirect("http://localhost:" +
                                                    QByteArray::number(m_server.port()) + "/x"));
        m_server.setRoute("/app", redirect("/login?x=1"));
        m_server.setRoute("/missing", errorPage(404));
        m_server.setRoute("/broken", errorPage(500));
        m_server.setRoute("/framed",
                          "<html><body><iframe src='/missing'></iframe><img src='/gone.png'>"
                          "</body></html>",
                          html);
        // A 64 KiB body marked as an attachment, so the engine treats it as a download rather than
        // a page.
        m_server.setRoute(
            "/report", {.status = 200,
                        .headers = {{"Content-Type", "application/octet-stream"},
                                    {"Content-Disposition", "attachment; filename=\"report.bin\""}},
                        .body = QByteArray(64 * 1024, 'x')});
        // Each hanging page has a path of its own, so the request log shows which pages were asked
        // for and in what order.
        for (const char *path : {"/hang", "/hang1", "/hang2", "/hang3", "/hang4", "/hang5"})
            m_server.setRoute(path, test::LocalHttpServer::Response{.neverAnswer = true});
        // Statuses that carry no body, each at a path named by its number, such as "/204".
        for (const int status : {204, 205, 304})
            m_server.setRoute("/" + QByteArray::number(status),
                              test::LocalHttpServer::Response{.status = status});
        m_server.setRoute("/to-204", redirect("/204"));
        m_server.setRoute("/to-qrc", redirect("qrc:/kestova.svg"));
        // Sends the headers and then nothing more, so the load starts but never ends.
        m_server.setRoute("/stall", {.headers = {{"Content-Type", "text/html"}},
                                     .body = "<html><body>never sent</body></html>",
                                     .stallAfterHeaders = true});
    }

    // A 302 with an empty body; the location may be relative, absolute or of another scheme.
    static test::LocalHttpServer::Response redirect(const QByteArray &location)
    {
        return {.status = 302, .headers = {{"Location", location}}, .body = {}};
    }

    // An error status with a real HTML body, so the verdict must come from the status and not from
    // an empty page.
    static test::LocalHttpServer::Response errorPage(int status)
    {
        return {.status = status,
                .headers = {{"Content-Type", "text/html"}},
                .body = "<html><body>The server's own page</body></html>"};
    }

    QUrl page(const char *path) const { return m_server.url(QString::fromLatin1(path)); }

    // Counts exact targets, so "/login?x=1" is not counted as "/login"; favicon requests are left
    // out by pagePaths.
    qsizetype requestsFor(const char *path) const
    {
        return test::pagePaths(m_server).count(QByteArray(path));
    }

    // Declared before the store, so the store is destroyed first and its pages go while the server
    // still answers.
    test::LocalHttpServer m_server;
    WebProfileStore m_store;
};

} // namespace

// A verdict is given only when the final address has another host, or a sign-in path that the
// requested address did not have; the text is host and path only.
TEST(RedirectVerdictTest, ComparesHostsAndSignInPaths)
{
    struct Case
    {
        const char *requested;
        std::optional<QUrl> final;
        std::optional<QString> verdict;
    };
    const Case cases[] = {
        {"https://h.test/app", std::nullopt, std::nullopt},
        {"https://h.test/app", url("https://h.test/app"), std::nullopt},
        // Case and one leading "www." are ignored.
        {"https://h.test/app", url("https://WWW.H.TEST/app"), std::nullopt},
        {"https://www.h.test/app", url("https://h.test/other"), std::nullopt},
        {"https://h.test/app", url("https://www.www.h.test/app"),
         QStringLiteral("Redirected to www.www.h.test/app")},
        // Query and fragment are dropped from the text.
        {"https://h.test/app", url("https://h.test/login?next=/app#top"),
         QStringLiteral("Redirected to h.test/login")},
        // Already a sign-in page when asked for.
        {"https://h.test/login", url("https://h.test/login"), std::nullopt},
        {"https://h.test/app", url("https://g.test/sso/start"),
         QStringLiteral("Redirected to g.test/sso/start")},
        {"https://h.test/books", url("https://h.test/authors"),
         QStringLiteral("Redirected to h.test/authors")},
        {"https://h.test/app", url("about:blank"), QStringLiteral("Redirected to blank")},
        // Without its two slashes the address still names the host the
        // engine loads.
        {"http:alice:SECRETPW@H.test:8080/app", url("http://h.test:8080/app"), std::nullopt},
        {"HTTPS:///www.h.test/app", url("https://h.test/app"), std::nullopt},
        {"http:/h.test/app", url("http://g.test/app"), QStringLiteral("Redirected to g.test/app")},
    };
    // The two traces name the failing case in the test output.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requested);
        SCOPED_TRACE(c.final ? c.final->toString().toStdString() : "none");
        EXPECT_EQ(redirectVerdict(url(c.requested), c.final), c.verdict);
    }
}

// The words are matched as parts of the path, which is why "/authors" counts; the query and the
// host are never looked at.
TEST(LooksLikeLoginPathTest, FindsSignInWordsAnywhereInThePath)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://h.test/login", true},
        {"https://h.test/LogIn/", true},
        {"https://h.test/account/signin", true},
        {"https://h.test/sign-in", true},
        {"https://h.test/sso/start", true},
        {"https://h.test/authors", true},
        {"https://h.test/oauth/callback", true},
        {"https://h.test/books", false},
        {"https://h.test/books?next=/login", false},
        {"https://login.h.test/books", false},
        {"https://h.test/", false},
    };
    for (const auto &[address, expected] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(looksLikeLoginPath(url(address)), expected);
    }
}

// A status without a standard phrase falls back to its class, so 499 reads "client error" and 599
// "server error".
TEST(HttpStatusTextTest, UsesStandardPhrasesElseTheClass)
{
    EXPECT_EQ(httpStatusText(404), QStringLiteral("HTTP 404 — Not Found"));
    EXPECT_EQ(httpStatusText(500), QStringLiteral("HTTP 500 — Internal Server Error"));
    EXPECT_EQ(httpStatusText(429), QStringLiteral("HTTP 429 — Too Many Requests"));
    EXPECT_EQ(httpStatusText(499), QStringLiteral("HTTP 499 — client error"));
    EXPECT_EQ(httpStatusText(599), QStringLiteral("HTTP 599 — server error"));
}

// Every case is one slide of a single run, so each verdict also has to land on its own row.
TEST_F(WebSlideCheckerTest, GivesEachPageItsVerdict)
{
    struct Case
    {
        const char *path;
        Outcome outcome;
    };
    // The expected texts are the ones the slide shows to the user, so they are compared in full.
    const Case cases[] = {
        {"/ok", Outcome::ok()},
        {"/to-localhost", Outcome::redirected(QStringLiteral("Redirected to localhost/x"))},
        {"/app", Outcome::redirected(QStringLiteral("Redirected to 127.0.0.1/login"))},
        {"/missing", Outcome::failed(QStringLiteral("HTTP 404 — Not Found"))},
        {"/broken", Outcome::failed(QStringLiteral("HTTP 500 — Internal Server Error"))},
        // Errors of a frame or an image inside the page leave it alone.
        {"/framed", Outcome::ok()},
        // In the words the slide itself shows.
        {"/report",
         Outcome::failed(QStringLiteral("The server sent a file to download, not a page."))},
        {"/204", Outcome::failed(QStringLiteral("The server sent no page."))},
        {"/205", Outcome::failed(QStringLiteral("The server sent no page."))},
        {"/304", Outcome::failed(QStringLiteral("The server sent no page."))},
        {"/to-204", Outcome::failed(QStringLiteral("The server sent no page."))},
        {"/to-qrc", Outcome::failed(QStringLiteral(
                        "The server sent the page to an address a slide may not show."))},
    };
    QList<Slide> slides;
    QList<std::optional<Outcome>> expected;
    for (const Case &c : cases) {
        slides.append(webSlide(page(c.path)));
        expected.append(c.outcome);
    }
    // A page of the deck's package whose file was not there keeps the
    // address its deck writes, which the engine would read below the root
    // folder: it is never loaded.
    slides.append(webSlide(url("file:etc/hostname")));
    expected.append(
        Outcome::failed(QStringLiteral("The page isn’t a file in the deck’s package.")));

    // The checker opens its pages through the fixture's store, whose folders lie in the temporary
    // home.
    WebSlideChecker checker(m_store);
    // Each page costs a renderer of its own: slow on a busy machine.
    checker.setWatchdog(60s);
    checker.run(slides);
    // run starts the checks and returns at once, so the checker is already running when the first
    // wait begins.
    EXPECT_TRUE(checker.isRunning());
    // Waits up to 180 s, three times the watchdog, for the whole run to end.
    KESTOVA_WAIT_EQ(checker.isRunning(), false, 180'000);
    EXPECT_EQ(outcomes(checker), expected);
    // The frame's missing page was asked for: the probe saw it fail.
    EXPECT_EQ(requestsFor("/missing"), 2);
}

// A server that never answers, or stops after its headers, times out; an
// address the engine never sends to a server is not said to.
TEST_F(WebSlideCheckerTest, GivesUpOnAPageAfterTheWatchdog)
{
    // Each of the three slides fails in a different way, and each must still get a verdict.
    WebSlideChecker checker(m_store);
    // Long enough for the engine to start three loads on a busy machine.
    checker.setWatchdog(10s);
    // The third address has a path of 2 MiB, which the engine never sends to the server, so the
    // checker has to tell that case apart from a time-out.
    checker.run({webSlide(page("/hang")), webSlide(page("/stall")),
                 webSlide(m_server.url(u'/' + QString(2 * 1024 * 1024, u'a')))});
    KESTOVA_WAIT_EQ(checker.isRunning(), false, 60'000);
    EXPECT_EQ(outcomes(checker),
              (QList<std::optional<Outcome>>{
                  Outcome::failed(QStringLiteral("Timed out after 10 s")),
                  Outcome::failed(QStringLiteral("Timed out after 10 s")),
                  Outcome::failed(QStringLiteral(
                      "The page was never requested: its address can’t be loaded."))}));
}

// Only web slides are listed, each with its position in the whole deck, so the first row has index
// 1 because a regular slide comes before it.
TEST_F(WebSlideCheckerTest, ListsWebSlidesByDeckPosition)
{
    Slide regular = newSlide();
    Slide withoutAddress = webSlide(std::nullopt, std::nullopt, QStringLiteral("Dashboard"));
    Slide withAddress = webSlide(page("/ok"));
    WebSlideChecker checker(m_store);
    checker.setWatchdog(60s);
    checker.run({regular, withoutAddress, withAddress});

    // Read right after run: the slide without an address already has its verdict, while the page
    // with one has none until its check ends.
    ASSERT_EQ(checker.entries().size(), 2);
    const WebSlideChecker::Entry &first = checker.entries().at(0);
    EXPECT_EQ(first.id, withoutAddress.id);
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(first.title, QStringLiteral("Dashboard"));
    EXPECT_EQ(first.url, std::nullopt);
    EXPECT_EQ(first.outcome, Outcome::failed(QStringLiteral("No URL set")));
    EXPECT_EQ(checker.entries().at(1).index, 2);
    EXPECT_EQ(checker.entries().at(1).url, page("/ok"));
    EXPECT_EQ(checker.entries().at(1).outcome, std::nullopt);
    KESTOVA_WAIT_EQ(checker.isRunning(), false, 120'000);
    EXPECT_EQ(checker.entries().at(1).outcome, Outcome::ok());
}

// In each of these decks no slide can be probed: the deck is empty, has no web slides, or its web
// slides have no address.
TEST_F(WebSlideCheckerTest, NeverRunsWithoutPagesToProbe)
{
    const QList<QList<Slide>> decks = {
        {},
        {newSlide(), newSlide(SlideLayout::image)},
        {webSlide(std::nullopt), newSlide(), webSlide(std::nullopt)},
    };
    for (const QList<Slide> &slides : decks) {
        WebSlideChecker checker(m_store);
        QSignalSpy running(&checker, &WebSlideChecker::isRunningChanged);
        QSignalSpy listed(&checker, &WebSlideChecker::entriesChanged);
        checker.run(slides);
        EXPECT_FALSE(checker.isRunning());
        // The list is still published once, but the checker never says that it started or stopped
        // running.
        EXPECT_EQ(running.count(), 0);
        EXPECT_EQ(listed.count(), 1);
        for (const WebSlideChecker::Entry &entry : checker.entries())
            EXPECT_EQ(entry.outcome, Outcome::failed(QStringLiteral("No URL set")));
    }
}

// Slides that share both an address and a profile share one check, so /ok is requested once for
// the default profile and once for the other, 2 in all.
TEST_F(WebSlideCheckerTest, ProbesEachPageOfAProfileOnce)
{
    const QUuid profile = QUuid::createUuid();
    WebSlideChecker checker(m_store);
    checker.setWatchdog(60s);
    QList<qsizetype> changedRows;
    // Records the order in which rows get their verdicts.
    QObject::connect(&checker, &WebSlideChecker::entryChanged,
                     [&](qsizetype row) { changedRows.append(row); });
    checker.run({webSlide(page("/ok")), webSlide(page("/x")), webSlide(page("/ok")),
                 webSlide(page("/ok"), profile), webSlide(page("/x"), profile)});
    KESTOVA_WAIT_EQ(checker.isRunning(), false, 180'000);

    EXPECT_EQ(outcomes(checker), QList<std::optional<Outcome>>(5, Outcome::ok()));
    EXPECT_EQ(requestsFor("/ok"), 2);
    EXPECT_EQ(requestsFor("/x"), 2);
    // Both rows of the shared page change with its one verdict.
    const qsizetype first = changedRows.indexOf(0);
    ASSERT_GE(first, 0);
    ASSERT_LT(first + 1, changedRows.size());
    EXPECT_EQ(changedRows.at(first + 1), 2);
}

// Five pages that never answer; only the watchdog ends their checks, so the request log shows how
// many checks were started at a time.
TEST_F(WebSlideCheckerTest, KeepsAtMostThreeProbesInFlight)
{
    WebSlideChecker checker(m_store);
    // Long enough for three requests to arrive on a busy machine.
    checker.setWatchdog(10s);
    QList<qsizetype> requestsAtVerdict;
    // Counts the requests the server had seen at the moment of each verdict.
    QObject::connect(&checker, &WebSlideChecker::entryChanged, [&](qsizetype) {
        requestsAtVerdict.append(test::pagePaths(m_server).size());
    });
    checker.run({webSlide(page("/hang1")), webSlide(page("/hang2")), webSlide(page("/hang3")),
                 webSlide(page("/hang4")), webSlide(page("/hang5"))});

    // The first three pages are requested without waiting for any verdict.
    KESTOVA_WAIT_EQ(test::pagePaths(m_server).size(), 3, test::expectedWaitMs);
    KESTOVA_WAIT_EQ(checker.isRunning(), false, 60'000);
    ASSERT_EQ(requestsAtVerdict.size(), 5);
    // Only a verdict makes room for the next page.
    EXPECT_EQ(requestsAtVerdict.first(), 3);
    EXPECT_EQ(test::pagePaths(m_server).size(), 5);
    // The pages held back are started later, in deck order.
    EXPECT_EQ(test::pagePaths(m_server).mid(3),
              (QByteArrayList{QByteArrayLiteral("/hang4"), QByteArrayLiteral("/hang5")}));
}

// Cancels while three checks hang, then waits past their watchdog to show that none of them
// reports or starts another page afterwards.
TEST_F(WebSlideCheckerTest, CancelStopsAtOnceAndForGood)
{
    WebSlideChecker checker(m_store);
    checker.setWatchdog(10s);
    QElapsedTimer sinceStart;
    sinceStart.start();
    checker.run({webSlide(page("/hang1")), webSlide(page("/hang2")), webSlide(page("/hang3")),
                 webSlide(page("/hang4"))});
    KESTOVA_WAIT_EQ(test::pagePaths(m_server).size(), 3, test::expectedWaitMs);

    // The spies are made only after the run has started, so they count what cancel and anything
    // after it emit.
    QSignalSpy running(&checker, &WebSlideChecker::isRunningChanged);
    QSignalSpy changed(&checker, &WebSlideChecker::entryChanged);
    checker.cancel();
    EXPECT_FALSE(checker.isRunning());
    EXPECT_EQ(running.count(), 1);
    // Past the watchdog of the cancelled probes.
    QTest::qWait(std::max<qint64>(11'000 - sinceStart.elapsed(), 1000));
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(test::pagePaths(m_server).size(), 3);
    EXPECT_EQ(outcomes(checker), QList<std::optional<Outcome>>(4, std::nullopt));
    // A second cancel emits nothing more.
    checker.cancel();
    EXPECT_EQ(running.count(), 1);
}

// Starts a second run while the first one's page still hangs; the second run must take over the
// rows and the first must never report into them.
TEST_F(WebSlideCheckerTest, NewRunReplacesTheOneInFlight)
{
    const QList<Slide> slides = {webSlide(page("/hang")), webSlide(std::nullopt)};
    WebSlideChecker checker(m_store);
    checker.setWatchdog(10s);
    checker.run(slides);
    KESTOVA_WAIT_EQ(test::pagePaths(m_server).size(), 1, test::expectedWaitMs);

    QSignalSpy changed(&checker, &WebSlideChecker::entryChanged);
    QSignalSpy listed(&checker, &WebSlideChecker::entriesChanged);
    checker.run(slides);
    // The new run publishes its list once; the row without an address gets its verdict at once,
    // while the hanging page starts over with none.
    EXPECT_EQ(listed.count(), 1);
    EXPECT_TRUE(checker.isRunning());
    EXPECT_EQ(outcomes(checker), (QList<std::optional<Outcome>>{
                                     std::nullopt, Outcome::failed(QStringLiteral("No URL set"))}));
    KESTOVA_WAIT_EQ(checker.isRunning(), false, 60'000);
    // The first run's watchdog would have reported before the second one's.
    QTest::qWait(1000);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(checker.entries().at(0).outcome,
              Outcome::failed(QStringLiteral("Timed out after 10 s")));
}

// No watchdog is set, so only destroying the checker can end this page's check.
TEST_F(WebSlideCheckerTest, ReleasingTheCheckerMidRunStopsItsPages)
{
    auto checker = std::make_unique<WebSlideChecker>(m_store);
    checker->run({webSlide(page("/hang"))});
    KESTOVA_WAIT_EQ(test::pagePaths(m_server).size(), 1, test::expectedWaitMs);
    // Destroys the checker while its page is still waiting for the server.
    checker.reset();
    // The profile's pages go with the checker.
    KESTOVA_WAIT_EQ(m_store.livePageCount(std::nullopt), 0, test::expectedWaitMs);
}

// A page of a deck's package is checked as the slide shows it, from its
// package's site: it passes where it is, and fails where its file is gone.
TEST_F(WebSlideCheckerTest, ChecksAPageOfTheDecksPackage)
{
    QTemporaryDir folder;
    for (const char *path : {"Talk.kestova/deck.json", "Talk.kestova/page/index.html"}) {
        const QString file = folder.filePath(QString::fromLatin1(path));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<html><body>page</body></html>");
    }
    // The page folder's path, with its trailing slash, to which the two file names are appended.
    const QString page = folder.filePath(QStringLiteral("Talk.kestova/page/"));
    WebSlideChecker checker(m_store);
    checker.setWatchdog(60s);
    checker.run({webSlide(QUrl::fromLocalFile(page + QStringLiteral("index.html"))),
                 webSlide(QUrl::fromLocalFile(page + QStringLiteral("gone.html")))});
    KESTOVA_WAIT_EQ(checker.isRunning(), false, 120'000);
    const QList<std::optional<Outcome>> seen = outcomes(checker);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.at(0), Outcome::ok());
    ASSERT_TRUE(seen.at(1).has_value());
    // Only the kind is checked for the missing file, not its text.
    EXPECT_EQ(seen.at(1)->kind, Outcome::Kind::failed);
}
