#include "web_pane_fixture.h"

#include "model/slide_functions.h"
#include "support/picture_checks.h"
#include "ui/color_tokens.h"

#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#include <functional>
#include <memory>
#include <string_view>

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
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
    EXPECT_EQ(m_statuses, (QList<State>{State::loading, State::loaded}));
    EXPECT_FALSE(pane->overlay()->isVisibleTo(pane));
    EXPECT_EQ(requestsFor("/a"), 1);
    EXPECT_EQ(m_registry.webView(m_slide), pane->view());
}

TEST(WebPaneCaption, IsTheHostOrTheWholeAddress)
{
    const QString package = QStringLiteral("/decks/Talk.kestova");
    const struct
    {
        const char *url;
        const char *caption;
        // The place of the deck's package; none for a deck not saved yet.
        QString packagePlace = {};
    } cases[] = {
        {"http://127.0.0.1:8080/path?q=1", "127.0.0.1"},
        {"https://bücher.example/", "xn--bcher-kva.example"},
        {"data:text/html,hello", "data:text/html,hello"},
        // A page of the deck's package as the slide names it.
        {"file:///decks/Talk.kestova/page/index.html", "file:page/index.html", package},
        {"file:///decks/Talk.kestova/page/index.html",
         "file:///decks/Talk.kestova/page/index.html"},
        {"file:///decks/Other.kestova/page/index.html",
         "file:///decks/Other.kestova/page/index.html", package},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebPane::loadingCaption(QUrl(QString::fromUtf8(c.url)), c.packagePlace),
                  QString::fromUtf8(c.caption))
            << c.url;
}

// The loading state draws its spinner in the colours of the pane's white
// ground whatever widget holds it, one in a dark deck's colours too, also
// once the monochrome theme's grey is taken off again.
TEST(WebLoadingStateColours, AreTheWhiteGroundsWhateverHoldsIt)
{
    const std::string ground =
        WebPane::backdropPalette().color(QPalette::Highlight).name().toStdString();
    const QPalette dark = kitPalette(true);
    ASSERT_NE(dark.color(QPalette::Highlight).name().toStdString(), ground);
    QWidget holder;
    holder.setPalette(dark);
    auto *state = new WebLoadingState(&holder);
    auto *spinner = state->findChild<QProgressBar *>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->palette().color(QPalette::Highlight).name().toStdString(), ground);
    state->setMonochrome(true);
    EXPECT_NE(spinner->palette().color(QPalette::Highlight).name().toStdString(), ground);
    state->setMonochrome(false);
    EXPECT_EQ(spinner->palette().color(QPalette::Highlight).name().toStdString(), ground);
}

TEST_F(WebPaneTest, ShowsFailuresButNotTheServersOwnErrorPages)
{
    m_server.setRoute("/missing", {404, {{"Content-Type", "text/html"}}, "<h1>Not here</h1>"});
    WebPane *missing = makePane("/missing", m_window);
    KESTOVA_WAIT_EQ(missing->status().state, State::loaded, test::expectedWaitMs);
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
    KESTOVA_WAIT_EQ(refused->status().state, State::failed, test::expectedWaitMs);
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
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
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
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane, test::expectedWaitMs));
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
    KESTOVA_WAIT_TRUE(test::showsColor(pane->grab().toImage(), oldPage), test::expectedWaitMs);

    pane->setUrl(downUrl);
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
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
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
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
                KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
                pane->setUrl(m_server.url(QString::fromLatin1(answer.path)));
            }
            SCOPED_TRACE(name);
            KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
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

