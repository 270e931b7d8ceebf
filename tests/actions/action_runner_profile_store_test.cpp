// Demo actions send what the slide's browser profile holds, and nothing of a
// session that ended: a clearing or the deletion of the profile takes what
// its servers set along, on the page still on screen too.

#include "actions/action_runner.h"

#include "action_run_support.h"
#include "support/local_http_server.h"
#include "support/run_until.h"
#include "web/deck_window_profiles.h"
#include "web/live_web_view_registry.h"
#include "web/profile_cookies.h"
#include "web/profile_store_maintenance.h"
#include "web/shared_web_session.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"
#include "web/web_test_support.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace kestova;
using namespace Qt::StringLiterals;
using Server = test::LocalHttpServer;
using test::longWait;
using test::requestAction;
using test::runToEnd;
using test::slideWith;

using Kind = ActionRunner::RunState::Kind;

// Without a cookie source of its own, a runner reads the application's
// browser profiles.
class ActionRunnerProfileStore : public test::WebProfileTest
{
protected:
    // The application's store outlives the test: the clearings and
    // deletions still under way would list what they leave in settings that
    // are gone.
    ~ActionRunnerProfileStore() override { qDeleteAll(store.children()); }

    // Clears the profile (none: the shared session) and waits until it is
    // done.
    bool clear(const std::optional<QUuid> &profile)
    {
        auto *clearing = profile ? new ProfileSessionClearing(profile, store, &settings)
                                 : clearSharedWebSession(store, prefetcher);
        QSignalSpy finished(clearing, &ProfileSessionClearing::finished);
        return finished.wait(longWait) && finished.first().first().toBool();
    }

    // The Cookie header an action that sends the profile's cookies sends.
    QByteArray sentCookie(const std::optional<QUuid> &profile)
    {
        SlideAction action = requestAction(u"GET"_s, server.url(u"/api"_s));
        action.request.useProfileCookies = true;
        EXPECT_EQ(runToEnd(runner, action, slideWith(profile), &registry).kind, Kind::success);
        return server.lastRequestTo("/api").header("Cookie");
    }

    WebProfileStore &store = WebProfileStore::shared();
    WebPrefetcher prefetcher{store};
    QSettings settings{m_home.filePath(u"settings.ini"_s), QSettings::IniFormat};
    Server server;
    LiveWebViewRegistry registry;
    ActionRunner runner;
};

TEST_F(ActionRunnerProfileStore, SendsTheCookiesOfTheSlidesProfile)
{
    server.setRoute("/set", Server::Response{.headers = {{"Content-Type", "text/html"},
                                                         {"Set-Cookie", "signedIn=yes; Path=/"}},
                                             .body = "<html><body>set</body></html>"});
    server.setRoute("/api", Server::Response{.status = 200});
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPage> page(WebProfileStore::shared().createPage(profile, nullptr));
    ASSERT_TRUE(test::load(*page, server.url(u"/set"_s)));
    KESTOVA_WAIT_TRUE(!WebProfileStore::shared().cookies(profile)->cookies().isEmpty(), longWait);

    SlideAction action = requestAction(u"GET"_s, server.url(u"/api"_s));
    action.request.useProfileCookies = true;
    EXPECT_EQ(runToEnd(runner, action, slideWith(profile), &registry).kind, Kind::success);
    EXPECT_EQ(server.lastRequestTo("/api").header("Cookie"), "signedIn=yes");
    runToEnd(runner, action, slideWith(), &registry);
    EXPECT_EQ(server.lastRequestTo("/api").header("Cookie"), "");
}

// What servers set in answer to a runner's actions is part of the profile's
// session: clearing the profile, or the shared session, ends it.
TEST_F(ActionRunnerProfileStore, AClearingForgetsWhatServersSetInAnswerToActions)
{
    server.setRoute("/login", Server::Response{.headers = {{"Set-Cookie", "sid=abc; Path=/"}}});
    server.setRoute("/api", Server::Response{.status = 200});
    const auto signIn = [this](const std::optional<QUuid> &profile) {
        EXPECT_EQ(runToEnd(runner, requestAction(u"POST"_s, server.url(u"/login"_s)),
                           slideWith(profile), &registry)
                      .kind,
                  Kind::success);
    };
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // A deck may name a profile by the nil identifier: it is a profile of
    // its own, not the shared session.
    const QUuid nil;
    signIn(nil);
    EXPECT_EQ(sentCookie(std::nullopt), "");
    for (const std::optional<QUuid> &profile :
         {std::optional(a), std::optional(b), std::optional<QUuid>()})
        signIn(profile);

    ASSERT_TRUE(clear(a));
    EXPECT_EQ(sentCookie(a), "");
    EXPECT_EQ(sentCookie(b), "sid=abc");
    EXPECT_EQ(sentCookie(std::nullopt), "sid=abc");

    ASSERT_TRUE(clear(std::nullopt));
    EXPECT_EQ(sentCookie(std::nullopt), "");
    EXPECT_EQ(sentCookie(nil), "sid=abc");
    EXPECT_EQ(sentCookie(b), "sid=abc");

    // A runner made after a clearing starts from nothing, and one that
    // signs in again keeps the new sign-in.
    signIn(a);
    EXPECT_EQ(sentCookie(a), "sid=abc");
}

