#include "document/deck_package.h"
#include "web/deck_window_profiles.h"
#include "web/live_web_view_registry.h"
#include "web/profile_cookies.h"
#include "web/profile_store_drain.h"
#include "web/profile_store_maintenance.h"
#include "web/shared_web_session.h"
#include "web/site_data_clearing.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "profile_store_fixture.h"
#include "web_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <csignal>
#include <functional>
#include <memory>

using namespace kestova;
using namespace std::chrono_literals;

namespace {

// A web slide of a profile of its own, at `address`, and the pane that shows
// it once it has loaded.
std::unique_ptr<WebPane> showWebSlide(Slide &slide, const QUrl &address,
                                      LiveWebViewRegistry &registry, WebProfileStore &store,
                                      WebPrefetcher &prefetcher)
{
    slide = newSlide(SlideLayout::web);
    slide.browserProfileId = QUuid::createUuid();
    slide.url = address;
    auto pane = std::make_unique<WebPane>(*slide.url, slide.browserProfileId, slide.id, 1.0,
                                          WebPaneWindow{std::nullopt, &registry}, nullptr,
                                          WebPaneServices{&store, &prefetcher});
    EXPECT_TRUE(test::runUntil([&] { return pane->status().state == WebLoadStatus::State::loaded; },
                               test::expectedWaitMs));
    return pane;
}

} // namespace

TEST(StoredUUIDsTest, ReadsStrictlyAndRewritesInUpperCase)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    const QString key = QStringLiteral("Pending");
    const QString a = QStringLiteral("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D");
    const QString b = QStringLiteral("11111111-2222-3333-4444-555555555555");
    const QUuid idA = QUuid::fromString(a);
    const QUuid idB = QUuid::fromString(b);

    struct Case
    {
        const char *name;
        QVariant stored;
        QList<QUuid> read;
    };
    const Case cases[] = {
        {"absent", QVariant(), {}},
        {"one text", a, {idA}},
        {"lower case", QStringList{a.toLower(), b}, {idA, idB}},
        {"garbage dropped",
         QStringList{QStringLiteral("../x"), a, QLatin1Char('{') + b + QLatin1Char('}'), b,
                     QStringLiteral("not a uuid"), QString()},
         {idA, idB}},
        {"not a list", 42, {}},
        {"not all texts", QVariantList{a, 7}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        {
            QSettings settings(path, QSettings::IniFormat);
            if (c.stored.isValid())
                settings.setValue(key, c.stored);
        }
        // Read back from the file, as a later start would.
        QSettings settings(path, QSettings::IniFormat);
        EXPECT_EQ(storedUUIDs(settings, key), c.read);
    }

    QFile::remove(path);
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, QStringList{QStringLiteral("junk"), a.toLower()});
    // Removing what is not listed still rewrites the list cleanly.
    removeStoredUUID(idB, settings, key);
    EXPECT_EQ(settings.value(key).toStringList(), QStringList{a});
    appendStoredUUID(idB, settings, key);
    EXPECT_EQ(settings.value(key).toStringList(), (QStringList{a, b}));
    removeStoredUUID(idA, settings, key);
    removeStoredUUID(idB, settings, key);
    EXPECT_EQ(storedUUIDs(settings, key), QList<QUuid>{});
    EXPECT_TRUE(settings.contains(key));

    // A listed UUID is not written again: not even to tidy the list.
    settings.setValue(key, QStringList{a.toLower(), QStringLiteral("junk")});
    appendStoredUUID(idA, settings, key);
    EXPECT_EQ(settings.value(key).toStringList(), (QStringList{a.toLower(), "junk"}));
}

