// Demo actions send what the slide's browser profile holds, and nothing of a
// session that ended: a clearing or the deletion of the profile takes what
// its servers set along, on the page still on screen too.

#include "actions/action_runner.h"

#include "action_run_support.h"
#include "support/local_http_server.h"
#include "web/live_web_view_registry.h"
#include "web/profile_cookies.h"
#include "web/profile_store_maintenance.h"
#include "web/shared_web_session.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"
#include "web/web_test_support.h"

#include <QSettings>
#include <QSignalSpy>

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