// A sign-in made on the page still on screen after a clearing is the
// profile's sign-in from then on: demo actions send it and the profile's
// next page has it; signing out there signs the profile out.
TEST_F(ActionRunnerProfileStore, ASignInOnThePageOnScreenAfterAClearingIsKept)
{
    server.setRoute("/page", Server::Response{.headers = {{"Content-Type", "text/html"},
                                                          {"Set-Cookie", "old=1; Path=/"}},
                                              .body = "<html><body>page</body></html>"});
    server.setRoute("/signin", Server::Response{.headers = {{"Content-Type", "text/html"},
                                                            {"Set-Cookie", "sid=new; Path=/"}},
                                                .body = "<html><body>welcome</body></html>"});
    server.setRoute("/plain", "<html><body>plain</body></html>", "text/html");
    server.setRoute("/api", Server::Response{.status = 200});
    const auto cookieCount = [this](const QUuid &profile) {
        return store.cookies(profile)->cookies().size();
    };
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPage> onScreen(store.createPage(profile, nullptr));
    ASSERT_TRUE(test::load(*onScreen, server.url(u"/page"_s)));
    KESTOVA_WAIT_EQ(cookieCount(profile), 1, longWait);
    ASSERT_TRUE(clear(profile));
    ASSERT_EQ(sentCookie(profile), "");

    // The page's sign-in form posts on the page itself.
    test::runScript(*onScreen, u"document.body.innerHTML = "
                               "\"<form method='post' action='/signin'><input name='u'></form>\";"
                               "document.forms[0].submit();"_s);
    KESTOVA_WAIT_EQ(
        test::runScript(*onScreen, u"document.body ? document.body.innerText : ''"_s).toString(),
        u"welcome"_s, longWait);
    EXPECT_EQ(server.lastRequestTo("/signin").method, "POST");
    KESTOVA_WAIT_EQ(cookieCount(profile), 1, longWait);
    EXPECT_EQ(sentCookie(profile), "sid=new");
    std::unique_ptr<WebPage> next(store.createPage(profile, nullptr));
    ASSERT_TRUE(test::load(*next, server.url(u"/plain"_s)));
    EXPECT_EQ(server.lastRequestTo("/plain").header("Cookie"), "sid=new");

    test::runScript(*onScreen, u"document.cookie = 'sid=; Max-Age=0; Path=/'"_s);
    KESTOVA_WAIT_EQ(cookieCount(profile), 0, longWait);
    EXPECT_EQ(sentCookie(profile), "");
}

namespace {

// The page on screen of a web slide, as a deck window shows it.
struct PageOnScreen
{
    PageOnScreen(const Slide &slide, LiveWebViewRegistry &registry, WebProfileStore &store,
                 WebPrefetcher &prefetcher)
        : pane(*slide.url, slide.browserProfileId, slide.id, 1.0,
               WebPaneWindow{std::nullopt, &registry}, nullptr,
               WebPaneServices{&store, &prefetcher})
    {}

    // The page's own script, waited for: what it gives once its promise
    // settles.
    QString run(const QString &script,
                const std::source_location &where = std::source_location::current())
    {
        return test::settledScript(*pane.page(), script, where);
    }

    WebPane pane;
};

// A server that holds its answer to the one request it gets until the test
// gives it.
class HeldAnswer
{
public:
    HeldAnswer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket,
                             [this] { m_request += m_socket->readAll(); });
        });
    }

    QUrl url(const QString &path) const
    {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
    }
    // The whole head of the request has arrived.
    bool asked() const { return m_request.contains("\r\n\r\n"); }
    void answer(const QByteArray &setCookie)
    {
        m_socket->write("HTTP/1.1 200 OK\r\nSet-Cookie: " + setCookie +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
};

QByteArray cookieValues(const ProfileCookies *cookies)
{
    QByteArrayList values;
    for (const QNetworkCookie &cookie : cookies->cookies())
        values.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    return values.join("; ");
}

} // namespace

