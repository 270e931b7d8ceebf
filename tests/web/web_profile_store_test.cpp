#include "web/profile_cookies.h"
#include "web/web_profile_store.h"

#include "web_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <memory>

using namespace kestova;
using test::WebProfileTest;

namespace {

const QByteArray html = "text/html";

QStringList cookieNames(const QList<QNetworkCookie> &cookies)
{
    QStringList names;
    for (const QNetworkCookie &cookie : cookies)
        names.append(QString::fromUtf8(cookie.name()));
    names.sort();
    return names;
}

// The files in `folder` this process holds open.
QStringList openFilesIn(const QString &folder)
{
    const QString inside = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    QStringList open;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &descriptor :
         descriptors.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = descriptor.symLinkTarget();
        if (target.startsWith(inside))
            open.append(target.mid(inside.size()));
    }
    return open;
}

} // namespace

using WebProfileStoreTest = WebProfileTest;

TEST_F(WebProfileStoreTest, OnePersistentProfileObjectPerIdentifier)
{
    WebProfileStore store;
    const QUuid idA = QUuid::createUuid();
    const QUuid idB = QUuid::createUuid();

    QWebEngineProfile *a = store.profile(idA);
    EXPECT_EQ(store.profile(idA), a);
    EXPECT_EQ(store.cookies(idA), store.cookies(idA));
    EXPECT_NE(store.profile(idB), a);
    EXPECT_EQ(a->storageName(), profileStorageName(idA));
    EXPECT_EQ(a->persistentStoragePath(), profileFolders(idA).data);
    EXPECT_EQ(a->cachePath(), profileFolders(idA).cache);
    EXPECT_TRUE(a->persistentStoragePath().startsWith(m_home.path()));
    EXPECT_FALSE(a->isOffTheRecord());

    // Slides without a profile share one session that, unlike the engine's
    // default profile, keeps its data.
    QWebEngineProfile *shared = store.profile(std::nullopt);
    EXPECT_EQ(store.profile(std::nullopt), shared);
    EXPECT_NE(shared, a);
    EXPECT_NE(shared, QWebEngineProfile::defaultProfile());
    EXPECT_FALSE(shared->isOffTheRecord());
    EXPECT_EQ(shared->storageName(), QStringLiteral("Shared"));
    EXPECT_TRUE(shared->persistentStoragePath().startsWith(m_home.path()));
}

TEST_F(WebProfileStoreTest, ForgottenProfileServesUntilItsLastPageIsGone)
{
    WebProfileStore store;
    const QUuid id = QUuid::createUuid();
    QPointer<QWebEngineProfile> profile = store.profile(id);
    auto page = std::unique_ptr<WebPage>(store.createPage(id, nullptr));
    auto second = std::unique_ptr<WebPage>(store.createPage(id, nullptr));
    EXPECT_EQ(page->profile(), profile);
    EXPECT_EQ(store.livePageCount(id), 2);
    EXPECT_EQ(store.livePageCount(std::nullopt), 0);

    // Never two objects over the same files: the forgotten one still serves.
    EXPECT_FALSE(store.forgetProfile(id));
    EXPECT_EQ(store.profile(id), profile);
    second.reset();
    EXPECT_EQ(store.livePageCount(id), 1);
    ASSERT_FALSE(profile.isNull());
    page.reset();
    EXPECT_TRUE(profile.isNull());

    // The next request makes it anew; forgetting a profile without pages
    // deletes it at once.
    profile = store.profile(id);
    ASSERT_FALSE(profile.isNull());
    EXPECT_TRUE(store.forgetProfile(id));
    EXPECT_TRUE(profile.isNull());
    EXPECT_TRUE(store.forgetProfile(QUuid::createUuid()));
}

TEST_F(WebProfileStoreTest, PagesRunScriptsAndReportFailuresThemselves)
{
    test::LocalHttpServer server;
    server.setRoute("/script", "<html><body><script>document.title = 'ran'</script></body></html>",
                    html);
    WebProfileStore store;
    std::unique_ptr<WebPage> page(store.createPage(std::nullopt, nullptr));
    EXPECT_EQ(page->loadStatus(), WebLoadStatus{});

    ASSERT_TRUE(test::load(*page, server.url("/script")));
    EXPECT_EQ(page->title(), QStringLiteral("ran"));

    // A refused connection fails with the engine's text and shows no error
    // page of the engine's own.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    EXPECT_FALSE(test::load(*page, refused));
    EXPECT_EQ(page->loadStatus().state, WebLoadStatus::State::failed);
    EXPECT_FALSE(page->loadStatus().message.isEmpty());
    EXPECT_EQ(test::runScript(*page, QStringLiteral("document.body ? document.body.innerText : ''"))
                  .toString(),
              QString());
}