TEST_F(ProfileStoreMaintenanceTest, ClearingOneProfileLeavesOthersAndPagesOnScreen)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    signIn(a);
    signIn(b);
    std::unique_ptr<WebPage> onScreen(m_store.createPage(a, nullptr));
    ASSERT_TRUE(test::load(*onScreen, m_server.url(QStringLiteral("/page"))));
    const qsizetype requestsBefore = test::pagePaths(m_server).size();
    test::runScript(*onScreen, QStringLiteral("window.marker = 42"));

    clearProfileData(a, m_store);

    KESTOVA_WAIT_EQ(cookieNames(m_store.cookies(a)), QStringList(), test::expectedWaitMs);
    EXPECT_EQ(test::pagePaths(m_server).size(), requestsBefore);
    // Not reloaded: the page's own state is still there.
    EXPECT_EQ(test::runScript(*onScreen, QStringLiteral("window.marker")).toInt(), 42);
    EXPECT_EQ(sentCookie(a), QByteArray());
    EXPECT_EQ(cookieNames(m_store.cookies(b)), QStringList{"session"});
    EXPECT_EQ(sentCookie(b), QByteArray("session=1"));
    // A page that no pane shows (one loaded ahead, or a check's probe) goes
    // on navigating where it is.
    EXPECT_TRUE(test::load(*onScreen, m_server.url(QStringLiteral("/cached"))));
}

TEST_F(ProfileStoreMaintenanceTest, ClearingRemovesAllSiteDataOfThatProfileOnly)
{
    const QString signedIn = QStringLiteral(R"({"token":"T","databases":["signin"],"workers":1})");
    const QString nothing = QStringLiteral(R"({"token":null,"databases":[],"workers":0})");
    struct Case
    {
        const char *name;
        std::optional<QUuid> cleared;
        QString oldStorage;
    };
    const QUuid profile = QUuid::createUuid();
    const Case cases[] = {
        {"a deck profile", profile, profileStorageName(profile)},
        {"the shared session", std::nullopt, QStringLiteral("Shared")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid other = QUuid::createUuid();
        signInEverywhere(c.cleared);
        signInEverywhere(other);
        ASSERT_EQ(siteData(c.cleared), signedIn);
        // Signed in to its end, so that nothing of its own script stores
        // anything after the clearing.
        std::unique_ptr<WebPage> onScreen = signedInPage(c.cleared);
        test::runScript(*onScreen, QStringLiteral("window.marker = 42"));
        const int loadsBefore = requestsFor("/app");

        ASSERT_TRUE(clear(c.cleared));
        // Nothing deletes the old storage while the page on screen uses it.
        EXPECT_EQ(removalsOf(c.oldStorage), 0);
        // Not reloaded (the engine may still fetch the site's worker, to see
        // whether it changed): the page's own state is still there.
        EXPECT_EQ(requestsFor("/app"), loadsBefore);
        EXPECT_EQ(test::runScript(*onScreen, QStringLiteral("window.marker")).toInt(), 42);

        EXPECT_EQ(siteData(c.cleared), nothing);
        EXPECT_EQ(sentCookie(c.cleared), QByteArray());
        EXPECT_EQ(siteData(other), signedIn);
        EXPECT_EQ(sentCookie(other), QByteArray("session=1"));

        // The storage given up goes once the page on screen has let go of it,
        // and with it its entry among the deletions still to be done.
        const ProfileFolders old = storageFolders(c.oldStorage);
        EXPECT_TRUE(folderExists(old.data));
        if (c.cleared) {
            EXPECT_EQ(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey),
                      QList<QUuid>{*c.cleared});
        }
        onScreen.reset();
        KESTOVA_WAIT_TRUE(!folderExists(old.data) && !folderExists(old.cache),
                          test::expectedWaitMs);
        KESTOVA_WAIT_TRUE(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey).isEmpty(),
                          test::expectedWaitMs);
        EXPECT_EQ(siteData(c.cleared), nothing);
    }
}