// Every clearing signs out the page still on screen, also once it has signed
// in again after an earlier clearing: its own requests, a script run on it,
// a request action and a new page of the profile carry nothing of either
// sign-in.
TEST_F(ActionRunnerProfileStore, EveryClearingSignsOutThePageOnScreen)
{
    server.setRoute("/page", "<html><body>page</body></html>", "text/html");
    server.setRoute("/plain", "<html><body>plain</body></html>", "text/html");
    server.setRoute("/api", Server::Response{.status = 200});
    // Signs in whoever the query names.
    server.setRoute("/signin", [](const Server::Request &request) {
        const QByteArray who = request.target.mid(request.target.indexOf('=') + 1);
        return Server::Response{.headers = {{"Set-Cookie", "sid=" + who + "; Path=/"}}};
    });
    for (const std::optional<QUuid> &profile :
         {std::optional(QUuid::createUuid()), std::optional<QUuid>()}) {
        SCOPED_TRACE(profile ? "a deck profile" : "the shared session");
        Slide slide = slideWith(profile);
        slide.url = server.url(u"/page"_s);
        PageOnScreen onScreen(slide, registry, store, prefetcher);
        KESTOVA_WAIT_EQ(onScreen.pane.status().state, WebLoadStatus::State::loaded, longWait);
        WebPage *page = onScreen.pane.page();
        const auto signIn = [&](const QString &who) {
            EXPECT_EQ(
                onScreen.run(
                    u"return (await fetch('/signin?as=%1', {method: 'POST'})).status"_s.arg(who)),
                u"200"_s);
        };
        const auto pageSends = [&] {
            EXPECT_EQ(onScreen.run(u"return (await fetch('/api')).status"_s), u"200"_s);
            return server.lastRequestTo("/api").header("Cookie");
        };

        signIn(u"one"_s);
        ASSERT_EQ(pageSends(), "sid=one");
        ASSERT_TRUE(clear(profile));
        EXPECT_EQ(pageSends(), "");
        // Signed in again on the same page, whose storage the clearing gave
        // up: the sign-in is carried over to the profile's new storage.
        signIn(u"two"_s);
        ASSERT_EQ(pageSends(), "sid=two");
        KESTOVA_WAIT_EQ(cookieValues(store.cookies(profile)), "sid=two", longWait);
        ASSERT_EQ(sentCookie(profile), "sid=two");

        ASSERT_TRUE(clear(profile));
        EXPECT_EQ(onScreen.pane.page(), page);
        EXPECT_EQ(pageSends(), "");
        EXPECT_EQ(runToEnd(runner, test::scriptAction(u"await fetch('/api'); return 'sent'"_s),
                           slide, &registry),
                  ActionRunner::RunState::success(u"sent"_s));
        EXPECT_EQ(server.lastRequestTo("/api").header("Cookie"), "");
        EXPECT_EQ(sentCookie(profile), "");
        std::unique_ptr<WebPage> next(store.createPage(profile, nullptr));
        ASSERT_TRUE(test::load(*next, server.url(u"/plain"_s)));
        EXPECT_EQ(server.lastRequestTo("/plain").header("Cookie"), "");
    }
}

