// How each load of a slide's page ends on screen: at once, in a state the
// presenter sees, with words for what happened; and what a download does,
// one the slide's address turns out to be or one the page starts itself.
#include "web_pane_fixture.h"

#include <QDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

using namespace kestova;
using kestova::test::LocalHttpServer;
using kestova::test::WebPaneTest;

namespace {

using State = WebLoadStatus::State;

const QString noPage = QStringLiteral("The server sent no page.");
const QString refusedRedirect =
    QStringLiteral("The server sent the page to an address a slide may not show.");
const QString fileToDownload = QStringLiteral("The server sent a file to download, not a page.");

LocalHttpServer::Response redirect(const QByteArray &location)
{
    return {.status = 302, .headers = {{"Location", location}}};
}

const QByteArray csvAttachment = "attachment; filename=\"export.csv\"";

class WebPaneLoadEnd : public WebPaneTest
{
protected:
    WebPaneLoadEnd()
    {
        for (const int status : {204, 205, 304})
            m_server.setRoute("/" + QByteArray::number(status), LocalHttpServer::Response{status});
        m_server.setRoute("/to-204", redirect("/204"));
        m_server.setRoute("/to-qrc", redirect("qrc:/kestova.svg"));
        m_server.setRoute("/to-file", redirect("file:///etc/hostname"));
        m_server.setRoute("/to-engine", redirect("chrome://gpu"));
        m_server.setRoute("/to-export", redirect("/export.csv"));
        m_server.setRoute("/export.csv", LocalHttpServer::Response{
                                             .headers = {{"Content-Type", "text/csv"},
                                                         {"Content-Disposition", csvAttachment}},
                                             .body = "a,b\n1,2\n"});
        // A demo app whose "Export CSV" button downloads its table.
        m_server.setRoute("/app",
                          "<html><body style='background:#fff'><p id='table'>table</p>"
                          "<button onclick=\"const a = document.createElement('a');"
                          " a.href = '/export.csv'; a.download = 'export.csv';"
                          " document.body.appendChild(a); a.click()\">Export CSV</button>"
                          "</body></html>",
                          "text/html");
        m_server.setRoute("/stall",
                          LocalHttpServer::Response{.headers = {{"Content-Type", "text/html"}},
                                                    .body = "<html><body>never sent</body></html>",
                                                    .stallAfterHeaders = true});
        m_store.profile(std::nullopt)->setDownloadPath(m_downloads);
    }

    // Whether the spinner or its caption shows.
    static bool showsLoading(WebPane *pane)
    {
        return label(pane, WebPane::loadingCaption(pane->url(), {})) != nullptr;
    }

    Slide slide(const char *path) const
    {
        Slide shown = newSlide(SlideLayout::web);
        shown.id = m_slide;
        shown.url = m_server.url(QString::fromLatin1(path));
        return shown;
    }

    QStringList downloadedFiles() const { return test::filesBelow(m_downloads); }

    const QString m_downloads = m_home.filePath(QStringLiteral("downloads"));
};

} // namespace

// A slide's first load that brings no page (an answer without one, a
// redirect to such an answer, to a file to download, or to where a slide may
// not go) shows the notice with words for it, never the spinner; so does
// Reset Web Page of it, and a page loaded ahead and taken over.
TEST_F(WebPaneLoadEnd, AFirstLoadThatBringsNoPageShowsWhy)
{
    const struct
    {
        const char *path;
        QString why;
    } cases[] = {
        {"/204", noPage},
        {"/205", noPage},
        {"/304", noPage},
        {"/to-204", noPage},
        {"/to-qrc", refusedRedirect},
        {"/to-file", refusedRedirect},
        {"/to-engine", refusedRedirect},
        {"/to-export", fileToDownload},
    };
    for (const auto &c : cases) {
        for (const bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (ahead ? " loaded ahead" : ""));
            const PrefetchKey key{m_server.url(QString::fromLatin1(c.path)), std::nullopt};
            if (ahead) {
                m_prefetcher->setWanted(m_window, {key});
                const WebLoadStatus failed{State::failed, c.why};
                KESTOVA_WAIT_TRUE(m_prefetcher->cachedPage(key, m_window) &&
                                      m_prefetcher->cachedPage(key, m_window)->loadStatus() ==
                                          failed,
                                  test::expectedWaitMs);
            }
            WebPane *pane = makePane(c.path, m_window);
            KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
            EXPECT_EQ(pane->status().message, c.why);
            EXPECT_NE(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
            EXPECT_NE(label(pane, c.why), nullptr);
            EXPECT_FALSE(showsLoading(pane));
            if (!ahead && c.why == noPage)
                test::saveGrab(pane, QStringLiteral("web-pane-no-page"));

            m_statuses.clear();
            m_registry.reload(slide(c.path));
            KESTOVA_WAIT_TRUE(m_statuses.size() >= 2 && m_statuses.last() == State::failed,
                              test::expectedWaitMs);
            EXPECT_EQ(m_statuses.first(), State::loading);
            EXPECT_EQ(pane->status().message, c.why);
            closePane(pane);
            m_prefetcher->setWanted(m_window, {});
        }
    }
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}