// A load given up for a newer one (the slide's new address, or the page's
// own next navigation) or stopped before its document arrives (by the page,
// or by the engine) is no failure: the pane never shows the notice for it,
// and ends showing a page.
TEST_F(WebPaneTest, ALoadReplacedByAnotherNeverShowsTheNotice)
{
    m_server.setRoute("/hang", {200, {}, {}, true});
    const auto hang = [](WebPane *pane) {
        test::runScript(*pane->page(), QStringLiteral("location.href = '/hang'"));
    };
    const struct
    {
        const char *name;
        // The pane's first address.
        const char *first;
        std::function<void(WebPane *)> start;
        std::function<void(WebPane *)> end;
    } cases[] = {
        {"the slide's address changed", "/hang", [](WebPane *) {},
         [this](WebPane *pane) { pane->setUrl(m_server.url(QStringLiteral("/a"))); }},
        {"the page's navigation replaced by its next", "/a", hang,
         [](WebPane *pane) {
             test::runScript(*pane->page(), QStringLiteral("location.href = '/b'"));
         }},
        {"stopped by the page", "/a", hang,
         [](WebPane *pane) { test::runScript(*pane->page(), QStringLiteral("window.stop()")); }},
        {"stopped by the engine", "/a", hang,
         [](WebPane *pane) { pane->page()->triggerAction(QWebEnginePage::Stop); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.forgetRequests();
        WebPane *pane = makePane(c.first, m_window);
        if (std::string_view(c.first) != "/hang")
            KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
        m_statuses.clear();
        c.start(pane);
        KESTOVA_WAIT_EQ(requestsFor("/hang"), 1, test::expectedWaitMs);
        c.end(pane);
        KESTOVA_WAIT_TRUE(!m_statuses.isEmpty() && m_statuses.last() == State::loaded,
                          test::expectedWaitMs);
        // Whatever the engine still tells of the load it left, the page
        // stays shown.
        QTest::qWait(200);
        KESTOVA_WAIT_TRUE(m_statuses.last() == State::loaded, test::expectedWaitMs);
        EXPECT_FALSE(m_statuses.contains(State::failed));
        EXPECT_EQ(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
        closePane(pane);
    }
}

// A load stopped once its document shows (an image of it still on its way)
// shows its page, also where the pane showed the notice of a failure before
// it.
TEST_F(WebPaneTest, ALoadStoppedOnceItsPageShowsShowsThePage)
{
    m_server.setRoute("/hang", {200, {}, {}, true});
    m_server.setRoute("/hanging-image",
                      "<html><body style='background:#fff'>shown<img src='/hang'></body></html>",
                      "text/html");
    test::LocalHttpServer down;
    const QUrl downUrl = down.url(QStringLiteral("/"));
    down.stop();
    const std::pair<const char *, std::function<void(WebPage &)>> stops[] = {
        {"by the page",
         [](WebPage &page) { test::runScript(page, QStringLiteral("window.stop()")); }},
        {"by the engine", [](WebPage &page) { page.triggerAction(QWebEnginePage::Stop); }},
    };
    for (const auto &[name, stop] : stops) {
        for (const bool failedBefore : {false, true}) {
            SCOPED_TRACE(std::string(name) + (failedBefore ? ", after a failure" : ""));
            m_server.forgetRequests();
            WebPane *pane =
                makePane(failedBefore ? downUrl : m_server.url(QStringLiteral("/a")), m_window);
            KESTOVA_WAIT_EQ(pane->status().state, failedBefore ? State::failed : State::loaded,
                            test::expectedWaitMs);
            pane->setUrl(m_server.url(QStringLiteral("/hanging-image")));
            KESTOVA_WAIT_EQ(requestsFor("/hang"), 1, test::expectedWaitMs);
            KESTOVA_WAIT_EQ(
                test::runScript(*pane->page(), QStringLiteral("document.body.innerText"))
                    .toString(),
                QStringLiteral("shown"), test::expectedWaitMs);
            stop(*pane->page());
            KESTOVA_WAIT_EQ(pane->status(), (WebLoadStatus{State::loaded, {}}),
                            test::expectedWaitMs);
            EXPECT_TRUE(pane->view()->isVisibleTo(pane));
            EXPECT_EQ(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
            closePane(pane);
        }
    }
}

TEST_F(WebPaneTest, GivesUpALoadWhoseServerNeverAnswers)
{
    m_server.setRoute("/hang", {200, {}, {}, true});
    WebPane *pane = makePane("/hang", std::nullopt);
    pane->setLoadTimeout(std::chrono::milliseconds(500));
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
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
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
    EXPECT_EQ(pane->status().message,
              QStringLiteral("The page was never requested: its address can’t be loaded."));
    EXPECT_NE(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
    EXPECT_TRUE(m_server.requests().isEmpty());
    test::saveGrab(pane, QStringLiteral("web-pane-address-never-loaded"));
}

// A password written into the slide's address is shown nowhere, neither
// while the page loads (the caption shows the host, or the address when it
// has none) nor in the failure notice, which shows the rest of the address;
// the pane keeps the address as it is. The engine signs in with the password
// however many slashes follow the scheme, none included, and with what
// follows an encoded ':' in the user's part, so none of these forms shows it
// either.
TEST_F(WebPaneTest, NoTextShowsThePasswordOfItsAddress)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    const auto shown = [](WebPane *pane) {
        QStringList texts{pane->toolTip()};
        for (QWidget *widget : pane->findChildren<QWidget *>()) {
            texts.append(widget->toolTip());
            if (auto *text = qobject_cast<QLabel *>(widget)) {
                texts.append(text->text());
                if (QAccessibleInterface *read = QAccessible::queryAccessibleInterface(text))
                    texts << read->text(QAccessible::Name) << read->text(QAccessible::Description);
            }
        }
        return texts.join(u'\n');
    };
    // Each form, what the notice shows of it, and the password a server
    // reads in the engine's sign-in. The engine signs in with the user's
    // name decoded, and a server takes the sign-in's first ':' for the start
    // of the password: what follows an encoded ':' is the password (and the
    // ':' the engine puts before the empty one).
    const struct
    {
        QString form;
        QString notice;
        QByteArray password;
    } forms[] = {
        {"http://alice:SECRETPW@%1:%2/x", "http://alice@%1:%2/x", "SECRETPW"},
        {"http:alice:SECRETPW@%1:%2/x", "http:alice@%1:%2/x", "SECRETPW"},
        {"http:/alice:SECRETPW@%1:%2/x", "http:/alice@%1:%2/x", "SECRETPW"},
        {"http:///alice:SECRETPW@%1:%2/x", "http:///alice@%1:%2/x", "SECRETPW"},
        {"HTTP:////alice:SECRETPW@%1:%2/x", "http:////alice@%1:%2/x", "SECRETPW"},
        {"http://alice%3ASECRETPW@%1:%2/x", "http://alice@%1:%2/x", "SECRETPW:"},
        {"http://alice%3aSECRETPW@%1:%2/x", "http://alice@%1:%2/x", "SECRETPW:"},
        {"http:alice%3ASECRETPW@%1:%2/x", "http:alice@%1:%2/x", "SECRETPW:"},
        {"http://alice%3ASECRET:PW@%1:%2/x", "http://alice@%1:%2/x", "SECRET:PW"},
    };
    int site = 0;
    for (const auto &[form, notice, password] : forms) {
        SCOPED_TRACE(form.toStdString());
        m_server.setRoute("/x", test::LocalHttpServer::signInRequired(
                                    test::LocalHttpServer::AuthScheme::basic, "alice", password,
                                    {200, {{"Content-Type", "text/html"}}, pageBody}));
        // Each on a site of its own, which no earlier sign-in reaches.
        const QString host = QStringLiteral("site%1.localhost").arg(++site);
        const QUrl signedIn(form.arg(host).arg(m_server.port()), QUrl::StrictMode);
        ASSERT_TRUE(signedIn.isValid());
        WebPane *loaded = makePane(signedIn, m_window);
        EXPECT_FALSE(shown(loaded).contains(u"SECRET")) << shown(loaded).toStdString();
        KESTOVA_WAIT_EQ(loaded->status().state, State::loaded, test::expectedWaitMs);
        EXPECT_EQ(m_server.lastRequestTo("/x").header("Authorization"),
                  "Basic " + ("alice:" + password).toBase64());
        EXPECT_FALSE(shown(loaded).contains(u"SECRET")) << shown(loaded).toStdString();
        closePane(loaded);

        const QUrl refused(form.arg(QStringLiteral("127.0.0.1")).arg(closedPort), QUrl::StrictMode);
        WebPane *failed = makePane(refused, m_window);
        EXPECT_FALSE(shown(failed).contains(u"SECRET")) << shown(failed).toStdString();
        KESTOVA_WAIT_EQ(failed->status().state, State::failed, test::expectedWaitMs);
        EXPECT_FALSE(shown(failed).contains(u"SECRET")) << shown(failed).toStdString();
        EXPECT_NE(label(failed, notice.arg(QStringLiteral("127.0.0.1")).arg(closedPort)), nullptr)
            << shown(failed).toStdString();
        EXPECT_EQ(failed->url(), refused);
        closePane(failed);
    }

    // An address without a host: the caption shows the address itself.
    for (const QString text : {"http://alice:SECRETPW@/x", "http://alice%3ASECRETPW@/x"}) {
        SCOPED_TRACE(text.toStdString());
        const QUrl hostless(text, QUrl::StrictMode);
        ASSERT_TRUE(hostless.isValid());
        WebPane *pane = makePane(hostless, m_window);
        pane->setLoadTimeout(std::chrono::milliseconds(500));
        EXPECT_FALSE(shown(pane).contains(u"SECRET")) << shown(pane).toStdString();
        KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
        EXPECT_FALSE(shown(pane).contains(u"SECRET")) << shown(pane).toStdString();
        EXPECT_EQ(pane->url(), hostless);
        closePane(pane);
    }
}

// What the engine itself reads in an address decides the password it signs
// in with. Every form of address the program shows without its password
// means to the engine the same address with no password, and holds none of
// it; an address of the web's schemes the engine reads no password in stays
// the same to it. (The engine's parser keeps an encoded ':' in the user's
// name, but its sign-in takes what follows for the password, as
// NoTextShowsThePasswordOfItsAddress shows; a person reads a password in
// other schemes too. The program shows neither, so those are not here.)
TEST_F(WebPaneTest, TheShownAddressIsTheEnginesAddressWithoutItsPassword)
{
    std::unique_ptr<WebPage> page(m_store.createPage(std::nullopt, nullptr));
    ASSERT_TRUE(test::load(*page, m_server.url(QStringLiteral("/a"))));
    // The password the engine reads and the rest of the address as it reads
    // it, or nothing for what it cannot read.
    const auto engineReading = [&page](const QString &text) {
        const QString literal =
            QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
                .sliced(1)
                .chopped(1);
        return test::runScript(
                   *page, QStringLiteral("(() => { try { const u = new URL(%1);"
                                         " const p = u.password; u.password = '';"
                                         " return [p, u.href]; } catch (e) { return []; } })()")
                              .arg(literal))
            .toStringList();
    };
    const QString forms[] = {
        "http://alice:SECRETPW@127.0.0.1:8080/x",
        "http:alice:SECRETPW@127.0.0.1:8080/x",
        "http:/alice:SECRETPW@127.0.0.1:8080/x",
        "http:///alice:SECRETPW@127.0.0.1:8080/x",
        "HTTPS:////alice:SECRETPW@Example.COM/x",
        "https:\\\\alice:SECRETPW@example.com\\x",
        "http:/\\/alice:SECRETPW@example.com",
        "wss:alice:SECRETPW@example.com/socket",
        "ws://alice:SECRETPW@example.com",
        "ftp:/alice:SECRETPW@example.com/f",
        "  \thttp:alice:SECRETPW@example.com  ",
        "ht\ttp:\n/\r/alice:SECRETPW@example.com/x",
        "http://alice:SECRET\tPW@example.com",
        "http://alice:SECRET@PW@example.com/x",
        "http:alice:SE:CR@ET:PW@example.com:81/x",
        "http://alice:SECRET%40PW%3A@example.com/x",
        "http://al@ice:SECRETPW@example.com",
        "http://alice:SECRETPW@[::1]:8080/x",
        "http://alice:@example.com",
        "http://alice@example.com/x",
        "http://[::1]:8080/x",
        "http://example.com/p?who=alice:SECRET@c#d:SECRET@f",
        "http://example.com\\alice:SECRET@c",
        "file:page/index.html",
        "about:blank",
    };
    for (const QString &form : forms) {
        SCOPED_TRACE(form.toStdString());
        const QString shown = addressWithoutPassword(form);
        const QStringList read = engineReading(form);
        ASSERT_EQ(read.size(), 2);
        EXPECT_EQ(engineReading(shown), (QStringList{QString(), read[1]})) << shown.toStdString();
        if (!read[0].isEmpty()) {
            EXPECT_FALSE(shown.contains(u"SECRET")) << shown.toStdString();
        }
    }
}

TEST_F(WebPaneTest, ZoomAndTheSameAddressDoNotReload)
{
    WebPane *pane = makePane("/a", m_window, 1.5);
    EXPECT_EQ(pane->page()->zoomFactor(), 1.5);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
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
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
    pane->setUrl(m_server.url(QStringLiteral("/b")));
    EXPECT_EQ(m_prefetcher->onStageCount(keyA, m_window), 0);
    KESTOVA_WAIT_EQ(m_statuses.size(), 4, test::expectedWaitMs);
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
                      test::expectedWaitMs);
    WebPage *cached = m_prefetcher->cachedPage(key, m_window);
    WebPane *pane = makePane("/a", m_window);
    EXPECT_EQ(pane->page(), cached);
    EXPECT_EQ(pane->status().state, State::idle);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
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
    KESTOVA_WAIT_TRUE(m_prefetcher->cachedPage(key, m_window), test::expectedWaitMs);
    WebPage *cached = m_prefetcher->cachedPage(key, m_window);
    KESTOVA_WAIT_EQ(requestsFor("/later"), 1, test::expectedWaitMs);
    cached->setLoadTimeout(std::chrono::milliseconds(300));
    KESTOVA_WAIT_EQ(cached->loadStatus().state, State::failed, test::expectedWaitMs);
    cached->setLoadTimeout(WebPage::defaultLoadTimeout);
    m_server.setRoute("/later", pageBody, "text/html");
    WebPane *pane = makePane("/later", m_window);
    EXPECT_EQ(pane->page(), cached);
    KESTOVA_WAIT_EQ(m_statuses.size(), 2, test::expectedWaitMs);
    EXPECT_EQ(m_statuses, (QList<State>{State::loading, State::loaded}))
        << pane->status().message.toStdString();
    EXPECT_EQ(requestsFor("/later"), 2);
}

TEST_F(WebPaneTest, WithoutAWindowNothingIsAdoptedOrGivenBack)
{
    const PrefetchKey key{m_server.url(QStringLiteral("/a")), std::nullopt};
    m_prefetcher->setWanted(m_window, {key});
    KESTOVA_WAIT_TRUE(m_prefetcher->cachedPage(key, m_window), test::expectedWaitMs);
    WebPane *pane = makePane("/a", std::nullopt);
    EXPECT_NE(pane->page(), m_prefetcher->cachedPage(key, m_window));
    EXPECT_EQ(m_prefetcher->onStageCount(key, m_window), 0);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
    const QPointer<WebPage> page = pane->page();
    closePane(pane);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 1);
}

TEST_F(WebPaneTest, ReloadsOnceAfterTheRendererDiesAndThenGivesUp)
{
    WebPane *pane = makePane("/a", m_window);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
    const qint64 firstRenderer = pane->page()->renderProcessPid();
    ASSERT_GT(firstRenderer, 0);
    ::kill(pid_t(firstRenderer), SIGKILL);
    KESTOVA_WAIT_EQ(requestsFor("/a"), 2, test::expectedWaitMs);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);

    // Now the reload hangs, and the renderer dies again meanwhile.
    m_server.setRoute("/a", {200, {}, {}, true});
    const qint64 secondRenderer = pane->page()->renderProcessPid();
    ASSERT_GT(secondRenderer, 0);
    ASSERT_NE(secondRenderer, firstRenderer);
    ::kill(pid_t(secondRenderer), SIGKILL);
    KESTOVA_WAIT_EQ(requestsFor("/a"), 3, test::expectedWaitMs);
    KESTOVA_WAIT_TRUE(pane->page()->renderProcessPid() > 0 &&
                          pane->page()->renderProcessPid() != secondRenderer,
                      test::expectedWaitMs);
    ::kill(pid_t(pane->page()->renderProcessPid()), SIGKILL);
    KESTOVA_WAIT_EQ(pane->status().state, State::failed, test::expectedWaitMs);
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