// Profile A gets a cookie from a response and one from a script; neither may
// reach the mirror or the requests of profile B or of the shared session.
TEST_F(WebProfileStoreTest, CookiesStayInTheirProfile)
{
    test::LocalHttpServer server;
    server.setRoute(
        "/set",
        test::LocalHttpServer::Response{
            .headers = {{"Content-Type", "text/html"}, {"Set-Cookie", "fromServer=1; Path=/"}},
            .body = "<html><body><script>document.cookie = 'fromScript=2; path=/'</script>"
                    "</body></html>"});
    server.setRoute("/next", "<html><body>next</body></html>", html);
    WebProfileStore store;
    const QUuid idA = QUuid::createUuid();
    const QUuid idB = QUuid::createUuid();

    std::unique_ptr<WebPage> pageA(store.createPage(idA, nullptr));
    ASSERT_TRUE(test::load(*pageA, server.url("/set")));
    KESTOVA_WAIT_EQ(cookieNames(store.cookies(idA)->cookies()),
                    QStringList({"fromScript", "fromServer"}), test::expectedWaitMs);
    ASSERT_TRUE(test::load(*pageA, server.url("/next")));
    const QByteArray sentByA = server.lastRequestTo("/next").header("Cookie");
    EXPECT_TRUE(sentByA.contains("fromServer=1")) << sentByA.toStdString();
    EXPECT_TRUE(sentByA.contains("fromScript=2")) << sentByA.toStdString();

    for (const std::optional<QUuid> &other : {std::optional<QUuid>(idB), std::optional<QUuid>()}) {
        std::unique_ptr<WebPage> page(store.createPage(other, nullptr));
        ASSERT_TRUE(test::load(*page, server.url("/next")));
        EXPECT_TRUE(server.lastRequestTo("/next").header("Cookie").isEmpty());
        EXPECT_TRUE(store.cookies(other)->cookies().isEmpty());
    }
    EXPECT_EQ(cookieNames(store.cookies(idA)->cookies()),
              QStringList({"fromScript", "fromServer"}));
}

// An overwrite replaces the mirrored cookie, and a removal takes it out.
TEST_F(WebProfileStoreTest, MirrorFollowsOverwritesAndRemovals)
{
    test::LocalHttpServer server;
    server.setRoute("/page", "<html><body>page</body></html>", html);
    WebProfileStore store;
    const QUuid id = QUuid::createUuid();
    std::unique_ptr<WebPage> page(store.createPage(id, nullptr));
    ASSERT_TRUE(test::load(*page, server.url("/page")));
    ProfileCookies *mirror = store.cookies(id);

    test::runScript(
        *page, QStringLiteral("document.cookie = 'a=1; path=/'; document.cookie = 'b=1; path=/'"));
    KESTOVA_WAIT_EQ(cookieNames(mirror->cookies()), QStringList({"a", "b"}), test::expectedWaitMs);
    test::runScript(*page, QStringLiteral("document.cookie = 'a=2; path=/'"));
    KESTOVA_WAIT_EQ(mirror->cookies().size() == 2 && mirror->cookies().last().value() == "2", true,
                    test::expectedWaitMs);
    EXPECT_EQ(cookieNames(mirror->cookies()), QStringList({"a", "b"}));
    test::runScript(*page, QStringLiteral("document.cookie = 'b=; path=/; max-age=0'"));
    KESTOVA_WAIT_EQ(cookieNames(mirror->cookies()), QStringList({"a"}), test::expectedWaitMs);
}

