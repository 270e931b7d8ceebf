/*
 * Tests ActionRunner's three paths: HTTP request actions, request actions that carry a browser
 * profile's cookies, and page scripts run in a live view. Each test runs actions against a local
 * HTTP server that records every request, so checks read the method, body and headers the runner
 * actually sent. A LiveWebViewRegistry maps a slide's id to the view a script or reload acts on. A
 * slide made by slideWith() that was never registered has no live view. The cookie fixture gives
 * its runner a callback that returns a profile's cookies, gathered from a real off-the-record
 * profile.
 */
#include "actions/action_runner.h"

#include "action_run_support.h"
#include "support/local_http_server.h"
#include "support/wait.h"
#include "web/live_web_view_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace kestova;
using namespace Qt::StringLiterals;
using Server = test::LocalHttpServer;
using test::longWait;
using test::requestAction;
using test::runToEnd;
using test::scriptAction;
using test::slideWith;

namespace {

// Starts the load and waits for loadFinished. Only a finished load whose flag is true counts as
// success, so a failed load and a timeout both return false.
bool load(QWebEnginePage &page, const QUrl &url)
{
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(url);
    return finished.wait(longWait) && finished.first().first().toBool();
}

// Keeps the recorded requests whose target equals the given one exactly, in the order they
// arrived. The query string is part of the target.
QList<Server::Request> requestsTo(const Server &server, const QByteArray &target)
{
    QList<Server::Request> found;
    for (const Server::Request &request : server.requests()) {
        if (request.target == target)
            found.append(request);
    }
    return found;
}

using Kind = ActionRunner::RunState::Kind;

// Short names for the RunState factories, so the script cases below read as expected outcomes.
const auto success = ActionRunner::RunState::success;
const auto failure = ActionRunner::RunState::failure;

// A page script and the state its run ends in.
struct ScriptCase
{
    QString script;
    ActionRunner::RunState state;
};

} // namespace

// Each test gets its own server, registry and runner. No view is registered, so any slide has no
// live view unless a test adds one.
class ActionRunnerHttp : public ::testing::Test
{
protected:
    Server server;
    LiveWebViewRegistry registry;
    ActionRunner runner;
};

