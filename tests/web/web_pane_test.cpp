#include "web/live_web_view_registry.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "support/picture_checks.h"
#include "web_test_support.h"

#include <QDirIterator>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>

using namespace kestova;

namespace {

using State = WebLoadStatus::State;

const QByteArray pageBody = "<html><body style='background:#fff'>page</body></html>";

class WebPaneTest : public test::WebProfileTest
{
protected:
    WebPaneTest()
    {
        for (const QByteArray path : {"/a", "/b"})
            m_server.setRoute(path, pageBody, "text/html");
    }

    ~WebPaneTest() override
    {
        m_panes.clear();
        m_prefetcher.reset();
    }

    WebPane *makePane(const char *path, std::optional<QUuid> windowId, qreal zoom = 1.0,
                      std::optional<QUuid> profileId = std::nullopt)
    {
        return makePane(m_server.url(QString::fromLatin1(path)), windowId, zoom, profileId);
    }

    WebPane *makePane(const QUrl &url, std::optional<QUuid> windowId, qreal zoom = 1.0,
                      std::optional<QUuid> profileId = std::nullopt)
    {
        auto pane = std::make_unique<WebPane>(url, profileId, m_slide, zoom,
                                              WebPaneWindow{windowId, &m_registry}, nullptr,
                                              WebPaneServices{&m_store, m_prefetcher.get()});
        pane->resize(400, 300);
        QObject::connect(pane.get(), &WebPane::statusChanged, pane.get(),
                         [this](const WebLoadStatus &status) { m_statuses.append(status.state); });
        m_panes.push_back(std::move(pane));
        return m_panes.back().get();
    }

    void closePane(WebPane *pane)
    {
        std::erase_if(m_panes, [pane](const auto &held) { return held.get() == pane; });
    }

    int requestsFor(const QByteArray &path) const
    {
        return int(test::pagePaths(m_server).count(path));
    }

    static QLabel *label(WebPane *pane, const QString &text)
    {
        for (QLabel *label : pane->findChildren<QLabel *>()) {
            if (label->text() == text && label->isVisibleTo(pane))
                return label;
        }
        return nullptr;
    }

