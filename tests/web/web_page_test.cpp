#include "web/web_page.h"
#include "web/web_profile_store.h"

#include "web_test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

using namespace kestova;
using State = WebLoadStatus::State;

namespace {

class WebPageTest : public test::WebProfileTest
{
protected:
    WebPageTest()
    {
        m_server.setRoute("/hang", test::LocalHttpServer::Response{.neverAnswer = true});
        m_server.setRoute("/ok", "<html><body>ok</body></html>", "text/html");
        m_server.setRoute("/missing",
                          test::LocalHttpServer::Response{
                              .status = 404,
                              .headers = {{"Content-Type", "text/html"}},
                              .body = "<html><body>The server's own page</body></html>"});
        m_server.setRoute("/hanging-image", "<html><body>shown<img src='/hang'></body></html>",
                          "text/html");
        m_server.setRoute("/signed", test::LocalHttpServer::signInRequired(
                                         test::LocalHttpServer::AuthScheme::basic, "alice",
                                         "SECRETPW", {.body = "IN"}));
        m_server.setRoute("/framing",
                          "<html><body><iframe src='/signed' onload=\"document.title = "
                          "'framed'\"></iframe></body></html>",
                          "text/html");
    }

    test::LocalHttpServer m_server;
    WebProfileStore m_store;
};

// A page whose markers (see WebPage::postMarker) wait while it holds them:
// what the engine posts meanwhile comes first, as it does when the engine
// tells a change it made just after the page was given a load within the
// report of one it made just before.
class MarkerHoldingPage : public WebPage
{
public:
    using WebPage::WebPage;

    void holdMarkers() { m_holding = true; }
    void releaseMarkers()
    {
        m_holding = false;
        for (std::function<void()> &marker : std::exchange(m_held, {}))
            WebPage::postMarker(std::move(marker));
    }

protected:
    void postMarker(std::function<void()> marker) override
    {
        if (m_holding)
            m_held.push_back(std::move(marker));
        else
            WebPage::postMarker(std::move(marker));
    }

private:
    bool m_holding = false;
    std::vector<std::function<void()>> m_held;
};

} // namespace