TEST_F(ActionRunnerHttp, RecordsStatusTimeAndPreview)
{
    struct Case
    {
        int status;
        QByteArray body;
        Kind kind;
        QString pattern;
    };
    // Per the patterns, leading and trailing whitespace is trimmed and a newline becomes a space:
    // "  hello\n world " gives "hello  world". A body of only whitespace adds no preview line.
    // Statuses up to 399 count as success and 400 and above as failure.
    const Case cases[] = {
        {200, "  hello\n world ", Kind::success, u"^HTTP 200 · \\d+ ms\\nhello  world$"_s},
        {204, "", Kind::success, u"^HTTP 204 · \\d+ ms$"_s},
        {399, " \r\n ", Kind::success, u"^HTTP 399 · \\d+ ms$"_s},
        {400, "bad", Kind::failure, u"^HTTP 400 · \\d+ ms\\nbad$"_s},
        // What the server writes can turn neither the line nor what follows it.
        {200, "hello\xE2\x80\xAE", Kind::success, u"^HTTP 200 · \\d+ ms\\nhello$"_s},
        {500, "\xD7\xA9\xD7\x9C", Kind::failure,
         u"^HTTP 500 · \\d+ ms\\n\u2068\u05E9\u05DC\u2069$"_s},
        {503, "", Kind::failure, u"^HTTP 503 · \\d+ ms$"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Each status gets its own path, so one case's route can't answer another's request.
        const QByteArray path = "/status" + QByteArray::number(c.status);
        server.setRoute(path, Server::Response{.status = c.status, .body = c.body});
        const SlideAction action = requestAction(u"GET"_s, server.url(QString::fromLatin1(path)));
        const ActionRunner::RunState state = runToEnd(runner, action, slideWith(), &registry);
        EXPECT_EQ(state.kind, c.kind);
        // The time part is matched as any number of milliseconds, since it varies from run to run.
        EXPECT_TRUE(QRegularExpression(c.pattern).match(state.text).hasMatch())
            << state.text.toStdString();
    }
}

// A reloading action that fails must leave the live view alone. One that succeeds reloads it, and
// one with no registered view still succeeds but says so in its text.
TEST_F(ActionRunnerHttp, ReloadsTheLiveViewOnlyAfterSuccess)
{
    server.setRoute("/page", "<html><body>page</body></html>", "text/html");
    server.setRoute("/ok", Server::Response{.status = 200});
    server.setRoute("/fail", Server::Response{.status = 400});
    const Slide slide = slideWith();
    QWebEngineView view;
    ASSERT_TRUE(load(*view.page(), server.url(u"/page"_s)));
    registry.registerView(slide.id, &view);

    SlideAction failing = requestAction(u"GET"_s, server.url(u"/fail"_s));
    failing.reloadsLiveView = true;
    EXPECT_EQ(runToEnd(runner, failing, slide, &registry).kind, Kind::failure);
    // Gives a wrongly issued reload time to reach the server before the count is checked.
    QTest::qWait(300);
    EXPECT_EQ(requestsTo(server, "/page").size(), 1);

    SlideAction reloading = requestAction(u"GET"_s, server.url(u"/ok"_s));
    reloading.reloadsLiveView = true;
    const auto reloaded = runToEnd(runner, reloading, slide, &registry);
    EXPECT_EQ(reloaded.kind, Kind::success);
    EXPECT_FALSE(reloaded.text.contains(u"no live view"_s));
    // The reload is asynchronous, so the second request to /page is waited for rather than checked
    // at once.
    KESTOVA_WAIT_EQ(requestsTo(server, "/page").size(), 2, longWait);

    // A fresh slide's id was never registered, so the registry finds no view for it.
    const auto withoutView = runToEnd(runner, reloading, slideWith(), &registry);
    EXPECT_EQ(withoutView.kind, Kind::success);
    EXPECT_TRUE(withoutView.text.endsWith(u" · no live view to reload"_s))
        << withoutView.text.toStdString();
}

// Cancelling a run ends it as a failure with the transport's cancel message. Destroying the runner
// takes its run objects with it.
TEST_F(ActionRunnerHttp, CancelAbortsTheTransfer)
{
    server.setRoute("/hang", Server::Response{.neverAnswer = true});
    const SlideAction action = requestAction(u"GET"_s, server.url(u"/hang"_s));
    QSignalSpy received(&server, &Server::requestReceived);
    ActionRun *run = runner.run(action, slideWith(), &registry);
    QSignalSpy finished(run, &ActionRun::finished);
    // The request must be known to be on the server before the cancel, so that a transfer under
    // way is what gets aborted.
    ASSERT_TRUE(received.wait(longWait));
    EXPECT_EQ(runner.state(action.id).kind, Kind::running);
    run->cancel();
    ASSERT_TRUE(finished.wait(longWait));
    EXPECT_EQ(runner.state(action.id), ActionRunner::RunState::failure(u"Operation canceled"_s));

    // A runner released during a transfer takes the transfer with it.
    auto released = std::make_unique<ActionRunner>();
    QPointer<ActionRun> orphan = released->run(action, slideWith(), &registry);
    ASSERT_TRUE(received.wait(longWait));
    released.reset();
    // The QPointer turns null only because the run object was deleted along with its runner.
    EXPECT_TRUE(orphan.isNull());
    // Nothing of the transfer comes back to the runner that went.
    QTest::qWait(100);
}

// The transport ends a silent transfer as if it had been cancelled; the
// record says what happened.
TEST_F(ActionRunnerHttp, ASilentServerTimesOut)
{
    server.setRoute("/hang", Server::Response{.neverAnswer = true});
    const SlideAction action = requestAction(u"GET"_s, server.url(u"/hang"_s));
    // The timer measures how long the runner waited before giving up.
    QElapsedTimer elapsed;
    elapsed.start();
    const auto state = runToEnd(runner, action, slideWith(), &registry);
    EXPECT_EQ(state, ActionRunner::RunState::failure(u"The request timed out"_s));
    // The transport's timer is coarse and may fire up to a twentieth early.
    EXPECT_GE(elapsed.elapsed(), ActionRunner::transferTimeoutMilliseconds * 9 / 10);
}

// A line break in a header name or value, or a method with spaces in it, fails the action before
// anything is sent. None of the three may reach the server at all.
TEST_F(ActionRunnerHttp, UnsafeRequestsSendNothing)
{
    server.setRoute("/target", Server::Response{.status = 200});
    SlideAction badName = requestAction(u"GET"_s, server.url(u"/target"_s));
    badName.request.headers = {{QUuid::createUuid(), u"X\r\nInjected"_s, u"1"_s}};
    SlideAction badValue = requestAction(u"GET"_s, server.url(u"/target"_s));
    badValue.request.headers = {{QUuid::createUuid(), u"X-A"_s, u"1\nInjected: yes"_s}};
    const SlideAction badMethod = requestAction(u"GET / HTTP/1.1"_s, server.url(u"/target"_s));
    for (const SlideAction &action : {badName, badValue, badMethod})
        EXPECT_EQ(runToEnd(runner, action, slideWith(), &registry).kind, Kind::failure);
    // Gives any request that was wrongly sent time to arrive before the server's log is read.
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A 307 keeps the method, body and content type. A 303 or 302 turns the request into a bodyless
// GET. Redirects to non-http(s) URLs fail, and a redirect loop stops at the runner's limit.
TEST_F(ActionRunnerHttp, RedirectsKeepOrDropTheMethodAndBody)
{
    // The 307 uses an absolute Location, the 303 an absolute path and the 302 a relative "echo",
    // which resolves against /r302 to /echo.
    const QByteArray echo = server.url(u"/echo"_s).toEncoded();
    server.setRoute("/echo", Server::Response{.status = 200, .body = "echoed"});
    server.setRoute("/r307", Server::Response{.status = 307, .headers = {{"Location", echo}}});
    server.setRoute("/r303", Server::Response{.status = 303, .headers = {{"Location", "/echo"}}});
    server.setRoute("/r302", Server::Response{.status = 302, .headers = {{"Location", "echo"}}});
    server.setRoute("/ftp", Server::Response{.status = 302, .headers = {{"Location", "ftp://x/"}}});
    server.setRoute("/turned", Server::Response{.status = 302,
                                                .headers = {{"Location", "ftp://x/\xE2\x80\xAE"}}});
    server.setRoute("/loop", Server::Response{.status = 302, .headers = {{"Location", "/loop"}}});

    struct Case
    {
        QString path;
        QByteArray method;
        QByteArray body;
        QByteArray contentType;
    };
    const Case cases[] = {
        {u"/r307"_s, "POST", "{\"a\":1}", "application/json"},
        {u"/r303"_s, "GET", "", ""},
        {u"/r302"_s, "GET", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The method is given in lower case, and the 307 case expects "POST" on the wire, so the
        // runner sends it in upper case.
        SlideAction action = requestAction(u"post"_s, server.url(c.path));
        // This body gets Content-Type application/json, and only the 307 hop must still carry it.
        action.request.body = u"{\"a\":1}"_s;
        const auto state = runToEnd(runner, action, slideWith(), &registry);
        EXPECT_EQ(state.kind, Kind::success);
        EXPECT_TRUE(state.text.endsWith(u"\nechoed"_s)) << state.text.toStdString();
        // The last request is the one that followed the redirect. Each case's first request went
        // to its redirecting path.
        const Server::Request last = server.requests().last();
        EXPECT_EQ(last.target, "/echo");
        EXPECT_EQ(last.method, c.method);
        EXPECT_EQ(last.body, c.body);
        EXPECT_EQ(last.header("Content-Type"), c.contentType);
    }

    const auto toFtp =
        runToEnd(runner, requestAction(u"GET"_s, server.url(u"/ftp"_s)), slideWith(), &registry);
    EXPECT_EQ(toFtp, ActionRunner::RunState::failure(
                         u"The server redirected to \"ftp://x/\", which isn't an http(s) URL"_s));
    const auto turned =
        runToEnd(runner, requestAction(u"GET"_s, server.url(u"/turned"_s)), slideWith(), &registry);
    EXPECT_EQ(turned, ActionRunner::RunState::failure(
                          u"The server redirected to \"ftp://x/\", which isn't an http(s) URL"_s));
    const qsizetype before = server.requests().size();
    const auto looping =
        runToEnd(runner, requestAction(u"GET"_s, server.url(u"/loop"_s)), slideWith(), &registry);
    EXPECT_EQ(looping, ActionRunner::RunState::failure(u"Too many redirects"_s));
    // The server sees the first request plus one request per followed redirect, and the runner
    // fails instead of following one more.
    EXPECT_EQ(server.requests().size() - before, ActionRunner::maximumRedirects + 1);
}

// Cookies as a real page leaves them in its profile's store.
class ActionRunnerCookies : public ::testing::Test
{
protected:
    // A real page loads /set and leaves two cookies in profileA: whole with Path=/ and apionly
    // with Path=/api. The runner later reads them through its cookie callback.
    void SetUp() override
    {
        server.setRoute("/set",
                        Server::Response{.headers = {{"Content-Type", "text/html"},
                                                     {"Set-Cookie", "whole=1; Path=/"},
                                                     {"Set-Cookie", "apionly=2; Path=/api"}},
                                         .body = "<html><body>set</body></html>"});
        // The listener is connected before the load, so neither cookie the page sets is missed.
        collect(profileA.cookieStore());
        // The page is a local, so it is destroyed at the end of SetUp, before the profile it was
        // made from.
        QWebEnginePage page(&profileA);
        ASSERT_TRUE(load(page, server.url(u"/set"_s)));
        // Cookies reach the store after the load finishes, so their count is waited for.
        KESTOVA_WAIT_EQ(cookiesA.size(), 2, longWait);
    }

    void collect(QWebEngineCookieStore *store)
    {
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                         [this](const QNetworkCookie &cookie) { cookiesA.append(cookie); });
    }

    SlideAction cookieAction(const QUrl &url)
    {
        SlideAction action = requestAction(u"GET"_s, url);
        action.request.useProfileCookies = true;
        return action;
    }

    Server server;
    // A QWebEngineProfile built without a storage name is off the record, so nothing it stores
    // outlives the test.
    QWebEngineProfile profileA;
    QList<QNetworkCookie> cookiesA;
    const QUuid idA = QUuid::createUuid();
    const QUuid idB = QUuid::createUuid();
    LiveWebViewRegistry registry;
    // Declared after idA and cookiesA, which the callback reads, so both exist before the runner
    // does. Every profile other than idA, the shared session included, gets no cookies.
    ActionRunner runner{[this](const std::optional<QUuid> &profile) {
        return profile == idA ? cookiesA : QList<QNetworkCookie>();
    }};
};

// Profile cookies go only with requests whose host and path match. A different profile, a
// different host on the same server, or turning the option off sends none.
TEST_F(ActionRunnerCookies, SendsAProfilesCookiesOnlyToTheirHostAndPath)
{
    server.setRoute("/api/data", Server::Response{.status = 200});
    runToEnd(runner, cookieAction(server.url(u"/api/data"_s)), slideWith(idA), &registry);
    // Both cookies match /api/data: whole through Path=/ and apionly through Path=/api.
    EXPECT_EQ(server.lastRequestTo("/api/data").header("Cookie"), "whole=1; apionly=2");

    runToEnd(runner, cookieAction(server.url(u"/api/data"_s)), slideWith(idB), &registry);
    EXPECT_EQ(server.lastRequestTo("/api/data").header("Cookie"), "");

    QUrl otherHost = server.url(u"/api/data"_s);
    // Renaming the host gives a host the cookies were not set for, even though the server is the
    // same.
    otherHost.setHost(u"localhost"_s);
    runToEnd(runner, cookieAction(otherHost), slideWith(idA), &registry);
    EXPECT_EQ(server.lastRequestTo("/api/data").header("Cookie"), "");

    SlideAction off = cookieAction(server.url(u"/api/data"_s));
    off.request.useProfileCookies = false;
    runToEnd(runner, off, slideWith(idA), &registry);
    EXPECT_EQ(server.lastRequestTo("/api/data").header("Cookie"), "");
}

// The login is sent without profile cookies, yet the server's cookies are still kept for the
// slide's profile in this runner. For a name the profile already has, the profile's cookie is the
// one sent, as "whole=1" in the first case shows.
TEST_F(ActionRunnerCookies, ServerSetCookiesStayWithTheirProfile)
{
    // The server also sets a cookie of the name the profile already has.
    server.setRoute("/login", Server::Response{.headers = {{"Set-Cookie", "jar=1; Path=/"},
                                                           {"Set-Cookie", "whole=9; Path=/"}}});
    server.setRoute("/api/data", Server::Response{.status = 200});
    runToEnd(runner, requestAction(u"POST"_s, server.url(u"/login"_s)), slideWith(idA), &registry);

    SlideAction typed = cookieAction(server.url(u"/api/data"_s));
    // A Cookie header typed into the action replaces both the profile's cookies and what servers
    // set, whatever the slide's profile.
    typed.request.headers = {{QUuid::createUuid(), u"Cookie"_s, u"typed=1"_s}};
    SlideAction off = cookieAction(server.url(u"/api/data"_s));
    off.request.useProfileCookies = false;
    struct Case
    {
        const char *what;
        SlideAction action;
        Slide slide;
        QByteArray cookie;
    };
    const Case cases[] = {
        {"profile cookies of the profile the cookie was set for",
         cookieAction(server.url(u"/api/data"_s)), slideWith(idA), "whole=1; apionly=2; jar=1"},
        {"another profile", cookieAction(server.url(u"/api/data"_s)), slideWith(idB), ""},
        {"the shared session", cookieAction(server.url(u"/api/data"_s)), slideWith(), ""},
        {"profile cookies off", off, slideWith(idA), ""},
        {"a typed Cookie header", typed, slideWith(idA), "typed=1"},
        {"a typed Cookie header of another profile", typed, slideWith(idB), "typed=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runToEnd(runner, c.action, c.slide, &registry).kind, Kind::success);
        EXPECT_EQ(server.lastRequestTo("/api/data").header("Cookie"), c.cookie);
    }

    // What profile B's server sets goes with B's requests only.
    runToEnd(runner, requestAction(u"POST"_s, server.url(u"/login"_s)), slideWith(idB), &registry);
    runToEnd(runner, cookieAction(server.url(u"/api/data"_s)), slideWith(idB), &registry);
    // B has no profile cookies, so only what the server set for B is sent, including whole=9,
    // since B has no whole of its own.
    EXPECT_EQ(server.lastRequestTo("/api/data").header("Cookie"), "jar=1; whole=9");
    // A new runner starts without the cookies servers set for earlier runs, so these cookies live
    // in the runner that received them.
    ActionRunner fresh;
    runToEnd(fresh, cookieAction(server.url(u"/api/data"_s)), slideWith(idB), &registry);
    EXPECT_EQ(server.lastRequestTo("/api/data").header("Cookie"), "");
}

// A redirect to another host drops Cookie and Authorization but keeps other typed headers. A
// redirect within the origin keeps Authorization and works out the cookies again for the new path.
TEST_F(ActionRunnerCookies, RedirectsCarryCredentialsOnlyWithinTheOrigin)
{
    QUrl elsewhere = server.url(u"/landing"_s);
    elsewhere.setHost(u"localhost"_s);
    server.setRoute("/landing", Server::Response{.status = 200});
    server.setRoute("/other", Server::Response{.status = 200});
    server.setRoute(
        "/api/away",
        Server::Response{.status = 302, .headers = {{"Location", elsewhere.toEncoded()}}});
    server.setRoute("/api/out",
                    Server::Response{.status = 302, .headers = {{"Location", "/other"}}});

    SlideAction away = cookieAction(server.url(u"/api/away"_s));
    away.request.headers = {{QUuid::createUuid(), u"Authorization"_s, u"Bearer secret"_s},
                            {QUuid::createUuid(), u"X-Kept"_s, u"yes"_s}};
    EXPECT_EQ(runToEnd(runner, away, slideWith(idA), &registry).kind, Kind::success);
    const auto first = requestsTo(server, "/api/away");
    const auto second = requestsTo(server, "/landing");
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    // The first hop carries what the cookie callback gives for idA that matches /api/away.
    EXPECT_EQ(first.first().header("Cookie"), "whole=1; apionly=2");
    EXPECT_EQ(first.first().header("Authorization"), "Bearer secret");
    EXPECT_EQ(second.first().header("Cookie"), "");
    EXPECT_EQ(second.first().header("Authorization"), "");
    EXPECT_EQ(second.first().header("X-Kept"), "yes");

    SlideAction out = cookieAction(server.url(u"/api/out"_s));
    out.request.headers = {{QUuid::createUuid(), u"Authorization"_s, u"Bearer secret"_s}};
    EXPECT_EQ(runToEnd(runner, out, slideWith(idA), &registry).kind, Kind::success);
    const auto other = requestsTo(server, "/other");
    ASSERT_EQ(other.size(), 1);
    // apionly has Path=/api, so it doesn't match /other, and only whole is sent on that hop.
    EXPECT_EQ(other.first().header("Cookie"), "whole=1");
    EXPECT_EQ(other.first().header("Authorization"), "Bearer secret");
}

// SetUp registers the fixture's view for the fixture's slide, so script actions on that slide run
// in this view. Each test loads its own page into it first.
class ActionRunnerScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.setRoute("/page", "<html><body>page</body></html>", "text/html");
        server.setRoute("/other", "<html><body>other</body></html>", "text/html");
        // This page's policy forbids all scripts, including eval. It checks what the runner's own
        // script can still do.
        server.setRoute("/csp",
                        Server::Response{.headers = {{"Content-Type", "text/html"},
                                                     {"Content-Security-Policy",
                                                      "default-src 'none'; script-src 'none'"}},
                                         .body = "<html><body>strict</body></html>"});
        registry.registerView(slide.id, &view);
    }

    Server server;
    LiveWebViewRegistry registry;
    ActionRunner runner;
    QWebEngineView view;
    const Slide slide = slideWith();
};

TEST_F(ActionRunnerScript, RecordsWhatTheScriptGives)
{
    ASSERT_TRUE(load(*view.page(), server.url(u"/page"_s)));
    // Scripts use return and await at top level. A missing or undefined return gives "Done", other
    // values are turned to text with objects as JSON, and thrown errors or rejections fail with
    // their message. Text outside the page's own direction is wrapped in the marks the expected
    // value shows, and the trailing character in the 'abc' case is dropped.
    const ScriptCase cases[] = {
        {u"return 'abc'"_s, success(u"abc"_s)},
        {u"return 42"_s, success(u"42"_s)},
        {u"document.title = 'x'"_s, success(u"Done"_s)},
        {u"return undefined"_s, success(u"Done"_s)},
        {u"return null"_s, success(u"null"_s)},
        {u"return {a: [1, 'x/y'], b: true}"_s, success(u"{\"a\":[1,\"x/y\"],\"b\":true}"_s)},
        {u"return document.body.textContent"_s, success(u"page"_s)},
        {u"await new Promise(r => setTimeout(r, 200)); return 'late'"_s, success(u"late"_s)},
        {u"throw new Error('boom')"_s, failure(u"boom"_s)},
        {u"return 'abc\\u202E'"_s, success(u"abc"_s)},
        {u"throw new Error('\\u05E9\\u05DC')"_s, failure(u"\u2068\u05E9\u05DC\u2069"_s)},
        {u"await Promise.reject('nope')"_s, failure(u"nope"_s)},
        {u"return ("_s, failure(u"The script could not be parsed"_s)},
        {u"location.href = '/other'; await new Promise(r => setTimeout(r, 10000))"_s,
         failure(u"The page went away before the script finished"_s)},
    };
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        EXPECT_EQ(runToEnd(runner, scriptAction(c.script), slide, &registry), c.state);
    }
}