// What the sites of the page on screen stored before a clearing, its own and
// that of a frame from another origin, is gone for the page, which is not
// reloaded, and for a script run on it; the same sites in another profile
// keep their own.
TEST_F(ActionRunnerProfileStore, ThePageOnScreenLosesWhatItsSitesStoredBeforeAClearing)
{
    // Another origin on the same server.
    QUrl embedded = server.url(u"/embedded"_s);
    embedded.setHost(u"localhost"_s);
    // The site keeps a token everywhere a page can, and holds its database
    // open, as many do; the frame keeps one in its local and session storage.
    server.setRoute(
        "/store",
        "<html><body>store<iframe src='" + embedded.toEncoded() +
            "'></iframe><script>"
            "let frameStored = false, pageStored = false;"
            "const done = () => { window.stored = frameStored && pageStored; };"
            "addEventListener('message', (event) => {"
            "  if (event.data === 'stored') { frameStored = true; done(); } });"
            "localStorage.setItem('tok', 'T'); sessionStorage.setItem('tok', 'T');"
            "const opening = indexedDB.open('site', 1);"
            "opening.onupgradeneeded = () => opening.result.createObjectStore('kv');"
            "opening.onsuccess = () => { window.db = opening.result;"
            "  const putting = window.db.transaction('kv', 'readwrite');"
            "  putting.objectStore('kv').put('T', 'tok');"
            "  putting.oncomplete = async () => {"
            "    await (await caches.open('site')).put('/tok', new Response('T'));"
            "    await navigator.serviceWorker.register('/worker.js');"
            "    await navigator.serviceWorker.ready;"
            "    pageStored = true; done(); }; };"
            // What the site finds of its tokens.
            "const fromDatabase = (db) => new Promise((done) => {"
            "  try { const getting = db.transaction('kv').objectStore('kv').get('tok');"
            "    getting.onsuccess = () => done(getting.result ?? null);"
            "    getting.onerror = () => done(null); } catch (e) { done(null); } });"
            "const fromFrame = () => new Promise((done) => {"
            "  const listen = (event) => { if (!event.data.frame) return;"
            "    removeEventListener('message', listen); done(event.data.frame); };"
            "  addEventListener('message', listen); frames[0].postMessage('report', '*'); });"
            "window.found = async () => {"
            "  const opened = await new Promise((done) => { const again = indexedDB.open('site');"
            "    again.onsuccess = () => done(again.result); again.onerror = () => done(null); });"
            "  const cached = await caches.match('/tok');"
            "  const found = {local: localStorage.getItem('tok'),"
            "    session: sessionStorage.getItem('tok'),"
            "    database: opened && await fromDatabase(opened),"
            "    held: await fromDatabase(window.db),"
            "    cached: cached ? await cached.text() : null,"
            "    workers: (await navigator.serviceWorker.getRegistrations()).length,"
            "    frame: await fromFrame()};"
            "  if (opened) opened.close();"
            "  return JSON.stringify(found); };"
            "</script></body></html>",
        "text/html");
    server.setRoute("/embedded",
                    "<html><body>embedded<script>"
                    "localStorage.setItem('tok', 'F'); sessionStorage.setItem('tok', 'F');"
                    "addEventListener('message', (event) => { if (event.data !== 'report') return;"
                    "  event.source.postMessage({frame: {local: localStorage.getItem('tok'),"
                    "    session: sessionStorage.getItem('tok')}}, '*'); });"
                    "parent.postMessage('stored', '*');"
                    "</script></body></html>",
                    "text/html");
    server.setRoute("/worker.js", "self.addEventListener('fetch', () => {});", "text/javascript");
    const QString stored = uR"({"local":"T","session":"T","database":"T","held":"T",)"
                           uR"("cached":"T","workers":1,"frame":{"local":"F","session":"F"}})"_s;
    const QString nothing =
        uR"({"local":null,"session":null,"database":null,"held":null,"cached":null,)"
        uR"("workers":0,"frame":{"local":null,"session":null}})"_s;
    for (const std::optional<QUuid> &profile :
         {std::optional(QUuid::createUuid()), std::optional<QUuid>()}) {
        SCOPED_TRACE(profile ? "a deck profile" : "the shared session");
        Slide slide = slideWith(profile);
        slide.url = server.url(u"/store"_s);
        Slide other = slideWith(QUuid::createUuid());
        other.url = slide.url;
        PageOnScreen onScreen(slide, registry, store, prefetcher);
        PageOnScreen otherOnScreen(other, registry, store, prefetcher);
        for (PageOnScreen *shown : {&onScreen, &otherOnScreen}) {
            KESTOVA_WAIT_TRUE(
                test::runScript(*shown->pane.page(), u"window.stored === true"_s).toBool(),
                longWait);
        }
        ASSERT_EQ(onScreen.run(u"return await found()"_s), stored);
        test::runScript(*onScreen.pane.page(), u"window.marker = 42"_s);
        const qsizetype loads = test::pagePaths(server).count("/store");

        ASSERT_TRUE(clear(profile));
        EXPECT_EQ(test::pagePaths(server).count("/store"), loads);
        EXPECT_EQ(test::runScript(*onScreen.pane.page(), u"window.marker"_s).toInt(), 42);
        EXPECT_EQ(onScreen.run(u"return await found()"_s), nothing);
        EXPECT_EQ(runToEnd(runner, test::scriptAction(u"return await found()"_s), slide, &registry),
                  ActionRunner::RunState::success(nothing));
        EXPECT_EQ(otherOnScreen.run(u"return await found()"_s), stored);
    }
}