    test::LocalHttpServer m_server;
    WebProfileStore m_store;
    std::unique_ptr<WebPrefetcher> m_prefetcher = std::make_unique<WebPrefetcher>(m_store);
    LiveWebViewRegistry m_registry;
    const QUuid m_window = QUuid::createUuid();
    const QUuid m_slide = QUuid::createUuid();
    QList<State> m_statuses;
    std::vector<std::unique_ptr<WebPane>> m_panes;
};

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
// longest it loads) ends with the notice in the time the pane gives any load.
TEST_F(WebPaneTest, AnAddressTheEngineNeverStartsLoadingEndsWithTheNotice)
{
    const QUrl address = m_server.url(u'/' + QString(2 * 1024 * 1024, u'a'));
    WebPane *pane = makePane(address, m_window);
    pane->setLoadTimeout(std::chrono::milliseconds(500));
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, 15'000);
    EXPECT_EQ(pane->status().message, QStringLiteral("The request timed out."));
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

namespace {

// A page whose link and buttons ask for new windows, with a frame of
// another site (b.localhost) that does so too, when clicked or when its
// parent asks it in a message.
class NewWindowRequests : public WebPaneTest
{
protected:
    NewWindowRequests()
    {
        m_server.setRoute("/b", pageBody, "text/html");
        const QByteArray opens =
            "<script>addEventListener('message', (event) => { if ('open' in event.data)"
            " event.source.postMessage({opened: String(window.open(event.data.open))}, '*');"
            " });</script>";
        const QByteArray button = "<button id='%1' style='width:90px;height:60px' "
                                  "onclick=\"window.open('%2'); window.clicks = (window.clicks "
                                  "|| 0) + 1\">%1</button>";
        const auto opener = [&button](const char *id, const QString &url) {
            return QString::fromLatin1(button).arg(QLatin1String(id), url).toUtf8();
        };
        m_server.setRoute("/frame",
                          "<html><body style='margin:0'>" + opens +
                              opener("frame-open", m_server.url("/b", "c.localhost").toString()) +
                              "</body></html>",
                          "text/html");
        m_server.setRoute("/links",
                          "<html><body style='margin:0'>" + opens +
                              "<a id='blank' href='/b' target='_blank' style='display:inline-block;"
                              "width:90px;height:60px'>blank</a>" +
                              opener("open", QStringLiteral("/b")) + opener("empty", QString()) +
                              opener("about", QStringLiteral("about:blank")) +
                              opener("inline", QStringLiteral("data:text/html,inline")) +
                              "<iframe id='frame' onload='window.framed = true' style='width:120px;"
                              "height:80px;border:0' src='" +
                              m_server.url("/frame", "b.localhost").toString().toUtf8() +
                              "'></iframe></body></html>",
                          "text/html");
    }

    // A pane on screen showing "/links", its frame loaded and the page drawn,
    // so that it takes the user's clicks and keys.
    WebPane *showLinks() { return showPage(m_server.url(QStringLiteral("/links"))); }

    // A pane on screen showing the page at `url` once it has loaded and set
    // `window.framed`, and has been drawn.
    WebPane *showPage(const QUrl &url)
    {
        WebPane *pane = makePane(url, std::nullopt);
        pane->show();
        EXPECT_TRUE(test::runUntil(
            [&] {
                return pane->status().state == State::loaded &&
                       test::runScript(*pane->page(), QStringLiteral("window.framed === true"))
                           .toBool();
            },
            15'000));
        test::runScript(*pane->page(), QStringLiteral("requestAnimationFrame(() => "
                                                      "requestAnimationFrame(() => "
                                                      "window.drawn = true))"));
        EXPECT_TRUE(test::runUntil(
            [&] {
                return test::runScript(*pane->page(), QStringLiteral("window.drawn === true"))
                    .toBool();
            },
            15'000));
        return pane;
    }

    // Clicks the middle of the element of that id (in the frame for those
    // starting "frame-") as the user would.
    static void click(WebPane *pane, const QString &id)
    {
        const QVariantList box =
            test::runScript(
                *pane->page(),
                QStringLiteral("(() => { const inFrame = '%1'.startsWith('frame-');"
                               " const r = document.getElementById(inFrame ? 'frame' : '%1')"
                               ".getBoundingClientRect();"
                               " const left = inFrame ? 45 : r.width / 2;"
                               " const top = inFrame ? 30 : r.height / 2;"
                               " return [r.left + left, r.top + top]; })()")
                    .arg(id))
                .toList();
        ASSERT_EQ(box.size(), 2);
        QTest::mouseClick(pane->view()->focusProxy(), Qt::LeftButton, {},
                          QPoint(box.at(0).toInt(), box.at(1).toInt()));
    }
};

} // namespace

// A link with target=_blank or a script opening a window, in the page or in a
// frame of another site, takes the slide's page there when the user clicked or
// pressed a key for it: in the same view, without a second page.
TEST_F(NewWindowRequests, TheUsersRequestLoadsInTheSameView)
{
    const struct
    {
        const char *name;
        std::function<void(WebPane *)> act;
        QString lands;
    } cases[] = {
        {"a clicked link", [](WebPane *pane) { click(pane, QStringLiteral("blank")); },
         m_server.url(QStringLiteral("/b")).toString()},
        {"Return on a link",
         [](WebPane *pane) {
             test::runScript(*pane->page(),
                             QStringLiteral("document.getElementById('blank').focus()"));
             QTest::keyClick(pane->view()->focusProxy(), Qt::Key_Return);
         },
         m_server.url(QStringLiteral("/b")).toString()},
        {"a clicked button", [](WebPane *pane) { click(pane, QStringLiteral("open")); },
         m_server.url(QStringLiteral("/b")).toString()},
        {"a clicked button in another site's frame",
         [](WebPane *pane) { click(pane, QStringLiteral("frame-open")); },
         m_server.url("/b", "c.localhost").toString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebPane *pane = showLinks();
        WebPage *page = pane->page();
        c.act(pane);
        KESTOVA_WAIT_EQ(pane->page()->url().toString(), c.lands, 15'000);
        KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
        EXPECT_EQ(pane->page(), page);
        EXPECT_EQ(m_store.livePageCount(std::nullopt), 1);
        closePane(pane);
    }
}

// Without the user, no script of the page or of a frame of another site opens
// a window: it finds none, as in a browser, and the slide stays. Neither does a window the
// user asked for that is empty, blank or an inline document.
TEST_F(NewWindowRequests, NoRequestWithoutTheUserOrForNoPageTakesTheSlideAway)
{
    const auto clicked = [](const char *id) {
        return [id = QString::fromLatin1(id)](WebPane *pane) {
            click(pane, id);
            // The click's handler has asked for its window once it counts.
            return test::runUntil(
                       [&] {
                           return test::runScript(*pane->page(), QStringLiteral("window.clicks"))
                                      .toInt() > 0;
                       },
                       15'000)
                       ? QStringLiteral("clicked")
                       : QStringLiteral("never clicked");
        };
    };
    const struct
    {
        const char *name;
        std::function<QString(WebPane *)> act;
        const char *pageFinds;
    } cases[] = {
        {"the page's window.open",
         [](WebPane *pane) {
             return test::runScript(*pane->page(), QStringLiteral("String(window.open('/b'))"))
                 .toString();
         },
         "null"},
        {"the frame's window.open",
         [this](WebPane *pane) {
             test::runScript(*pane->page(),
                             QStringLiteral("addEventListener('message', (event) => "
                                            "window.opened = event.data.opened);"
                                            "frames[0].postMessage({open: '%1'}, '*')")
                                 .arg(m_server.url("/b", "c.localhost").toString()));
             QVariant opened;
             test::runUntil(
                 [&] {
                     opened = test::runScript(*pane->page(), QStringLiteral("window.opened"));
                     return opened.isValid();
                 },
                 15'000);
             return opened.toString();
         },
         "null"},
        {"an empty window the user asked for", clicked("empty"), "clicked"},
        {"about:blank the user asked for", clicked("about"), "clicked"},
        {"an inline document the user asked for", clicked("inline"), "clicked"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebPane *pane = showLinks();
        WebPage *page = pane->page();
        // Whatever it asks for is asked for by the time it answers.
        EXPECT_EQ(c.act(pane), QString::fromLatin1(c.pageFinds));
        EXPECT_EQ(pane->page(), page);
        EXPECT_EQ(page->url(), m_server.url(QStringLiteral("/links")));
        EXPECT_EQ(test::runScript(*page, QStringLiteral("document.getElementById('blank').id")),
                  QVariant(QStringLiteral("blank")));
        EXPECT_EQ(m_store.livePageCount(std::nullopt), 1);
        closePane(pane);
    }
    EXPECT_EQ(requestsFor("/b"), 0);
}

namespace {

// A page of a deck's package (a folder with a deck file) whose links and
// buttons ask for new windows: to a file of the user's, beside the package or
// reached through a link inside it, to the program's own resources, to an
// engine's page, to another page of the package and to a web page. A frame
// of it asks for the program's resources.
class PackagePageRequests : public NewWindowRequests
{
protected:
    PackagePageRequests()
    {
        write(QStringLiteral("outside.html"), "<html><body>OUTSIDE</body></html>");
        write(QStringLiteral("Deck.kestova/deck.json"), "{}");
        write(QStringLiteral("Deck.kestova/other/second.html"), "<html><body>SECOND</body></html>");
        QFile::link(QStringLiteral("/etc/hostname"), packageFile(QStringLiteral("page/link.html")));
        QByteArray elements;
        for (const auto &[id, target] : targets())
            elements += QStringLiteral(
                            "<a id='%1' href='%2'%3 onclick='window.clicks = (window.clicks || 0) "
                            "+ 1' style='display:inline-block;width:90px;height:40px'>%1</a>")
                            .arg(id, target.first,
                                 target.second ? QStringLiteral(" target='_blank'") : QString())
                            .toUtf8();
        write(QStringLiteral("Deck.kestova/page/index.html"),
              "<html><body style='margin:0'>" + elements +
                  "<button id='open-file' style='width:90px;height:40px' onclick=\""
                  "window.open('file:///etc/hostname')\">open-file</button>"
                  "<button id='open-qrc' style='width:90px;height:40px' onclick=\""
                  "window.open('qrc:/kestova.svg')\">open-qrc</button>"
                  "<iframe id='qrc-frame' src='qrc:/kestova.svg'></iframe>"
                  "<script>window.framed = true; window.marker = 42</script></body></html>");
    }

    // The links of the page: their addresses, and whether they ask for a new
    // window.
    std::map<QString, std::pair<QString, bool>> targets() const
    {
        return {
            {QStringLiteral("file"), {QStringLiteral("file:///etc/hostname"), true}},
            {QStringLiteral("file-here"), {QStringLiteral("file:///etc/hostname"), false}},
            {QStringLiteral("beside"), {QStringLiteral("../../outside.html"), true}},
            {QStringLiteral("through-link"), {QStringLiteral("link.html"), true}},
            {QStringLiteral("qrc"), {QStringLiteral("qrc:/kestova.svg"), true}},
            {QStringLiteral("source"),
             {QStringLiteral("view-source:") + m_server.url(QStringLiteral("/b")).toString(),
              true}},
            {QStringLiteral("engine"), {QStringLiteral("chrome://gpu"), true}},
            {QStringLiteral("sibling"), {QStringLiteral("../other/second.html"), true}},
            {QStringLiteral("web"), {m_server.url(QStringLiteral("/b")).toString(), true}},
        };
    }

    QString packageFile(const QString &path) const
    {
        return m_folder.filePath(QStringLiteral("Deck.kestova/") + path);
    }

    void write(const QString &path, const QByteArray &contents)
    {
        const QString file = m_folder.filePath(path);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
    }

    QUrl pageUrl() const
    {
        return QUrl::fromLocalFile(packageFile(QStringLiteral("page/index.html")));
    }

    QTemporaryDir m_folder;
};

} // namespace

// A page of the deck's package goes, at a click or by itself, nowhere a
// slide's address could not: a file of the user's, the program's resources or
// an engine's page, asked for in a new window or in place, leave the slide
// where it is, as does such a place a web page takes itself to; nor does a
// frame of the page show the program's resources.
TEST_F(PackagePageRequests, NothingButTheWebOrThePackageTakesTheSlideAway)
{
    WebPane *pane = showPage(pageUrl());
    WebPage *page = pane->page();
    QList<QUrl> asked;
    QObject::connect(
        page, &QWebEnginePage::newWindowRequested, page,
        [&asked](QWebEngineNewWindowRequest &request) { asked.append(request.requestedUrl()); });
    int clicks = 0;
    const auto clicked = [&](const QString &id) {
        click(pane, id);
        ++clicks;
        return test::runUntil(
            [&] {
                return test::runScript(*page, QStringLiteral("window.clicks")).toInt() == clicks;
            },
            15'000);
    };
    for (const QString &id :
         {QStringLiteral("file"), QStringLiteral("beside"), QStringLiteral("through-link"),
          QStringLiteral("qrc"), QStringLiteral("source"), QStringLiteral("engine")}) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(clicked(id));
        EXPECT_EQ(test::runScript(*page, QStringLiteral("window.marker")), QVariant(42));
    }
    for (const QString &id : {QStringLiteral("open-file"), QStringLiteral("open-qrc")}) {
        SCOPED_TRACE(id.toStdString());
        asked.clear();
        click(pane, id);
        // The request has been decided on by the time it is seen here.
        KESTOVA_WAIT_EQ(asked.size(), 1, 15'000);
        EXPECT_EQ(test::runScript(*page, QStringLiteral("window.marker")), QVariant(42));
    }
    ASSERT_TRUE(clicked(QStringLiteral("file-here")));
    for (const QString &script : {QStringLiteral("location.href = 'qrc:/kestova.svg'"),
                                  QStringLiteral("location.href = 'file:///etc/hostname'")}) {
        SCOPED_TRACE(script.toStdString());
        test::runScript(*page, script);
        EXPECT_EQ(test::runScript(*page, QStringLiteral("window.marker")), QVariant(42));
    }
    // Nor is it shown loading meanwhile, and its frame holds nothing of the
    // program's.
    EXPECT_FALSE(test::runUntil([&] { return pane->status().state != State::loaded; }, 2'000));
    EXPECT_EQ(test::runScript(*page, QStringLiteral("String(document.getElementById('qrc-frame')"
                                                    ".contentDocument?.URL)")),
              QVariant(QStringLiteral("about:blank")));

    // A page it may go to follows all of these: only it is in the history.
    click(pane, QStringLiteral("web"));
    KESTOVA_WAIT_EQ(page->url(), m_server.url(QStringLiteral("/b")), 15'000);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
    QList<QUrl> visited;
    for (const QWebEngineHistoryItem &item : page->history()->items())
        visited.append(item.url());
    EXPECT_EQ(visited, (QList<QUrl>{pageUrl(), m_server.url(QStringLiteral("/b"))}));
    EXPECT_EQ(pane->page(), page);
    EXPECT_EQ(m_store.livePageCount(std::nullopt), 1);
    closePane(pane);

    // A web page taking itself to the program's resources stays too.
    WebPane *web = showLinks();
    test::runScript(*web->page(), QStringLiteral("window.marker = 42;"
                                                 "location.href = 'qrc:/kestova.svg'"));
    test::runScript(*web->page(), QStringLiteral("location.href = '/b'"));
    KESTOVA_WAIT_EQ(web->page()->url(), m_server.url(QStringLiteral("/b")), 15'000);
    EXPECT_EQ(web->page()->history()->count(), 2);
}

// A page of the package asking at a click for another page of its package or
// for a web page is taken there, in the same view.
TEST_F(PackagePageRequests, ItsOwnPagesAndWebPagesLoadInPlace)
{
    for (const auto &[id, lands] :
         {std::pair{QStringLiteral("sibling"),
                    QUrl::fromLocalFile(packageFile(QStringLiteral("other/second.html")))},
          std::pair{QStringLiteral("web"), m_server.url(QStringLiteral("/b"))}}) {
        SCOPED_TRACE(id.toStdString());
        WebPane *pane = showPage(pageUrl());
        WebPage *page = pane->page();
        click(pane, id);
        KESTOVA_WAIT_EQ(page->url(), lands, 15'000);
        KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 15'000);
        EXPECT_EQ(pane->page(), page);
        EXPECT_EQ(m_store.livePageCount(std::nullopt), 1);
        closePane(pane);
    }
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