TEST_F(ActionRunnerScript, AScriptThatNavigatesAndReturnsSucceeds)
{
    server.setRoute("/links",
                    "<html><body><a id='go' href='/other'>go</a>"
                    "<form id='form' action='/other'><input name='q' value='1'>"
                    "<button id='send'>send</button></form></body></html>",
                    "text/html");
    // A script that starts a navigation and returns, or ends without a value, succeeds with what
    // it returned. One that throws after starting a navigation still fails with its error.
    const ScriptCase cases[] = {
        {u"document.getElementById('go').click()"_s, success(u"Done"_s)},
        {u"document.getElementById('send').click(); return 'sent'"_s, success(u"sent"_s)},
        {u"document.getElementById('form').submit()"_s, success(u"Done"_s)},
        {u"location = '/other'; return 7"_s, success(u"7"_s)},
        {u"await null; location.href = '/other'"_s, success(u"Done"_s)},
        {u"document.getElementById('go').click(); throw new Error('stuck')"_s, failure(u"stuck"_s)},
    };
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        // A view of its own, so that no load of the case before is awaited.
        QWebEngineView caseView;
        // Registering the same slide id again points the slide at this case's view.
        registry.registerView(slide.id, &caseView);
        ASSERT_TRUE(load(*caseView.page(), server.url(u"/links"_s)));
        const auto state = runToEnd(runner, scriptAction(c.script), slide, &registry);
        EXPECT_EQ(state, c.state) << state.text.toStdString();
        // Confirms the navigation the script started actually happened, whatever state the run
        // reported.
        KESTOVA_WAIT_EQ(caseView.page()->url().path(), u"/other"_s, longWait);
    }
}