// The deletion of a profile ends its session for the runners as a clearing
// does: the profile an undo brings back sends nothing its servers set before.
// While another open deck still has the profile, its data stays, and so does
// what its servers set.
TEST_F(ActionRunnerProfileStore, ADeletedProfileTakesWhatItsServersSetAlong)
{
    server.setRoute("/login",
                    Server::Response{.headers = {{"Set-Cookie", "sid=viaaction; Path=/"}}});
    server.setRoute("/api", Server::Response{.status = 200});
    const QUuid deleted = QUuid::createUuid();
    const QUuid kept = QUuid::createUuid();
    for (const QUuid &profile : {deleted, kept}) {
        EXPECT_EQ(runToEnd(runner, requestAction(u"POST"_s, server.url(u"/login"_s)),
                           slideWith(profile), &registry)
                      .kind,
                  Kind::success);
    }
    ASSERT_EQ(sentCookie(deleted), "sid=viaaction");
    const QUuid window = QUuid::createUuid();
    const QUuid otherWindow = QUuid::createUuid();

    setDeckWindowProfiles(otherWindow, {deleted});
    EXPECT_EQ(removeProfileStore(deleted, window, store, prefetcher, &settings), nullptr);
    EXPECT_EQ(sentCookie(deleted), "sid=viaaction");

    removeDeckWindowProfiles(otherWindow);
    EXPECT_NE(removeProfileStore(deleted, window, store, prefetcher, &settings), nullptr);
    EXPECT_EQ(sentCookie(deleted), "");
    EXPECT_EQ(sentCookie(kept), "sid=viaaction");
}

// An answer that arrives after the profile was cleared belongs to the session
// that ended: what it sets is not kept. A sign-in after the clearing is.
TEST_F(ActionRunnerProfileStore, WhatAnAnswerSetsAfterAClearingIsNotKept)
{
    server.setRoute("/login", Server::Response{.headers = {{"Set-Cookie", "sid=again; Path=/"}}});
    server.setRoute("/api", Server::Response{.status = 200});
    HeldAnswer held;
    const QUuid profile = QUuid::createUuid();
    const SlideAction late = requestAction(u"POST"_s, held.url(u"/login"_s));
    QSignalSpy finished(runner.run(late, slideWith(profile), &registry), &ActionRun::finished);
    KESTOVA_WAIT_TRUE(held.asked(), longWait);

    ASSERT_TRUE(clear(profile));
    held.answer("sid=late; Path=/");
    ASSERT_TRUE(finished.wait(longWait));
    EXPECT_EQ(runner.state(late.id).kind, Kind::success);
    EXPECT_EQ(sentCookie(profile), "");

    EXPECT_EQ(runToEnd(runner, requestAction(u"POST"_s, server.url(u"/login"_s)),
                       slideWith(profile), &registry)
                  .kind,
              Kind::success);
    EXPECT_EQ(sentCookie(profile), "sid=again");
}

// A request under way when its profile's session is cleared (its server
// answers slowly, with a redirect): the hop it sends after the clearing
// carries nothing of the old session, neither the profile's cookies nor what
// servers set before.
TEST_F(ActionRunnerProfileStore, AHopSentAfterAClearingCarriesNothingOfTheOldSession)
{
    server.setRoute("/set", Server::Response{.headers = {{"Content-Type", "text/html"},
                                                         {"Set-Cookie", "sid=old; Path=/"}},
                                             .body = "<html><body>set</body></html>"});
    server.setRoute("/login",
                    Server::Response{.headers = {{"Set-Cookie", "gathered=old; Path=/"}}});
    server.setRoute("/slow", Server::Response{.status = 302,
                                              .headers = {{"Location", "/next"}},
                                              .answerDelay = std::chrono::milliseconds(1'500)});
    server.setRoute("/next", Server::Response{.status = 200});
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPage> page(store.createPage(profile, nullptr));
    ASSERT_TRUE(test::load(*page, server.url(u"/set"_s)));
    KESTOVA_WAIT_EQ(cookieValues(store.cookies(profile)), "sid=old", longWait);
    SlideAction login = requestAction(u"POST"_s, server.url(u"/login"_s));
    login.request.useProfileCookies = true;
    ASSERT_EQ(runToEnd(runner, login, slideWith(profile), &registry).kind, Kind::success);

    SlideAction slow = requestAction(u"GET"_s, server.url(u"/slow"_s));
    slow.request.useProfileCookies = true;
    QSignalSpy finished(runner.run(slow, slideWith(profile), &registry), &ActionRun::finished);
    KESTOVA_WAIT_EQ(server.lastRequestTo("/slow").header("Cookie"), "sid=old; gathered=old",
                    longWait);
    ASSERT_TRUE(clear(profile));
    // The run may end while the clearing is awaited.
    KESTOVA_WAIT_EQ(finished.count(), 1, longWait);
    EXPECT_EQ(runner.state(slow.id).kind, Kind::success);
    EXPECT_EQ(server.lastRequestTo("/next").method, "GET");
    EXPECT_EQ(server.lastRequestTo("/next").header("Cookie"), "");
}
