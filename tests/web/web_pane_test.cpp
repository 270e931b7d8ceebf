#include "web_pane_fixture.h"

#include "support/picture_checks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#include <memory>

#include <sys/types.h>

using namespace kestova;
using kestova::test::pageBody;
using kestova::test::WebPaneTest;

namespace {

using State = WebLoadStatus::State;

// Every file below `folder`, hidden ones and half-written ones included.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

} // namespace

TEST_F(WebPaneTest, LoadsThePageAndShowsItsHostWhileLoading)
{
    WebPane *pane = makePane("/a", m_window);
    EXPECT_EQ(pane->status().state, State::idle);
    ASSERT_NE(label(pane, QStringLiteral("127.0.0.1")), nullptr);
    test::saveGrab(pane, QStringLiteral("web-pane-loading"));
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    EXPECT_EQ(m_statuses, (QList<State>{State::loading, State::loaded}));
    EXPECT_FALSE(pane->overlay()->isVisibleTo(pane));
    EXPECT_EQ(requestsFor("/a"), 1);
    EXPECT_EQ(m_registry.webView(m_slide), pane->view());
}

TEST(WebPaneCaption, IsTheHostOrTheWholeAddress)
{
    const struct
    {
        const char *url;
        const char *caption;
    } cases[] = {
        {"http://127.0.0.1:8080/path?q=1", "127.0.0.1"},
        {"https://bücher.example/", "xn--bcher-kva.example"},
        {"data:text/html,hello", "data:text/html,hello"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebPane::loadingCaption(QUrl(QString::fromUtf8(c.url))),
                  QString::fromUtf8(c.caption))
            << c.url;
}

TEST_F(WebPaneTest, ShowsFailuresButNotTheServersOwnErrorPages)
{
    m_server.setRoute("/missing", {404, {{"Content-Type", "text/html"}}, "<h1>Not here</h1>"});
    WebPane *missing = makePane("/missing", m_window);
    KESTOVA_WAIT_EQ(missing->status().state, State::loaded, 15'000);
    EXPECT_FALSE(missing->overlay()->isVisibleTo(missing));

    // A port nobody listens on.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    auto refused = std::make_unique<WebPane>(
        QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), std::nullopt, m_slide, 1.0,
        WebPaneWindow{}, nullptr, WebPaneServices{&m_store, m_prefetcher.get()});
    refused->resize(400, 300);
    KESTOVA_WAIT_EQ(refused->status().state, State::failed, 15'000);
    const QString message = refused->status().message;
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains(u'<')) << message.toStdString();
    QLabel *shown = label(refused.get(), message);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_NE(label(refused.get(), QStringLiteral("Couldn’t load page")), nullptr);
    test::saveGrab(refused.get(), QStringLiteral("web-pane-failed"));
}