TEST_F(ActionRunnerScript, RunsUnderAPolicyForbiddingScriptsAndEval)
{
    ASSERT_TRUE(load(*view.page(), server.url(u"/csp"_s)));
    // Under this policy eval throws, so the first script fails.
    EXPECT_EQ(
        runToEnd(runner, scriptAction(u"return eval('1 + 1') ?? 'x'"_s), slide, &registry).kind,
        Kind::failure);
    // The runner's own script still runs despite script-src 'none', and it reads the page's text
    // after an await.
    EXPECT_EQ(runToEnd(runner, scriptAction(u"await null; return document.body.textContent"_s),
                       slide, &registry),
              ActionRunner::RunState::success(u"strict"_s));
}

TEST_F(ActionRunnerScript, NeedsALiveView)
{
    // The first slide was never registered. The second slide is registered, but no registry is
    // given. Both end with the same failure.
    EXPECT_EQ(runToEnd(runner, scriptAction(u"return 1"_s), slideWith(), &registry),
              ActionRunner::RunState::failure(u"No live browser view for this slide"_s));
    EXPECT_EQ(runToEnd(runner, scriptAction(u"return 1"_s), slide, nullptr),
              ActionRunner::RunState::failure(u"No live browser view for this slide"_s));
}

// A successful script with reloadsLiveView reloads the view after the script's result is recorded.
TEST_F(ActionRunnerScript, ReloadsAfterTheScript)
{
    ASSERT_TRUE(load(*view.page(), server.url(u"/page"_s)));
    SlideAction action = scriptAction(u"return 'ran'"_s);
    action.reloadsLiveView = true;
    EXPECT_EQ(runToEnd(runner, action, slide, &registry),
              ActionRunner::RunState::success(u"ran"_s));
    KESTOVA_WAIT_EQ(requestsTo(server, "/page").size(), 2, longWait);
}