// A persistent cookie and local storage outlive the profile object; the
// mirror of the profile made anew lists the cookie before any page exists.
TEST_F(WebProfileStoreTest, PersistentDataSurvivesMakingTheProfileAnew)
{
    test::LocalHttpServer server;
    server.setRoute(
        "/set",
        test::LocalHttpServer::Response{
            .headers = {{"Content-Type", "text/html"},
                        {"Set-Cookie", "kept=1; Max-Age=3600; Path=/"},
                        {"Set-Cookie", "session=1; Path=/"}},
            .body = "<html><body><script>localStorage.setItem('note', 'remembered')</script>"
                    "</body></html>"});
    server.setRoute("/check", "<html><body>check</body></html>", html);
    const QUuid id = QUuid::createUuid();
    {
        WebProfileStore store;
        std::unique_ptr<WebPage> page(store.createPage(id, nullptr));
        ASSERT_TRUE(test::load(*page, server.url("/set")));
        KESTOVA_WAIT_EQ(cookieNames(store.cookies(id)->cookies()), QStringList({"kept", "session"}),
                        test::expectedWaitMs);
        EXPECT_EQ(test::runScript(*page, QStringLiteral("localStorage.getItem('note')")).toString(),
                  "remembered");
    }
    // The engine writes a deleted profile's cookies out shortly after, as
    // it does when the application quits.
    KESTOVA_WAIT_EQ(cookieNames(storedProfileCookies(profileFolders(id).data)),
                    QStringList({"kept"}), test::expectedWaitMs);
    // It closes the databases only after that; a profile made anew before
    // then finds them locked and starts without their cookies and storage,
    // which a later start of the program never sees.
    KESTOVA_WAIT_EQ(openFilesIn(profileFolders(id).data), QStringList(), test::expectedWaitMs);

    WebProfileStore store;
    const QList<QNetworkCookie> mirrored = store.cookies(id)->cookies();
    ASSERT_EQ(cookieNames(mirrored), QStringList({"kept"}));
    EXPECT_EQ(mirrored.first().value(), "1");
    EXPECT_EQ(mirrored.first().domain(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(mirrored.first().path(), QStringLiteral("/"));
    EXPECT_GT(mirrored.first().expirationDate(), QDateTime::currentDateTimeUtc().addSecs(3000));

    std::unique_ptr<WebPage> page(store.createPage(id, nullptr));
    ASSERT_TRUE(test::load(*page, server.url("/check")));
    EXPECT_EQ(server.lastRequestTo("/check").header("Cookie"), "kept=1");
    EXPECT_EQ(test::runScript(*page, QStringLiteral("localStorage.getItem('note')")).toString(),
              "remembered");

    // The engine's later report of the same cookie replaces the one read
    // from disk instead of listing it twice.
    test::runScript(*page, QStringLiteral("document.cookie = 'kept=2; max-age=3600; path=/'"));
    KESTOVA_WAIT_EQ(store.cookies(id)->cookies().value(0).value(), QByteArray("2"),
                    test::expectedWaitMs);
    EXPECT_EQ(cookieNames(store.cookies(id)->cookies()), QStringList({"kept"}));
}

// A cookie that a page of a given-up storage receives is set in the current
// storage as it came: one for its host alone reaches that host alone, one
// for a domain every host below it.
TEST_F(WebProfileStoreTest, CookiesCarriedOverAfterARenewalKeepTheirReach)
{
    test::LocalHttpServer server;
    server.setRoute("/host",
                    test::LocalHttpServer::Response{
                        .headers = {{"Content-Type", html}, {"Set-Cookie", "host=1; Path=/"}},
                        .body = "<html><body>host</body></html>"});
    server.setRoute("/domain",
                    test::LocalHttpServer::Response{
                        .headers = {{"Content-Type", html},
                                    {"Set-Cookie", "wide=1; Domain=app.localhost; Path=/"}},
                        .body = "<html><body>domain</body></html>"});
    server.setRoute("/page", "<html><body>page</body></html>", html);
    WebProfileStore store;
    const QUuid id = QUuid::createUuid();
    std::unique_ptr<WebPage> old(store.createPage(id, nullptr));
    ASSERT_TRUE(test::load(*old, server.url("/page", "app.localhost")));
    ASSERT_TRUE(store.renewStorage(id));
    ASSERT_TRUE(test::load(*old, server.url("/host", "app.localhost")));
    ASSERT_TRUE(test::load(*old, server.url("/domain", "app.localhost")));

    KESTOVA_WAIT_EQ(cookieNames(store.cookies(id)->cookies()), QStringList({"host", "wide"}),
                    test::expectedWaitMs);
    QStringList domains;
    for (const QNetworkCookie &cookie : store.cookies(id)->cookies())
        domains.append(QString::fromUtf8(cookie.name()) + QLatin1Char(' ') + cookie.domain());
    domains.sort();
    EXPECT_EQ(domains, QStringList({"host app.localhost", "wide .app.localhost"}));
    std::unique_ptr<WebPage> next(store.createPage(id, nullptr));
    ASSERT_NE(next->profile(), old->profile());
    ASSERT_TRUE(test::load(*next, server.url("/page", "app.localhost")));
    EXPECT_EQ(server.lastRequestTo("/page").header("Cookie"), "host=1; wide=1");
    ASSERT_TRUE(test::load(*next, server.url("/page", "sub.app.localhost")));
    EXPECT_EQ(server.lastRequestTo("/page").header("Cookie"), "wide=1");
}