// A load after the slide's page showed that brings none (Reset Web Page of
// an address that now answers without a page, the page's own link to such
// an answer or to where a slide may not go) keeps the page as it was.
TEST_F(WebPaneLoadEnd, ALaterLoadThatBringsNoPageKeepsThePage)
{
    const struct
    {
        const char *name;
        std::function<void(WebPane *)> act;
    } cases[] = {
        {"Reset Web Page",
         [this](WebPane *) {
             m_server.setRoute("/a", LocalHttpServer::Response{204});
             m_registry.reload(slide("/a"));
         }},
        {"a link to no page",
         [](WebPane *pane) {
             test::runScript(*pane->page(), QStringLiteral("location.href = '/to-204'"));
         }},
        {"a link to where a slide may not go",
         [](WebPane *pane) {
             test::runScript(*pane->page(), QStringLiteral("location.href = '/to-qrc'"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.setRoute("/a", test::pageBody, "text/html");
        WebPane *pane = makePane("/a", m_window);
        KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
        m_statuses.clear();
        c.act(pane);
        KESTOVA_WAIT_TRUE(m_statuses.size() >= 2 && m_statuses.last() == State::loaded,
                          test::expectedWaitMs);
        EXPECT_EQ(m_statuses, (QList<State>{State::loading, State::loaded}));
        EXPECT_TRUE(pane->view()->isVisibleTo(pane));
        EXPECT_EQ(test::runScript(*pane->page(), QStringLiteral("document.body.innerText")),
                  QVariant(QStringLiteral("page")));
        closePane(pane);
    }
}

// A server that sends its headers and then nothing ends, at the time limit,
// with the notice, not as a blank page shown loaded.
TEST_F(WebPaneLoadEnd, AServerThatStopsAfterItsHeadersEndsWithTheNotice)
{
    const QUrl address = m_server.url(QStringLiteral("/stall"));
    WebPane *pane = makePane(address, m_window);
    // The engine makes the document once the headers have come.
    KESTOVA_WAIT_EQ(pane->page()->url(), address, test::expectedWaitMs);
    pane->setLoadTimeout(std::chrono::milliseconds(500));
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
    EXPECT_EQ(pane->status().message, QStringLiteral("The server stopped sending the page."));
    EXPECT_NE(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
    EXPECT_FALSE(showsLoading(pane));
}

// A page whose renderer is kept busy (a script that never lets it rest until
// the document has begun) while its body arrives, after the load's time is
// up: it is asked what arrived only once its renderer is idle, all that came
// taken in, and shows loaded, not as a page the server stopped sending.
TEST_F(WebPaneLoadEnd, APageWhoseBodyArrivesWhileItsRendererIsBusyEndsShown)
{
    m_server.setRoute("/late-body",
                      LocalHttpServer::Response{.headers = {{"Content-Type", "text/html"}},
                                                .body = "<html><body>arrived</body></html>",
                                                .heldAs = "body",
                                                .bodyHeld = true});
    m_server.setRoute("/busy", LocalHttpServer::Response{204});
    QWebEngineScript busy;
    busy.setInjectionPoint(QWebEngineScript::DocumentCreation);
    busy.setRunsOnSubFrames(false);
    busy.setSourceCode(QStringLiteral(
        "fetch('/busy'); const c = new MessageChannel();"
        "c.port1.onmessage = () => { if (!document.documentElement) c.port2.postMessage(0); };"
        "c.port2.postMessage(0);"));
    m_store.profile(std::nullopt)->scripts()->insert(busy);
    const QUrl address = m_server.url(QStringLiteral("/late-body"));
    WebPane *pane = makePane(address, m_window);
    // The engine makes the document once the headers have come; then the
    // script keeps its renderer busy.
    KESTOVA_WAIT_EQ(pane->page()->history()->currentItem().url(), address, test::expectedWaitMs);
    KESTOVA_WAIT_EQ(m_server.lastRequestTo("/busy").target, QByteArray("/busy"),
                    test::expectedWaitMs);
    pane->setLoadTimeout(std::chrono::milliseconds(0));
    // No answer while the renderer is busy, however long.
    QTest::qWait(500);
    EXPECT_EQ(pane->page()->loadStatus().state, State::loading);
    m_server.releaseAnswers("body");
    KESTOVA_WAIT_TRUE(pane->status().state != State::loading, test::expectedWaitMs);
    EXPECT_EQ(pane->status(), (WebLoadStatus{State::loaded, {}}));
    EXPECT_EQ(m_statuses, (QList<State>{State::loading, State::loaded}));
    EXPECT_EQ(test::runScript(*pane->page(), QStringLiteral("document.body.innerText")),
              QVariant(QStringLiteral("arrived")));
    EXPECT_TRUE(pane->view()->isVisibleTo(pane));
}

// A page whose document arrived but whose renderer never answers (a script
// that loops for ever), so that its load never ends, is asked once whether
// any of its document shows. Left without an answer for the question's own
// limit of a minute, the slide shows the page as loaded, as it stands, not
// the spinner for ever.
TEST_F(WebPaneLoadEnd, APageWhoseRendererNeverAnswersEndsShownAsItStands)
{
    m_server.setRoute("/loops",
                      "<html><body style='background:#fff'>frozen"
                      "<script>while (true) {}</script></body></html>",
                      "text/html");
    const QUrl address = m_server.url(QStringLiteral("/loops"));
    WebPane *pane = makePane(address, m_window);
    // The engine keeps a document in the page's history once it has made it.
    KESTOVA_WAIT_EQ(pane->page()->history()->currentItem().url(), address, test::expectedWaitMs);
    pane->setLoadTimeout(std::chrono::milliseconds(500));
    KESTOVA_WAIT_TRUE(pane->status().state != State::loading, test::expectedWaitMs);
    EXPECT_EQ(pane->status(), (WebLoadStatus{State::loaded, {}}));
    EXPECT_EQ(m_statuses, (QList<State>{State::loading, State::loaded}));
    EXPECT_TRUE(pane->view()->isVisibleTo(pane));
    EXPECT_FALSE(showsLoading(pane));
}

// A download the shown page starts (its "Export CSV" button, a frame it adds
// later, its own navigation to a file) is refused without a word: the page
// stays as it is and nothing is saved.
TEST_F(WebPaneLoadEnd, ADownloadThePageStartsLeavesThePage)
{
    const struct
    {
        const char *name;
        const char *script;
    } cases[] = {
        {"a clicked export button", "document.querySelector('button').click()"},
        {"a frame added later", "const f = document.createElement('iframe'); f.src = '/export.csv';"
                                " document.body.appendChild(f)"},
        {"its own navigation to a file", "location.href = '/export.csv'"},
    };
    int downloads = 0;
    QObject::connect(m_store.profile(std::nullopt), &QWebEngineProfile::downloadRequested,
                     m_store.profile(std::nullopt),
                     [&downloads](QWebEngineDownloadRequest *) { ++downloads; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebPane *pane = makePane("/app", m_window);
        pane->show();
        KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
        m_statuses.clear();
        const int before = downloads;
        test::runScript(*pane->page(), QString::fromLatin1(c.script));
        // The page has heard of it before this test does.
        KESTOVA_WAIT_EQ(downloads, before + 1, test::expectedWaitMs);
        EXPECT_EQ(test::runScript(*pane->page(),
                                  QStringLiteral("document.getElementById('table').innerText")),
                  QVariant(QStringLiteral("table")));
        KESTOVA_WAIT_EQ(pane->status(), (WebLoadStatus{State::loaded, {}}), test::expectedWaitMs);
        EXPECT_FALSE(m_statuses.contains(State::failed));
        EXPECT_TRUE(pane->view()->isVisible());
        EXPECT_EQ(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
        closePane(pane);
    }
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}

// A file asked for by a page that has been let go since (the slide moved on
// while the answer to its "Export CSV" button was on its way) is refused, and
// the other pages of its profile go on as they were.
TEST_F(WebPaneLoadEnd, AFileAskedForByAPageLetGoSinceIsRefused)
{
    int downloads = 0;
    WebPane *shown = makePane("/a", m_window);
    WebPane *leaving = makePane("/app", std::nullopt);
    QObject::connect(m_store.profile(std::nullopt), &QWebEngineProfile::downloadRequested,
                     m_store.profile(std::nullopt),
                     [&downloads](QWebEngineDownloadRequest *) { ++downloads; });
    KESTOVA_WAIT_EQ(shown->status().state, State::loaded, test::expectedWaitMs);
    KESTOVA_WAIT_EQ(leaving->status().state, State::loaded, test::expectedWaitMs);
    m_server.holdAnswers("/export.csv");
    test::runScript(*leaving->page(), QStringLiteral("document.querySelector('button').click()"));
    KESTOVA_WAIT_EQ(requestsFor("/export.csv"), 1, test::expectedWaitMs);
    closePane(leaving);
    m_statuses.clear();
    m_server.releaseAnswers();
    KESTOVA_WAIT_EQ(downloads, 1, test::expectedWaitMs);
    EXPECT_EQ(shown->status(), (WebLoadStatus{State::loaded, {}}));
    EXPECT_EQ(m_statuses, QList<State>{});
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}