// The address of a page of a deck's package whose file was not there stays
// as its deck writes it, relative to the package: the pane shows the
// failure notice and the engine is never given it (it would read the
// address below the root folder, where a file of the system may lie); nor
// does the prefetcher load it ahead. Once the address names the file, it
// loads.
TEST_F(WebPaneTest, AnAddressOfAPageNotInItsPackageShowsTheNoticeAndLoadsNothing)
{
    const QUrl relative(QStringLiteral("file:etc/hostname"));
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/etc/hostname")));
    const PrefetchKey served{m_server.url(QStringLiteral("/a")), std::nullopt};
    m_prefetcher->setWanted(m_window, {PrefetchKey{relative, std::nullopt}, served});
    QCoreApplication::processEvents();
    EXPECT_NE(m_prefetcher->cachedPage(served, m_window), nullptr);
    EXPECT_EQ(m_prefetcher->cachedPage(PrefetchKey{relative, std::nullopt}, m_window), nullptr);

    auto pane = std::make_unique<WebPane>(relative, std::nullopt, m_slide, 1.0,
                                          WebPaneWindow{m_window, &m_registry}, nullptr,
                                          WebPaneServices{&m_store, m_prefetcher.get()});
    pane->resize(400, 300);
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, 15'000);
    EXPECT_EQ(pane->status().message,
              QStringLiteral("The page isn’t a file in the deck’s package."));
    EXPECT_NE(label(pane.get(), QStringLiteral("Couldn’t load page")), nullptr);
    EXPECT_NE(label(pane.get(), QStringLiteral("file:etc/hostname")), nullptr);
    EXPECT_TRUE(pane->page()->url().isEmpty()) << pane->page()->url().toString().toStdString();
    test::saveGrab(pane.get(), QStringLiteral("web-pane-page-not-in-package"));

    const QTemporaryDir package;
    const QString page = package.filePath(QStringLiteral("index.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pageBody);
    file.close();
    pane->setUrl(QUrl::fromLocalFile(page));
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
}

// A new address whose server is down shows the failure in place of the page
// it was to replace, which neither shows nor takes input until a load
// succeeds again.
TEST_F(WebPaneTest, AFailedNewAddressShowsItsNoticeInPlaceOfTheOldPage)
{
    const QColor oldPage(255, 0, 0);
    m_server.setRoute("/old", "<html><body style='background:#ff0000'>old</body></html>",
                      "text/html");
    test::LocalHttpServer down;
    const QUrl downUrl = down.url(QStringLiteral("/"));
    down.stop();
    WebPane *pane = makePane("/old", m_window);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    KESTOVA_WAIT_TRUE(test::showsColor(pane->grab().toImage(), oldPage), 15'000);

    pane->setUrl(downUrl);
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, 15'000);
    EXPECT_FALSE(pane->view()->isVisible());
    const QImage failed = pane->grab().toImage();
    test::saveGrab(pane, QStringLiteral("web-pane-failed-new-address"));
    EXPECT_FALSE(test::showsColor(failed, oldPage, {}, 60));
    ASSERT_NE(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
    EXPECT_TRUE(label(pane, QStringLiteral("Couldn’t load page"))->isVisible());
    EXPECT_EQ(pane->url(), downUrl);

    // Trying again shows no trace of the old page while it loads.
    QList<bool> shownWhileLoading;
    QObject::connect(pane, &WebPane::statusChanged, pane, [&](const WebLoadStatus &status) {
        if (status.state == State::loading)
            shownWhileLoading.append(pane->view()->isVisible());
    });
    pane->setUrl(m_server.url(QStringLiteral("/a")));
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    EXPECT_EQ(shownWhileLoading, QList<bool>{false});
    EXPECT_TRUE(pane->view()->isVisible());
}

// A server that answers with a file to download ends the load with the
// notice, whether the address is the pane's first or replaces a page shown,
// and nothing of the file is saved anywhere.
TEST_F(WebPaneTest, AnAnswerThatIsADownloadEndsWithTheNoticeAndSavesNothing)
{
    const QByteArray fileName =
        "report-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ".bin";
    const QByteArray attachment = "attachment; filename=\"" + fileName + "\"";
    const QByteArray body(256 * 1024, 'x');
    const struct
    {
        const char *path;
        QList<std::pair<QByteArray, QByteArray>> headers;
    } answers[] = {
        {"/attachment",
         {{"Content-Type", "application/octet-stream"}, {"Content-Disposition", attachment}}},
        {"/octets", {{"Content-Type", "application/octet-stream"}}},
        {"/page-as-attachment",
         {{"Content-Type", "text/html"}, {"Content-Disposition", attachment}}},
    };
    // Where the engine would save it, kept inside the test's own folder.
    const QString downloads = m_home.filePath(QStringLiteral("downloads"));
    m_store.profile(std::nullopt)->setDownloadPath(downloads);
    for (const auto &answer : answers) {
        m_server.setRoute(answer.path, {200, answer.headers, body});
        for (const bool replacing : {false, true}) {
            const std::string name = std::string(answer.path) + (replacing ? " replacing" : "");
            WebPane *pane = makePane(replacing ? "/a" : answer.path, m_window);
            if (replacing) {
                KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
                pane->setUrl(m_server.url(QString::fromLatin1(answer.path)));
            }
            SCOPED_TRACE(name);
            KESTOVA_WAIT_EQ(pane->status().state, State::failed, 15'000);
            EXPECT_EQ(pane->status().message,
                      QStringLiteral("The server sent a file to download, not a page."));
            EXPECT_NE(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
            EXPECT_FALSE(pane->view()->isVisibleTo(pane));
            if (replacing && answer.path == std::string_view("/attachment"))
                test::saveGrab(pane, QStringLiteral("web-pane-download"));
            closePane(pane);
        }
    }
    // A download would have begun by now.
    QTest::qWait(500);
    EXPECT_EQ(filesBelow(downloads).join(u'\n').toStdString(), "");
    for (const QString &file : filesBelow(m_home.path()))
        EXPECT_FALSE(file.contains(QString::fromLatin1(fileName))) << file.toStdString();
}

TEST_F(WebPaneTest, ALoadReplacedByAnotherNeverShowsTheNotice)
{
    m_server.setRoute("/hang", {200, {}, {}, true});
    WebPane *pane = makePane("/hang", m_window);
    KESTOVA_WAIT_EQ(requestsFor("/hang"), 1, 15'000);
    pane->setUrl(m_server.url(QStringLiteral("/a")));
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    QTest::qWait(200);
    EXPECT_FALSE(m_statuses.contains(State::failed));
    EXPECT_EQ(m_statuses.last(), State::loaded);
}

TEST_F(WebPaneTest, GivesUpALoadWhoseServerNeverAnswers)
{
    m_server.setRoute("/hang", {200, {}, {}, true});
    WebPane *pane = makePane("/hang", std::nullopt);
    pane->setLoadTimeout(std::chrono::milliseconds(500));
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, 15'000);
    EXPECT_EQ(pane->status().message, QStringLiteral("The request timed out."));
}

// An address the engine takes but never starts loading (one longer than the
// longest it loads) ends with the notice in the time the pane gives any load,
// which does not say the request timed out: none went out.
TEST_F(WebPaneTest, AnAddressTheEngineNeverStartsLoadingEndsWithTheNotice)
{
    const QUrl address = m_server.url(u'/' + QString(2 * 1024 * 1024, u'a'));
    WebPane *pane = makePane(address, m_window);
    pane->setLoadTimeout(std::chrono::milliseconds(500));
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, 15'000);
    EXPECT_EQ(pane->status().message,
              QStringLiteral("The page was never requested: its address can’t be loaded."));
    EXPECT_NE(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
    EXPECT_TRUE(m_server.requests().isEmpty());
    test::saveGrab(pane, QStringLiteral("web-pane-address-never-loaded"));
}

// A password written into the slide's address is shown nowhere, neither
// while the page loads nor in the failure notice, which shows the rest of the
// address; the pane keeps the address as it is.
TEST_F(WebPaneTest, NoTextShowsThePasswordOfItsAddress)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const QUrl address(QStringLiteral("http://alice:SECRETPW@127.0.0.1:%1/x").arg(closedPort));
    WebPane *pane = makePane(address, m_window);
    const auto shown = [pane] {
        QStringList texts{pane->toolTip()};
        for (const QWidget *widget : pane->findChildren<QWidget *>()) {
            texts.append(widget->toolTip());
            if (const auto *text = qobject_cast<const QLabel *>(widget))
                texts.append(text->text());
        }
        return texts.join(u'\n');
    };
    EXPECT_FALSE(shown().contains(u"SECRETPW")) << shown().toStdString();
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, 15'000);
    EXPECT_FALSE(shown().contains(u"SECRETPW")) << shown().toStdString();
    EXPECT_NE(label(pane, QStringLiteral("http://alice@127.0.0.1:%1/x").arg(closedPort)), nullptr)
        << shown().toStdString();
    EXPECT_EQ(pane->url(), address);
}

TEST_F(WebPaneTest, ZoomAndTheSameAddressDoNotReload)
{
    WebPane *pane = makePane("/a", m_window, 1.5);
    EXPECT_EQ(pane->page()->zoomFactor(), 1.5);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    pane->setZoom(2.0);
    pane->setUrl(m_server.url(QStringLiteral("/a")));
    QTest::qWait(500);
    EXPECT_EQ(pane->page()->zoomFactor(), 2.0);
    EXPECT_EQ(requestsFor("/a"), 1);
    EXPECT_EQ(m_statuses, (QList<State>{State::loading, State::loaded}));
}

TEST_F(WebPaneTest, ANewAddressReleasesThePrefetchClaim)
{
    const PrefetchKey keyA{m_server.url(QStringLiteral("/a")), std::nullopt};
    WebPane *pane = makePane("/a", m_window);
    EXPECT_EQ(m_prefetcher->onStageCount(keyA, m_window), 1);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    pane->setUrl(m_server.url(QStringLiteral("/b")));
    EXPECT_EQ(m_prefetcher->onStageCount(keyA, m_window), 0);
    KESTOVA_WAIT_EQ(m_statuses.size(), 4, 15'000);
    EXPECT_EQ(requestsFor("/b"), 1);
    EXPECT_EQ(m_statuses,
              (QList<State>{State::loading, State::loaded, State::loading, State::loaded}));

    // The page is tied to no key any more, so even a wanted key keeps nothing.
    m_prefetcher->setWanted(m_window, {keyA});
    const QPointer<WebPage> page = pane->page();
    closePane(pane);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(m_prefetcher->cachedPage(keyA, m_window), nullptr);
}

TEST_F(WebPaneTest, AnAdoptedPageIsShownWithoutLoadingAgain)
{
    const PrefetchKey key{m_server.url(QStringLiteral("/a")), std::nullopt};
    m_prefetcher->setWanted(m_window, {key});
    KESTOVA_WAIT_TRUE(m_prefetcher->cachedPage(key, m_window) &&
                          m_prefetcher->cachedPage(key, m_window)->loadStatus().state ==
                              State::loaded,
                      15'000);
    WebPage *cached = m_prefetcher->cachedPage(key, m_window);
    WebPane *pane = makePane("/a", m_window);
    EXPECT_EQ(pane->page(), cached);
    EXPECT_EQ(pane->status().state, State::idle);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    QTest::qWait(200);
    EXPECT_EQ(m_statuses, QList<State>{State::loaded});
    EXPECT_EQ(requestsFor("/a"), 1);

    // Given back while still wanted, it goes back into the cache.
    closePane(pane);
    EXPECT_EQ(m_prefetcher->cachedPage(key, m_window), cached);
}

TEST_F(WebPaneTest, AnAdoptedPageWhoseLoadFailedLoadsAgain)
{
    m_server.setRoute("/later", {200, {}, {}, true});
    const PrefetchKey key{m_server.url(QStringLiteral("/later")), std::nullopt};
    m_prefetcher->setWanted(m_window, {key});
    KESTOVA_WAIT_TRUE(m_prefetcher->cachedPage(key, m_window), 15'000);
    WebPage *cached = m_prefetcher->cachedPage(key, m_window);
    KESTOVA_WAIT_EQ(requestsFor("/later"), 1, 15'000);
    cached->setLoadTimeout(std::chrono::milliseconds(300));
    KESTOVA_WAIT_EQ(cached->loadStatus().state, State::failed, 15'000);
    cached->setLoadTimeout(WebPage::defaultLoadTimeout);
    m_server.setRoute("/later", pageBody, "text/html");
    WebPane *pane = makePane("/later", m_window);
    EXPECT_EQ(pane->page(), cached);
    KESTOVA_WAIT_EQ(m_statuses.size(), 2, 15'000);
    EXPECT_EQ(m_statuses, (QList<State>{State::loading, State::loaded}))
        << pane->status().message.toStdString();
    EXPECT_EQ(requestsFor("/later"), 2);
}

TEST_F(WebPaneTest, WithoutAWindowNothingIsAdoptedOrGivenBack)
{
    const PrefetchKey key{m_server.url(QStringLiteral("/a")), std::nullopt};
    m_prefetcher->setWanted(m_window, {key});
    KESTOVA_WAIT_TRUE(m_prefetcher->cachedPage(key, m_window), 15'000);
    WebPane *pane = makePane("/a", std::nullopt);
    EXPECT_NE(pane->page(), m_prefetcher->cachedPage(key, m_window));
    EXPECT_EQ(m_prefetcher->onStageCount(key, m_window), 0);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    const QPointer<WebPage> page = pane->page();
    closePane(pane);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 1);
}

TEST_F(WebPaneTest, ReloadsOnceAfterTheRendererDiesAndThenGivesUp)
{
    WebPane *pane = makePane("/a", m_window);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    const qint64 firstRenderer = pane->page()->renderProcessPid();
    ASSERT_GT(firstRenderer, 0);
    ::kill(pid_t(firstRenderer), SIGKILL);
    KESTOVA_WAIT_EQ(requestsFor("/a"), 2, 15'000);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);

    // Now the reload hangs, and the renderer dies again meanwhile.
    m_server.setRoute("/a", {200, {}, {}, true});
    const qint64 secondRenderer = pane->page()->renderProcessPid();
    ASSERT_GT(secondRenderer, 0);
    ASSERT_NE(secondRenderer, firstRenderer);
    ::kill(pid_t(secondRenderer), SIGKILL);
    KESTOVA_WAIT_EQ(requestsFor("/a"), 3, 15'000);
    KESTOVA_WAIT_TRUE(pane->page()->renderProcessPid() > 0 &&
                          pane->page()->renderProcessPid() != secondRenderer,
                      15'000);
    ::kill(pid_t(pane->page()->renderProcessPid()), SIGKILL);
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, 15'000);
    EXPECT_EQ(pane->status().message, QStringLiteral("The page stopped responding."));
    QTest::qWait(500);
    EXPECT_EQ(requestsFor("/a"), 3);
}

TEST_F(WebPaneTest, TheRegistryKeepsTheNewerPaneOfASlide)
{
    WebPane *older = makePane("/a", m_window);
    WebPane *newer = makePane("/a", m_window);
    EXPECT_EQ(m_registry.webView(m_slide), newer->view());
    closePane(older);
    EXPECT_EQ(m_registry.webView(m_slide), newer->view());
    closePane(newer);
    EXPECT_EQ(m_registry.webView(m_slide), nullptr);
}