TEST_F(ProfileStoreMaintenanceTest, ClearingTheSharedSessionDropsPagesLoadedAhead)
{
    const QUuid profile = QUuid::createUuid();
    signIn(std::nullopt);
    signIn(profile);
    const QUuid window = QUuid::createUuid();
    const PrefetchKey ahead{m_server.url(QStringLiteral("/page")), std::nullopt};
    m_prefetcher.setWanted(window, {ahead});
    KESTOVA_WAIT_EQ(m_prefetcher.cachedPageCount(window), 1, test::expectedWaitMs);

    clearSharedWebSession(m_store, m_prefetcher);

    EXPECT_EQ(m_prefetcher.cachedPageCount(window), 0);
    EXPECT_TRUE(m_prefetcher.wanted(window).isEmpty());
    KESTOVA_WAIT_EQ(cookieNames(m_store.cookies(std::nullopt)), QStringList(),
                    test::expectedWaitMs);
    EXPECT_EQ(sentCookie(std::nullopt), QByteArray());
    EXPECT_EQ(sentCookie(profile), QByteArray("session=1"));
    // Nothing is loaded ahead again until the next wish.
    QTest::qWait(300);
    EXPECT_EQ(m_prefetcher.cachedPageCount(window), 0);
    m_prefetcher.setWanted(window, {ahead});
    KESTOVA_WAIT_EQ(m_prefetcher.cachedPageCount(window), 1, test::expectedWaitMs);
}

// A clearing whose new storage cannot be recorded (here a folder stands where
// the record goes) fails, and gives up nothing: the profile goes on in the
// storage it has, which is neither deleted nor listed for deletion.
TEST_F(ProfileStoreMaintenanceTest, AClearingThatCannotRecordTheNewStorageFails)
{
    const QUuid id = QUuid::createUuid();
    signIn(id);
    std::unique_ptr<WebPage> onScreen(m_store.createPage(id, nullptr));
    ASSERT_TRUE(test::load(*onScreen, m_server.url(QStringLiteral("/page"))));
    ASSERT_TRUE(QDir().mkpath(profileFolders(id).data + QStringLiteral(".storage")));

    EXPECT_FALSE(clear(id));
    EXPECT_EQ(currentStorageName(id), profileStorageName(id));
    EXPECT_EQ(removalsOf(profileStorageName(id)), 0);
    EXPECT_FALSE(m_settings.contains(pendingProfileStoreRemovalsKey));
    EXPECT_EQ(m_store.profile(id), onScreen->profile());
    onScreen.reset();
    EXPECT_EQ(removalsOf(profileStorageName(id)), 0);
    EXPECT_TRUE(folderExists(profileFolders(id).data));
}

// A profile in use that holds no cookie has nothing to wait for.
TEST_F(ProfileStoreMaintenanceTest, ClearingAProfileInUseWithoutCookiesSucceeds)
{
    const QUuid id = QUuid::createUuid();
    std::unique_ptr<WebPage> onScreen(m_store.createPage(id, nullptr));
    ASSERT_TRUE(test::load(*onScreen, m_server.url(QStringLiteral("/page"))));
    ASSERT_TRUE(m_store.cookies(id)->cookies().isEmpty());
    EXPECT_TRUE(clear(id));
}

// While the engine has not reported the cookies of a clearing's sign-out
// gone (it is made slow to here), the old sign-in may still be sent: the
// clearing says nothing, though the storage of the page on screen is
// emptied already, and says it cleared once they are reported gone. Should
// they stay past the clearing's limit, it says it failed.
TEST_F(ProfileStoreMaintenanceTest, AClearingSaysItClearedOnlyOnceTheSignOutsCookiesAreGone)
{
    const auto released = qScopeGuard([] { ProfileCookies::holdRemovalReportsForTesting(false); });
    for (const bool reportedInTime : {true, false}) {
        SCOPED_TRACE(reportedInTime ? "reported gone in time" : "never reported gone");
        const QUuid id = QUuid::createUuid();
        signIn(id);
        std::unique_ptr<WebPage> onScreen(m_store.createPage(id, nullptr));
        ASSERT_TRUE(test::load(*onScreen, m_server.url(QStringLiteral("/page"))));
        ProfileCookies::holdRemovalReportsForTesting(true);

        QSignalSpy finished(new ProfileSessionClearing(id, m_store, &m_settings),
                            &ProfileSessionClearing::finished);
        ASSERT_FALSE(m_store.findChildren<SiteDataClearing *>().isEmpty());
        KESTOVA_WAIT_TRUE(m_store.findChildren<SiteDataClearing *>().isEmpty(),
                          test::expectedWaitMs);
        // Time for a word the clearing had on its way.
        QTest::qWait(200);
        EXPECT_TRUE(finished.isEmpty());

        if (reportedInTime)
            ProfileCookies::holdRemovalReportsForTesting(false);
        KESTOVA_WAIT_EQ(finished.count(), 1, test::expectedWaitMs);
        EXPECT_EQ(finished.first().first().toBool(), reportedInTime);
        ProfileCookies::holdRemovalReportsForTesting(false);
    }
}

