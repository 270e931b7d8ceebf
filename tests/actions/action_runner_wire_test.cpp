/*
 * Drives ActionRunner against local HTTP servers and checks what each request carried on the wire.
 * The fixture signs a browser profile in to one server, so that profile's cookie store holds a
 * host-only cookie. Each test builds a request action for a web slide bound to that profile and
 * runs it to the end through the runner and the live-view registry. It then reads back the
 * headers, method, body and TLS flag the servers recorded. The tests cover which credentials
 * follow a redirect, how a redirect status rewrites method and body, how a typed Cookie header
 * meets the profile's cookies, and how Secure cookies hold up against plain http.
 */
#include "action_run_support.h"
#include "actions/action_runner.h"
#include "support/local_http_server.h"
#include "web/live_web_view_registry.h"
#include "web/profile_cookies.h"
#include "web/web_profile_store.h"
#include "web/web_test_support.h"

#include <QByteArrayList>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kestova;
using namespace Qt::StringLiterals;
using Server = test::LocalHttpServer;
using test::longWait;

namespace {

// Every value the request carried under that name, in any letter case,
// joined by " | ": empty when there was none.
std::string headerValues(const Server::Request &request, const QByteArray &name)
{
    QByteArrayList values;
    // Names are compared without regard to case, so "cookie" and "COOKIE" both count. If a typed
    // "typed=1" and the profile's cookie arrived as two header lines, the result would be "typed=1
    // | session=profile", so a test that expects "typed=1" alone also catches duplicates.
    for (const auto &[key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    // An empty list joins to an empty string, which the cases below use to mean "nothing was
    // sent".
    return values.join(" | ").toStdString();
}

// Gives each field a fresh random identifier, so a test only has to state the name and the value.
HTTPHeaderField header(const QString &name, const QString &value)
{
    return {QUuid::createUuid(), name, value};
}

// Only the status and the Location header are set; everything else keeps the Response defaults.
// The location may be an absolute URL to another port or host, or a bare path such as "/next".
Server::Response redirect(int status, const QByteArray &location)
{
    return {.status = status, .headers = {{"Location", location}}};
}

// A certificate for 127.0.0.1 made for this run, which the transport trusts
// while this lives.
class TrustedTestCertificate
{
public:
    TrustedTestCertificate()
    {
        const QString certificatePath = m_dir.filePath(u"certificate.pem"_s);
        const QString keyPath = m_dir.filePath(u"key.pem"_s);
        // This needs an openssl binary on the path; if it cannot start, the wait below fails and
        // the test records it.
        QProcess openssl;
        openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                                     u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s,
                                     u"1"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                     u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, keyPath,
                                     u"-out"_s, certificatePath});
        EXPECT_TRUE(openssl.waitForFinished(longWait)) << "openssl did not run";
        // On a nonzero exit, openssl's stderr is printed with the failure.
        EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        QFile certificateFile(certificatePath);
        QFile keyFile(keyPath);
        EXPECT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        certificate = QSslCertificate(&certificateFile);
        // The algorithm given here must match the "-newkey ec" request above.
        key = QSslKey(&keyFile, QSsl::Ec);
        EXPECT_FALSE(certificate.isNull());
        EXPECT_FALSE(key.isNull());

        // m_previous was filled in by its member initializer before this body ran, so the copy is
        // the configuration that was in force before this object existed. Adding the certificate
        // as a CA and making the result the process-wide default lets the transport accept the
        // server's self-signed certificate.
        QSslConfiguration trusting = m_previous;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    // Restoring the saved default ends the trust when the object leaves scope. Copying is deleted
    // so that the restore happens only once.
    ~TrustedTestCertificate() { QSslConfiguration::setDefaultConfiguration(m_previous); }
    TrustedTestCertificate(const TrustedTestCertificate &) = delete;
    TrustedTestCertificate &operator=(const TrustedTestCertificate &) = delete;

    QSslCertificate certificate;
    QSslKey key;

private:
    // Holds the PEM files; they are removed together with the directory when the object is
    // destroyed.
    QTemporaryDir m_dir;
    const QSslConfiguration m_previous = QSslConfiguration::defaultConfiguration();
};

// Two services on one host, as a demo machine runs them: the action talks to
// `home`, whose address its browser profile is signed in to; `other` listens
// on another port. The profile's cookie is host-only for 127.0.0.1, and
// cookies say nothing about ports, so only the origin rule keeps it at home.
class ActionRunnerWire : public test::WebProfileTest
{
protected:
    // The sign-in page sets a host-only, port-less session cookie. The loop waits up to longWait
    // for the profile's cookie store to report it before any test runs. Forgetting requests
    // afterwards keeps the sign-in request out of what the tests read back.
    void SetUp() override
    {
        home.setRoute("/signin",
                      Server::Response{.headers = {{"Content-Type", "text/html"},
                                                   {"Set-Cookie", "session=profile; Path=/"}},
                                       .body = "<html><body>signed in</body></html>"});
        // Both servers answer /landing, so a redirect case can land on either of them.
        home.setRoute("/landing", Server::Response{.status = 200});
        other.setRoute("/landing", Server::Response{.status = 200});
        page.reset(WebProfileStore::shared().createPage(profile, nullptr));
        ASSERT_TRUE(test::load(*page, home.url(u"/signin"_s)));
        KESTOVA_WAIT_TRUE(!WebProfileStore::shared().cookies(profile)->cookies().isEmpty(),
                          longWait);
        home.forgetRequests();
    }

    // A web slide bound to the fixture's profile. The session=profile expectations below show that
    // actions run on it draw on that signed-in profile.
    Slide slide() const
    {
        Slide slide = newSlide(SlideLayout::web);
        slide.browserProfileId = profile;
        return slide;
    }

    Server home;
    Server other;
    // A new random profile for each test, so no cookies carry over between tests.
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPage> page;
    LiveWebViewRegistry registry;
    ActionRunner runner;
};

} // namespace

TEST_F(ActionRunnerWire, CredentialsFollowARedirectOnlyWithinTheOrigin)
{
    // Same port as home, but host "localhost": a different origin that the home server still
    // answers, which is why that case lands on &home.
    QUrl otherHost = home.url(u"/landing"_s);
    otherHost.setHost(u"localhost"_s);
    struct Case
    {
        const char *name;
        QList<HTTPHeaderField> headers;
        // Where the redirect leads and who answers there.
        QUrl landing;
        Server *landingServer;
        // What the first hop and the landing receive.
        std::string cookieAtHome;
        std::string authorizationAtHome;
        std::string cookieAtLanding;
        std::string authorizationAtLanding;
    };
    const HTTPHeaderField authorization = header(u"Authorization"_s, u"Bearer secret"_s);
    const HTTPHeaderField typedCookie = header(u"Cookie"_s, u"typed=1"_s);
    // Expectations left out stay empty, meaning nothing should arrive. For example, the first case
    // redirects to other's port: home gets session=profile and the bearer token, while other gets
    // neither, even though the host-only cookie matches 127.0.0.1. The third case spells the typed
    // header "cookie" in lower case.
    const Case cases[] = {
        {.name = "profile cookie and Authorization, same host on another port",
         .headers = {authorization},
         .landing = other.url(u"/landing"_s),
         .landingServer = &other,
         .cookieAtHome = "session=profile",
         .authorizationAtHome = "Bearer secret"},
        {.name = "typed Cookie and Authorization, same host on another port",
         .headers = {typedCookie, authorization},
         .landing = other.url(u"/landing"_s),
         .landingServer = &other,
         .cookieAtHome = "typed=1",
         .authorizationAtHome = "Bearer secret"},
        {.name = "typed Cookie, another host on the same port",
         .headers = {header(u"cookie"_s, u"typed=1"_s)},
         .landing = otherHost,
         .landingServer = &home,
         .cookieAtHome = "typed=1"},
        {.name = "typed Cookie and Authorization, same origin",
         .headers = {typedCookie, authorization},
         .landing = home.url(u"/landing"_s),
         .landingServer = &home,
         .cookieAtHome = "typed=1",
         .authorizationAtHome = "Bearer secret",
         .cookieAtLanding = "typed=1",
         .authorizationAtLanding = "Bearer secret"},
        {.name = "profile cookie, same origin",
         .landing = home.url(u"/landing"_s),
         .landingServer = &home,
         .cookieAtHome = "session=profile",
         .cookieAtLanding = "session=profile"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, lastRequestTo could return a request from an earlier case and let a
        // case pass whose landing was never reached.
        home.forgetRequests();
        other.forgetRequests();
        // Re-registering the route points /away at this case's landing.
        home.setRoute("/away", redirect(302, c.landing.toEncoded()));
        SlideAction action = test::requestAction(u"GET"_s, home.url(u"/away"_s));
        action.request.useProfileCookies = true;
        action.request.headers = c.headers;
        EXPECT_EQ(test::runToEnd(runner, action, slide(), &registry).kind,
                  ActionRunner::RunState::Kind::success);

        const Server::Request first = home.lastRequestTo("/away");
        const Server::Request landed = c.landingServer->lastRequestTo("/landing");
        // Stops this case unless the landing was recorded as a GET, since header checks on a
        // request that never arrived would mean nothing.
        ASSERT_EQ(landed.method.toStdString(), "GET");
        EXPECT_EQ(headerValues(first, "Cookie"), c.cookieAtHome);
        EXPECT_EQ(headerValues(first, "Authorization"), c.authorizationAtHome);
        EXPECT_EQ(headerValues(landed, "Cookie"), c.cookieAtLanding);
        EXPECT_EQ(headerValues(landed, "Authorization"), c.authorizationAtLanding);
    }
}

TEST_F(ActionRunnerWire, ATypedCookieHeaderIsSentAloneInAnyLetterCase)
{
    home.setRoute("/api", Server::Response{.status = 200});
    // useProfileCookies is on in each pass, yet only "typed=1" may arrive. The route is not reset
    // between passes; lastRequestTo reads the newest request.
    for (const QString &name : {u"Cookie"_s, u"COOKIE"_s, u"cookie"_s}) {
        SCOPED_TRACE(name.toStdString());
        SlideAction action = test::requestAction(u"GET"_s, home.url(u"/api"_s));
        action.request.useProfileCookies = true;
        action.request.headers = {header(name, u"typed=1"_s)};
        test::runToEnd(runner, action, slide(), &registry);
        EXPECT_EQ(headerValues(home.lastRequestTo("/api"), "Cookie"), "typed=1");
    }
}

TEST_F(ActionRunnerWire, ARedirectGivesTheNextHopItsMethodAndBody)
{
    home.setRoute("/next", Server::Response{.status = 200});
    const QByteArray body = "{\"a\":1}";
    struct Case
    {
        QByteArray method;
        int status;
        // What the next hop receives; a body comes with its content type.
        QByteArray nextMethod;
        bool keepsBody;
    };
    // Expected rule: 301 and 302 turn POST into GET and drop the body, while 302 keeps PUT with
    // its body; 303 turns anything but HEAD into GET; 307 and 308 keep both method and body. For
    // example, DELETE with 303 reaches /next as a GET with no body and no Content-Type.
    const Case cases[] = {
        {"POST", 301, "GET", false},  {"POST", 302, "GET", false},   {"PUT", 302, "PUT", true},
        {"HEAD", 303, "HEAD", false}, {"DELETE", 303, "GET", false}, {"POST", 307, "POST", true},
        {"POST", 308, "POST", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method.toStdString() + ' ' + std::to_string(c.status));
        home.forgetRequests();
        // A relative Location, resolved against /from on the same server.
        home.setRoute("/from", redirect(c.status, "/next"));
        SlideAction action =
            test::requestAction(QString::fromLatin1(c.method), home.url(u"/from"_s));
        action.request.body = QString::fromUtf8(body);
        EXPECT_EQ(test::runToEnd(runner, action, slide(), &registry).kind,
                  ActionRunner::RunState::Kind::success);
        EXPECT_EQ(home.lastRequestTo("/from").method.toStdString(), c.method.toStdString());
        const Server::Request next = home.lastRequestTo("/next");
        EXPECT_EQ(next.method.toStdString(), c.nextMethod.toStdString());
        EXPECT_EQ(next.body.toStdString(), c.keepsBody ? body.toStdString() : "");
        // The action sets no header, yet a kept body is expected to arrive labelled
        // application/json.
        EXPECT_EQ(headerValues(next, "Content-Type"), c.keepsBody ? "application/json" : "");
    }
}

// https and http on one host and port are two origins: what was sent over
// TLS does not go on in plain text.
TEST_F(ActionRunnerWire, CredentialsDoNotFollowARedirectFromHttpsToHttp)
{
    // Must outlive the run, because the default SSL configuration trusts the certificate only
    // while this object exists.
    const TrustedTestCertificate trusted;
    home.enableTls(trusted.certificate, trusted.key);
    // The Location is the plain-http URL of the same server, so only the scheme changes between
    // the two hops.
    home.setRoute("/away", redirect(302, home.url(u"/landing"_s).toEncoded()));
    SlideAction action = test::requestAction(u"GET"_s, home.secureUrl(u"/away"_s));
    action.request.useProfileCookies = true;
    action.request.headers = {header(u"Authorization"_s, u"Bearer secret"_s)};
    const auto state = test::runToEnd(runner, action, slide(), &registry);
    EXPECT_EQ(state.kind, ActionRunner::RunState::Kind::success) << state.text.toStdString();

    const Server::Request first = home.lastRequestTo("/away");
    const Server::Request landed = home.lastRequestTo("/landing");
    // Confirms the first hop really went over TLS, so the header checks below compare a TLS hop
    // with a plain one.
    EXPECT_TRUE(first.encrypted);
    EXPECT_EQ(headerValues(first, "Cookie"), "session=profile");
    EXPECT_EQ(headerValues(first, "Authorization"), "Bearer secret");
    ASSERT_EQ(landed.method.toStdString(), "GET");
    EXPECT_FALSE(landed.encrypted);
    EXPECT_EQ(headerValues(landed, "Cookie"), "");
    EXPECT_EQ(headerValues(landed, "Authorization"), "");
}

// What a server sets over plain http can neither plant a Secure cookie for
// the profile's https requests nor replace one that an https answer set.
TEST_F(ActionRunnerWire, PlainHttpAnswersCannotSetOrReplaceSecureCookies)
{
    const TrustedTestCertificate trusted;
    home.enableTls(trusted.certificate, trusted.key);
    // Both routes set sid on the same path, so a later answer could replace an earlier one; only
    // /secure marks it Secure.
    home.setRoute("/secure",
                  Server::Response{.headers = {{"Set-Cookie", "sid=1; Secure; Path=/"}}});
    home.setRoute("/plain", Server::Response{.headers = {{"Set-Cookie", "sid=2; Path=/"}}});
    home.setRoute("/echo", Server::Response{.status = 200});
    struct Case
    {
        const char *name;
        // Where the answers that set cookies come from, in order.
        QList<QUrl> setters;
        // What a request with the profile's cookies then sends, over https
        // and over http.
        QByteArray overHttps;
        QByteArray overHttp;
    };
    // Trace of the third case: https /secure stores the Secure sid=1, then http /plain tries to
    // set sid=2 and is refused. The https echo therefore sends sid=1, and the http echo sends
    // nothing because the cookie is Secure. In the fourth case, https replaces it with a
    // non-Secure sid=2, which both schemes then send.
    const Case cases[] = {
        {"a Secure cookie over http", {home.url(u"/secure"_s)}, "", ""},
        {"a Secure cookie over https", {home.secureUrl(u"/secure"_s)}, "sid=1", ""},
        {"a plain cookie over http in place of a Secure one",
         {home.secureUrl(u"/secure"_s), home.url(u"/plain"_s)},
         "sid=1",
         ""},
        {"a plain cookie over https in place of a Secure one",
         {home.secureUrl(u"/secure"_s), home.secureUrl(u"/plain"_s)},
         "sid=2",
         "sid=2"},
        {"a plain cookie over http", {home.url(u"/plain"_s)}, "sid=2", "sid=2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A profile of its own for each case, so nothing carries over.
        Slide fresh = newSlide(SlideLayout::web);
        fresh.browserProfileId = QUuid::createUuid();
        for (const QUrl &setter : c.setters) {
            // These setter actions leave useProfileCookies off, yet the echo expectations show
            // that their answers' cookies still land in the slide's profile.
            const auto set =
                test::runToEnd(runner, test::requestAction(u"GET"_s, setter), fresh, &registry);
            ASSERT_EQ(set.kind, ActionRunner::RunState::Kind::success) << set.text.toStdString();
        }
        // The https echo runs first, then the http one; the streamed URL shows which leg failed.
        for (const auto &[url, expected] : {std::pair(home.secureUrl(u"/echo"_s), c.overHttps),
                                            std::pair(home.url(u"/echo"_s), c.overHttp)}) {
            SlideAction echo = test::requestAction(u"GET"_s, url);
            echo.request.useProfileCookies = true;
            test::runToEnd(runner, echo, fresh, &registry);
            EXPECT_EQ(headerValues(home.lastRequestTo("/echo"), "Cookie"), expected.toStdString())
                << url.toString().toStdString();
        }
    }
}