TEST_F(WebPageTest, RecordsTheOutcomeOfItsLoad)
{
    struct Case
    {
        const char *path;
        std::chrono::milliseconds timeout;
        WebLoadStatus outcome;
    };
    using namespace std::chrono_literals;
    const Case cases[] = {
        {"/ok", WebPage::defaultLoadTimeout, {State::loaded, {}}},
        // The server's own error page shows; the engine's text for it is
        // never taken.
        {"/missing", WebPage::defaultLoadTimeout, {State::loaded, {}}},
        {"/hang", 400ms, {State::failed, QStringLiteral("The request timed out.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<WebPage> page(m_store.createPage(std::nullopt, nullptr));
        page->setLoadTimeout(c.timeout);
        QList<WebLoadStatus> seen;
        QObject::connect(page.get(), &WebPage::loadStatusChanged,
                         [&seen](const WebLoadStatus &status) { seen.append(status); });
        page->load(m_server.url(QString::fromLatin1(c.path)));
        KESTOVA_WAIT_EQ(seen.size(), 2, test::expectedWaitMs);
        EXPECT_EQ(seen.first().state, State::loading);
        EXPECT_EQ(seen.last(), c.outcome);
        EXPECT_EQ(page->loadStatus(), c.outcome);
    }
}

// Only a server that has not begun to answer times out: a shown page whose
// image hangs is shown loaded when its time is up, and a hanging load
// replaced by another one is no failure.
TEST_F(WebPageTest, TimeOutSparesShownPagesAndReplacedLoads)
{
    using namespace std::chrono_literals;
    std::unique_ptr<WebPage> shown(m_store.createPage(std::nullopt, nullptr));
    shown->load(m_server.url(QStringLiteral("/hanging-image")));
    KESTOVA_WAIT_EQ(
        test::runScript(*shown, QStringLiteral("document.body ? document.body.innerText : ''"))
            .toString(),
        QStringLiteral("shown"), test::expectedWaitMs);
    // The time-out runs out now that the page shows, together with that of a
    // page whose server never answers: the second fails, the first shows as
    // loaded once it has been asked whether any of its document arrived.
    std::unique_ptr<WebPage> unanswered(m_store.createPage(std::nullopt, nullptr));
    unanswered->load(m_server.url(QStringLiteral("/hang")));
    KESTOVA_WAIT_EQ(unanswered->loadStatus().state, State::loading, test::expectedWaitMs);
    ASSERT_EQ(shown->loadStatus().state, State::loading);
    shown->setLoadTimeout(0ms);
    unanswered->setLoadTimeout(0ms);
    KESTOVA_WAIT_EQ(unanswered->loadStatus().state, State::failed, test::expectedWaitMs);
    KESTOVA_WAIT_EQ(shown->loadStatus().state, State::loaded, test::expectedWaitMs);

    std::unique_ptr<WebPage> replaced(m_store.createPage(std::nullopt, nullptr));
    QList<WebLoadStatus> seen;
    QObject::connect(replaced.get(), &WebPage::loadStatusChanged,
                     [&seen](const WebLoadStatus &status) { seen.append(status); });
    replaced->load(m_server.url(QStringLiteral("/hang")));
    KESTOVA_WAIT_EQ(replaced->loadStatus().state, State::loading, test::expectedWaitMs);
    replaced->load(m_server.url(QStringLiteral("/ok")));
    KESTOVA_WAIT_EQ(replaced->loadStatus().state, State::loaded, test::expectedWaitMs);
    QTest::qWait(200);
    for (const WebLoadStatus &status : seen)
        EXPECT_NE(status.state, State::failed) << status.message.toStdString();
}

// Every load the page starts by itself ends in a state that shows: one the
// engine gives up before its document arrives (an answer with no content, a
// stop by the page) leaves the page shown as it was, and one stopped once its
// document shows, with an image still on its way, shows loaded.
TEST_F(WebPageTest, ALoadStoppedBeforeOrAfterItsDocumentArrivesEnds)
{
    m_server.setRoute("/empty", test::LocalHttpServer::Response{.status = 204});
    const struct
    {
        const char *name;
        const char *script;
        // Where the page's load has got to when it is stopped, if it is.
        const char *awaited;
        const char *shows;
    } cases[] = {
        {"an answer with no content", "location.href = '/empty'", nullptr, "ok"},
        {"stopped before its document arrives", "location.href = '/hang'", "/hang", "ok"},
        {"stopped once its document shows", "location.href = '/hanging-image'", "/hang", "shown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WebPage> page(m_store.createPage(std::nullopt, nullptr));
        ASSERT_TRUE(test::load(*page, m_server.url(QStringLiteral("/ok"))));
        m_server.forgetRequests();
        QList<WebLoadStatus> seen;
        QObject::connect(page.get(), &WebPage::loadStatusChanged,
                         [&seen](const WebLoadStatus &status) { seen.append(status); });
        test::runScript(*page, QString::fromLatin1(c.script));
        KESTOVA_WAIT_TRUE(!seen.isEmpty(), test::expectedWaitMs);
        EXPECT_EQ(seen.first().state, State::loading);
        if (c.awaited) {
            KESTOVA_WAIT_EQ(m_server.lastRequestTo(c.awaited).target, QByteArray(c.awaited),
                            test::expectedWaitMs);
            if (std::string_view(c.shows) == "shown") {
                KESTOVA_WAIT_EQ(
                    test::runScript(*page, QStringLiteral("document.body.innerText")).toString(),
                    QStringLiteral("shown"), test::expectedWaitMs);
            }
            test::runScript(*page, QStringLiteral("window.stop()"));
        }
        KESTOVA_WAIT_EQ(page->loadStatus(), (WebLoadStatus{State::loaded, {}}),
                        test::expectedWaitMs);
        EXPECT_EQ(test::runScript(*page, QStringLiteral("document.body.innerText")).toString(),
                  QString::fromLatin1(c.shows));
    }
}

// A server asking for a sign-in nobody gave shows its own page for it: the
// page, a frame and a script's request each ask once, without credentials,
// and get the server's answer; nothing waits for a sign-in.
TEST_F(WebPageTest, ASignInNobodyGaveLeavesTheServersOwnAnswer)
{
    std::unique_ptr<WebPage> page(m_store.createPage(std::nullopt, nullptr));
    ASSERT_TRUE(test::load(*page, m_server.url(QStringLiteral("/signed"))));
    EXPECT_EQ(test::runScript(*page, QStringLiteral("document.body.innerText")),
              QVariant(QStringLiteral("SIGN IN")));
    ASSERT_TRUE(test::load(*page, m_server.url(QStringLiteral("/framing"))));
    KESTOVA_WAIT_EQ(page->title(), QStringLiteral("framed"), test::expectedWaitMs);
    EXPECT_EQ(test::runScript(*page, QStringLiteral("const r = new XMLHttpRequest();"
                                                    "r.open('GET', '/signed', false); r.send();"
                                                    "r.status")),
              QVariant(401));
    QStringList asked;
    for (const test::LocalHttpServer::Request &request : m_server.requests()) {
        if (request.target == "/signed")
            asked.append(QString::fromLatin1(request.header("Authorization")));
    }
    EXPECT_EQ(asked, QStringList(3, QString()));
}

// A deck's own page is a local file: it loads, but cannot read the user's
// other files, not even one beside it.
TEST_F(WebPageTest, ALocalPageLoadsButReadsNoOtherFile)
{
    QTemporaryDir folder;
    QFile secret(folder.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    QFile page(folder.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>local<script>"
               "fetch('secret.txt').then(r => r.text())"
               ".then(t => document.title = 'read ' + t, () => document.title = 'refused');"
               "</script></body></html>");
    page.close();

    std::unique_ptr<WebPage> web(m_store.createPage(std::nullopt, nullptr));
    web->load(QUrl::fromLocalFile(page.fileName()));
    KESTOVA_WAIT_EQ(web->loadStatus().state, State::loaded, test::expectedWaitMs);
    KESTOVA_WAIT_EQ(web->title(), QStringLiteral("refused"), test::expectedWaitMs);
}

// A server that sends a file to download ends the load of that page alone:
// the other pages of its profile, one shown and one still loading, go on as
// they were and show no notice.
TEST_F(WebPageTest, ADownloadEndsTheLoadOfItsOwnPageOnly)
{
    m_server.setRoute(
        "/file", test::LocalHttpServer::Response{
                     .status = 200,
                     .headers = {{"Content-Type", "application/octet-stream"},
                                 {"Content-Disposition", "attachment; filename=\"report.bin\""}},
                     .body = QByteArray(64 * 1024, 'x')});
    std::unique_ptr<WebPage> shown(m_store.createPage(std::nullopt, nullptr));
    ASSERT_TRUE(test::load(*shown, m_server.url(QStringLiteral("/ok"))));
    std::unique_ptr<WebPage> loading(m_store.createPage(std::nullopt, nullptr));
    loading->load(m_server.url(QStringLiteral("/hang")));
    KESTOVA_WAIT_EQ(loading->loadStatus().state, State::loading, test::expectedWaitMs);

    std::unique_ptr<WebPage> downloading(m_store.createPage(std::nullopt, nullptr));
    downloading->loadSlideAddress(m_server.url(QStringLiteral("/file")));
    KESTOVA_WAIT_EQ(downloading->loadStatus().state, State::failed, test::expectedWaitMs);
    EXPECT_EQ(downloading->loadStatus().message,
              QStringLiteral("The server sent a file to download, not a page."));
    for (const auto &[page, state] :
         {std::pair{shown.get(), State::loaded}, std::pair{loading.get(), State::loading}}) {
        EXPECT_EQ(page->loadStatus().state, state);
        EXPECT_EQ(page->loadStatus().message.toStdString(), "");
    }
}

// A page nobody replaces, given a slide's address while the document it
// shows still loads (an image of it never comes), waits for the engine to
// end that load, then ends as the address's own load ends: an answer
// without a page fails with its words, not with the document before shown.
TEST_F(WebPageTest, AnAddressGivenWhileTheDocumentStillLoadsEndsAsItsOwn)
{
    m_server.setRoute("/empty", test::LocalHttpServer::Response{.status = 204});
    const struct
    {
        const char *path;
        WebLoadStatus end;
        const char *shows;
    } cases[] = {
        {"/empty", {State::failed, QStringLiteral("The server sent no page.")}, nullptr},
        {"/ok", {State::loaded, {}}, "ok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<WebPage> page(m_store.createPage(std::nullopt, nullptr));
        page->loadSlideAddress(m_server.url(QStringLiteral("/hanging-image")));
        KESTOVA_WAIT_EQ(
            test::runScript(*page, QStringLiteral("document.body ? document.body.innerText : ''"))
                .toString(),
            QStringLiteral("shown"), test::expectedWaitMs);
        ASSERT_EQ(page->loadStatus().state, State::loading);
        page->loadSlideAddress(m_server.url(QString::fromLatin1(c.path)));
        KESTOVA_WAIT_TRUE(page->loadStatus().state != State::loading, test::expectedWaitMs);
        EXPECT_EQ(page->loadStatus(), c.end);
        if (c.shows) {
            EXPECT_EQ(test::runScript(*page, QStringLiteral("document.body.innerText")).toString(),
                      QString::fromLatin1(c.shows));
        }
    }
}

// An address within the page shown whose new address the engine tells before
// the page hears that it was given it (the engine tells the address the page
// has when it tells it, which may be that of a change made a moment after an
// earlier one it had yet to tell) ends at once all the same, on the document
// shown, from the page's own address and from another place within it.
TEST_F(WebPageTest, AnAddressWithinThePageToldAheadOfItsLoadEndsAtOnce)
{
    for (const QString &from : {QString(), QStringLiteral("top")}) {
        SCOPED_TRACE(from.toStdString());
        MarkerHoldingPage page(m_store.profile(std::nullopt));
        QUrl url = m_server.url(QStringLiteral("/ok"));
        if (!from.isEmpty())
            url.setFragment(from);
        page.loadSlideAddress(url);
        KESTOVA_WAIT_EQ(page.loadStatus(), (WebLoadStatus{State::loaded, {}}),
                        test::expectedWaitMs);
        test::runScript(page, QStringLiteral("window.presenterWasHere = 'yes'"));
        page.setLoadTimeout(std::chrono::hours(1));
        QUrl part = url;
        part.setFragment(QStringLiteral("part"));
        page.holdMarkers();
        page.loadSlideAddress(part);
        KESTOVA_WAIT_EQ(page.url(), part, test::expectedWaitMs);
        page.releaseMarkers();
        KESTOVA_WAIT_EQ(page.loadStatus(), (WebLoadStatus{State::loaded, {}}),
                        test::expectedWaitMs);
        EXPECT_EQ(test::runScript(page, QStringLiteral("window.presenterWasHere")),
                  QVariant(QStringLiteral("yes")));
    }
}

// A page nobody replaces whose renderer has gone (the engine then begins a
// load at once, with no document to ask first), given the same address twice
// in one turn, ends as the second load's own: the end of the first, which the
// engine stopped, is no end of it.
TEST_F(WebPageTest, AnAddressGivenTwiceAtOnceWithTheRendererGoneEndsAsItsOwn)
{
    m_server.setRoute("/empty", test::LocalHttpServer::Response{.status = 204});
    m_server.setRoute(
        "/file", test::LocalHttpServer::Response{
                     .headers = {{"Content-Type", "text/csv"},
                                 {"Content-Disposition", "attachment; filename=\"export.csv\""}},
                     .body = "a,b\n1,2\n"});
    const struct
    {
        const char *path;
        WebLoadStatus end;
    } cases[] = {
        {"/ok", {State::loaded, {}}},
        {"/empty", {State::failed, QStringLiteral("The server sent no page.")}},
        {"/file",
         {State::failed, QStringLiteral("The server sent a file to download, not a page.")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<WebPage> page(m_store.createPage(std::nullopt, nullptr));
        ASSERT_TRUE(test::load(*page, m_server.url(QStringLiteral("/ok?before"))));
        bool gone = false;
        QObject::connect(page.get(), &QWebEnginePage::renderProcessTerminated,
                         [&gone] { gone = true; });
        ASSERT_EQ(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
        KESTOVA_WAIT_TRUE(gone, test::expectedWaitMs);
        QList<WebLoadStatus> seen;
        QObject::connect(page.get(), &WebPage::loadStatusChanged,
                         [&seen](const WebLoadStatus &status) { seen.append(status); });
        const QUrl url = m_server.url(QString::fromLatin1(c.path));
        page->loadSlideAddress(url);
        page->loadSlideAddress(url);
        KESTOVA_WAIT_TRUE(page->loadStatus().state != State::loading, test::expectedWaitMs);
        EXPECT_EQ(page->loadStatus(), c.end);
        EXPECT_EQ(seen, (QList<WebLoadStatus>{{State::loading, {}}, c.end}));
    }
}