// Each clearing gives up the storage in use, also when that is the one an
// earlier clearing gave.
TEST_F(ProfileStoreMaintenanceTest, ASecondClearingGivesUpTheStorageTheFirstGave)
{
    const QUuid id = QUuid::createUuid();
    signIn(id);
    ASSERT_TRUE(clear(id));
    signIn(id);
    const QString first = currentStorageName(id);
    const ProfileFolders given = storageFolders(first);
    ASSERT_TRUE(folderExists(given.data));

    ASSERT_TRUE(clear(id));
    EXPECT_NE(currentStorageName(id), first);
    EXPECT_NE(currentStorageName(id), profileStorageName(id));
    KESTOVA_WAIT_TRUE(!folderExists(given.data) && !folderExists(given.cache),
                      test::expectedWaitMs);
    KESTOVA_WAIT_TRUE(storedUUIDs(m_settings, pendingProfileStoreRemovalsKey).isEmpty(),
                      test::expectedWaitMs);
    EXPECT_FALSE(profileFoldersExist(id));
    EXPECT_EQ(sentCookie(id), QByteArray());
}

// The page on screen goes on after a clearing, but whatever it loads next
// it loads in a page of the profile's new storage: nothing of the old
// session comes back, not from local storage, IndexedDB, a service worker
// or the HTTP cache.
TEST_F(ProfileStoreMaintenanceTest, ThePageOnScreenLeavesAClearedStorageWithItsNextLoad)
{
    const QString nothing = QStringLiteral(R"({"token":null,"databases":[],"workers":0})");
    struct Case
    {
        const char *name;
        std::function<void(WebPane &, LiveWebViewRegistry &, const Slide &)> move;
        // Whether it lands on the slide's address, which the old storage's
        // cache holds.
        bool cached;
    };
    const Case cases[] = {
        {"Reset Web Page",
         [](WebPane &, LiveWebViewRegistry &registry, const Slide &slide) {
             registry.reload(slide);
         },
         true},
        {"the page's own navigation",
         [](WebPane &pane, LiveWebViewRegistry &, const Slide &) {
             pane.page()->runJavaScript(QStringLiteral("location.href = '/cached'"));
         },
         true},
        {"a new address",
         [this](WebPane &pane, LiveWebViewRegistry &, const Slide &) {
             pane.setUrl(m_server.url(QStringLiteral("/page")));
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Slide slide;
        LiveWebViewRegistry registry;
        const std::unique_ptr<WebPane> shown = showWebSlide(
            slide, m_server.url(QStringLiteral("/cached")), registry, m_store, m_prefetcher);
        WebPane &pane = *shown;
        // The presenter signs in on the page.
        WebPage *signedIn = pane.page();
        signedIn->runJavaScript(QStringLiteral("location.href = '/app'"));
        KESTOVA_WAIT_TRUE(
            test::runScript(*signedIn, QStringLiteral("window.signedIn === true")).toBool(),
            test::expectedWaitMs);
        const int cachedLoads = requestsFor("/cached");

        ASSERT_TRUE(clear(slide.browserProfileId));
        EXPECT_EQ(pane.page(), signedIn);
        c.move(pane, registry, slide);

        KESTOVA_WAIT_TRUE(pane.page() != signedIn &&
                              pane.page()->loadStatus().state == WebLoadStatus::State::loaded,
                          test::expectedWaitMs);
        EXPECT_EQ(pane.page()->profile(), m_store.profile(slide.browserProfileId));
        EXPECT_EQ(registry.webView(slide.id), pane.view());
        EXPECT_EQ(siteDataOf(*pane.page()), nothing);
        EXPECT_EQ(requestsFor("/cached"), cachedLoads + (c.cached ? 1 : 0));
    }
}

// A page of a deck's package on screen when its profile is cleared goes on
// to its other pages, with their own files, from its package in the fresh
// storage.
TEST_F(ProfileStoreMaintenanceTest, APackagePageOnScreenGoesOnToItsOwnPagesAfterAClearing)
{
    const QTemporaryDir folder;
    const auto write = [&folder](const char *path, const QByteArray &contents) {
        const QString file = folder.filePath(QString::fromLatin1(path));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
    };
    write("Talk.kestova/deck.json", "{}");
    write("Talk.kestova/page/index.html", "<html><body>FIRST</body></html>");
    write("Talk.kestova/page/other.html",
          "<html><head><link rel='stylesheet' href='own.css'></head><body>OTHER</body></html>");
    write("Talk.kestova/page/own.css", "body { background-color: rgb(1, 2, 3) }");
    Slide slide;
    LiveWebViewRegistry registry;
    const std::unique_ptr<WebPane> shown = showWebSlide(
        slide, QUrl::fromLocalFile(folder.filePath(QStringLiteral("Talk.kestova/page/index.html"))),
        registry, m_store, m_prefetcher);
    WebPane &pane = *shown;
    WebPage *before = pane.page();

    ASSERT_TRUE(clear(slide.browserProfileId));
    before->runJavaScript(QStringLiteral("location.href = 'other.html'"));
    KESTOVA_WAIT_TRUE(pane.page() != before &&
                          pane.page()->loadStatus().state == WebLoadStatus::State::loaded,
                      test::expectedWaitMs);
    EXPECT_EQ(pane.page()->profile(), m_store.profile(slide.browserProfileId));
    EXPECT_EQ(pane.page()->shownAddress(),
              QUrl::fromLocalFile(folder.filePath(QStringLiteral("Talk.kestova/page/other.html"))));
    EXPECT_EQ(test::runScript(*pane.page(),
                              QStringLiteral("getComputedStyle(document.body).backgroundColor + "
                                             "' ' + document.body.innerText"))
                  .toString()
                  .toStdString(),
              "rgb(1, 2, 3) OTHER");
}

// A page whose load is under way when its profile is cleared finds nothing
// of what the site stored before, once the load has brought the site's
// document in place of another site's.
TEST_F(ProfileStoreMaintenanceTest, APageLoadingDuringAClearingFindsNothingOfTheOldSession)
{
    const QUuid id = QUuid::createUuid();
    signInEverywhere(id);
    m_server.setRoute("/slow",
                      test::LocalHttpServer::Response{.headers = {{"Content-Type", "text/html"}},
                                                      .body = "<html><body>slow</body></html>",
                                                      .answerDelay = 500ms});
    // The page shows another site's page, then goes to the signed-in site.
    QUrl elsewhere = m_server.url(QStringLiteral("/page"));
    elsewhere.setHost(QStringLiteral("localhost"));
    std::unique_ptr<WebPage> onScreen(m_store.createPage(id, nullptr));
    ASSERT_TRUE(test::load(*onScreen, elsewhere));
    onScreen->load(m_server.url(QStringLiteral("/slow")));
    KESTOVA_WAIT_EQ(requestsFor("/slow"), 1, test::expectedWaitMs);

    ASSERT_TRUE(clear(id));
    KESTOVA_WAIT_EQ(onScreen->loadStatus().state, WebLoadStatus::State::loaded,
                    test::expectedWaitMs);
    test::runScript(
        *onScreen,
        QStringLiteral("const opening = indexedDB.open('signin');"
                       "opening.onsuccess = () => {"
                       "  if (!opening.result.objectStoreNames.contains('kv'))"
                       "    return window.record = String(undefined);"
                       "  const getting = opening.result.transaction('kv')"
                       "    .objectStore('kv').get('token');"
                       "  getting.onsuccess = () => window.record = String(getting.result);"
                       "};"));
    KESTOVA_WAIT_TRUE(test::runScript(*onScreen, QStringLiteral("'record' in window")).toBool(),
                      test::expectedWaitMs);
    EXPECT_EQ(test::runScript(*onScreen, QStringLiteral("localStorage.getItem('token') + ' ' + "
                                                        "window.record"))
                  .toString(),
              QStringLiteral("null undefined"));
}

// Pages loaded ahead before a clearing are never shown: the slide shown
// again loads its page anew in the new storage, and what the window wants
// next is loaded again there.
TEST_F(ProfileStoreMaintenanceTest, PagesLoadedAheadBeforeAClearingAreNeverShown)
{
    const QUuid id = QUuid::createUuid();
    signIn(id);
    const QUuid window = QUuid::createUuid();
    const PrefetchKey shown{m_server.url(QStringLiteral("/page")), id};
    const PrefetchKey next{m_server.url(QStringLiteral("/cached")), id};
    m_prefetcher.setWanted(window, {shown, next});
    const auto loadedAhead = [&](const PrefetchKey &key) {
        const WebPage *page = m_prefetcher.cachedPage(key, window);
        return page && page->loadStatus().state == WebLoadStatus::State::loaded;
    };
    KESTOVA_WAIT_TRUE(loadedAhead(shown) && loadedAhead(next), test::expectedWaitMs);
    const int pageLoads = requestsFor("/page");
    ASSERT_TRUE(clear(id));

    LiveWebViewRegistry registry;
    const QUuid slide = QUuid::createUuid();
    WebPane pane(shown.url, id, slide, 1.0, WebPaneWindow{window, &registry}, nullptr,
                 WebPaneServices{&m_store, &m_prefetcher});
    KESTOVA_WAIT_EQ(pane.status().state, WebLoadStatus::State::loaded, test::expectedWaitMs);
    EXPECT_EQ(pane.page()->profile(), m_store.profile(id));
    EXPECT_EQ(requestsFor("/page"), pageLoads + 1);
    EXPECT_EQ(m_server.lastRequestTo("/page").header("Cookie"), QByteArray());

    m_prefetcher.setWanted(window, {shown, next});
    KESTOVA_WAIT_TRUE(m_prefetcher.cachedPage(next, window) &&
                          !m_prefetcher.cachedPage(next, window)->isInGivenUpStorage(),
                      test::expectedWaitMs);
    EXPECT_EQ(m_prefetcher.cachedPage(next, window)->profile(), m_store.profile(id));
}

// A program killed after clearing the shared session while a page of it was
// on screen leaves the session's first storage on disk; the drain of the
// next start deletes it. The program runs in a child process.
TEST_F(ProfileStoreMaintenanceTest, AKilledProgramLeavesTheClearedSharedStorageToTheNextStart)
{
    const char *childVariable = "KESTOVA_KILLED_AFTER_CLEARING";
    if (isKilledChild(childVariable)) {
        std::unique_ptr<WebPage> onScreen(m_store.createPage(std::nullopt, nullptr));
        ASSERT_TRUE(test::load(*onScreen, m_server.url(QStringLiteral("/app"))));
        KESTOVA_WAIT_TRUE(
            test::runScript(*onScreen, QStringLiteral("window.signedIn === true")).toBool(),
            test::expectedWaitMs);
        ASSERT_TRUE(clear(std::nullopt));
        ::kill(::getpid(), SIGKILL);
    }
    runKilledChild(childVariable);
    if (HasFatalFailure())
        return;

    const ProfileFolders shared = storageFolders(QStringLiteral("Shared"));
    ASSERT_TRUE(folderExists(shared.data));
    ProfileStoreDrain drain(&m_settings, removeProfileFolders);
    QSignalSpy drained(&drain, &ProfileStoreDrain::finished);
    drain.start();
    KESTOVA_WAIT_TRUE(drained.count() == 1, test::expectedWaitMs);
    EXPECT_FALSE(folderExists(shared.data));
    EXPECT_FALSE(folderExists(shared.cache));
}
