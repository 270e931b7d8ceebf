/*
 * Tests the prefetcher that keeps, per window, a cache of off-screen pages matching the keys that
 * window wishes for. The fixture serves six small HTML routes from a local server and builds a
 * prefetcher over one profile store. Each test calls setWanted, then settles the event loop so the
 * scheduled reconciliation runs, then inspects the cache. adopt, giveBack and noteLeftStage track
 * pages shown in a pane: adopt raises the key's on-stage count, and the other two lower it. The
 * table-driven test gives each case a fresh prefetcher but shares the server and store.
 */
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "web_test_support.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>

#include <functional>
#include <memory>

using namespace kestova;

namespace {

// Shares one server, store and window id across a test; everything in the fixture is torn down
// with the test.
class WebPrefetcherTest : public test::WebProfileTest
{
protected:
    WebPrefetcherTest()
    {
        // Each body echoes its own path, so pages at different routes differ and requests can be
        // counted per route.
        for (const QByteArray path : {"/a", "/b", "/c", "/d", "/e", "/f"})
            m_server.setRoute(path, "<html><body>" + path + "</body></html>", "text/html");
    }

    // A key is the server's address for the path plus an optional profile; omitting it leaves the
    // profile empty.
    PrefetchKey key(const char *path, std::optional<QUuid> profileId = std::nullopt) const
    {
        return {m_server.url(QString::fromLatin1(path)), profileId};
    }

    // Runs every reconciliation scheduled for the next turn of the loop.
    void settle() { QCoreApplication::processEvents(); }

    // A page of the window's pane, as a pane that made its own would hold.
    WebPage *panePage(const PrefetchKey &key) { return m_store.createPage(key.profileId, nullptr); }

    // Counts the page requests the server recorded for exactly this path, so a second fetch of the
    // same route is visible.
    int requestsFor(const QByteArray &path) const
    {
        return int(test::pagePaths(m_server).count(path));
    }

    test::LocalHttpServer m_server;
    WebProfileStore m_store;
    // Built over m_store, so cached pages come from the same store the pane pages use; each table
    // case replaces it.
    std::unique_ptr<WebPrefetcher> m_prefetcher = std::make_unique<WebPrefetcher>(m_store);
    const QUuid m_window = QUuid::createUuid();
};

} // namespace

TEST_F(WebPrefetcherTest, KeepsTheCacheInLineWithWishesAndPanes)
{
    const QUuid profileA = QUuid::createUuid();
    const QUuid profileB = QUuid::createUuid();
    // A labelled step of the table; the name feeds SCOPED_TRACE so a failure names its case.
    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"two slides with one key share one page",
         [&] {
             // The duplicated key must collapse to a single cached page.
             m_prefetcher->setWanted(m_window, {key("/a"), key("/a")});
             settle();
             EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 1);
             EXPECT_NE(m_prefetcher->cachedPage(key("/a"), m_window), nullptr);
         }},
        {"one address in two profiles gives a page in each",
         [&] {
             // Same address, different profiles: the key includes the profile, so two pages
             // result, each bound to its own profile.
             m_prefetcher->setWanted(m_window, {key("/a", profileA), key("/a", profileB)});
             settle();
             ASSERT_EQ(m_prefetcher->cachedPageCount(m_window), 2);
             EXPECT_EQ(m_prefetcher->cachedPage(key("/a", profileA), m_window)->profile(),
                       m_store.profile(profileA));
             EXPECT_EQ(m_prefetcher->cachedPage(key("/a", profileB), m_window)->profile(),
                       m_store.profile(profileB));
         }},
        {"a page on stage is not made again and comes back when its pane leaves",
         [&] {
             // Nothing is cached yet, so adopt returns null, but the key still counts as on stage.
             EXPECT_EQ(m_prefetcher->adopt(key("/a"), m_window), nullptr);
             m_prefetcher->setWanted(m_window, {key("/a"), key("/b")});
             settle();
             // The on-stage key is skipped by reconciliation while /b is fetched.
             EXPECT_EQ(m_prefetcher->cachedPage(key("/a"), m_window), nullptr);
             EXPECT_NE(m_prefetcher->cachedPage(key("/b"), m_window), nullptr);
             QPointer<WebPage> shown = panePage(key("/a"));
             // Accepted because /a is wished and uncached; the on-stage count falls back to zero
             // and the same page object becomes the cached one.
             EXPECT_TRUE(m_prefetcher->giveBack(shown, key("/a"), m_window));
             settle();
             EXPECT_EQ(m_prefetcher->cachedPage(key("/a"), m_window), shown.data());
             EXPECT_EQ(m_prefetcher->onStageCount(key("/a"), m_window), 0);
         }},
        {"a page given back for a cached key stays the caller's",
         [&] {
             m_prefetcher->setWanted(m_window, {key("/a")});
             settle();
             WebPage *cached = m_prefetcher->cachedPage(key("/a"), m_window);
             std::unique_ptr<WebPage> offered(panePage(key("/a")));
             // A cached page already exists, so the offer is refused and ownership stays with the
             // caller; the unique_ptr deletes it.
             EXPECT_FALSE(m_prefetcher->giveBack(offered.get(), key("/a"), m_window));
             EXPECT_EQ(offered->parent(), nullptr);
             EXPECT_EQ(m_prefetcher->cachedPage(key("/a"), m_window), cached);
         }},
        {"an empty wish stops and drops every cached page",
         [&] {
             m_prefetcher->setWanted(m_window, {key("/a"), key("/b")});
             settle();
             QPointer<WebPage> a = m_prefetcher->cachedPage(key("/a"), m_window);
             ASSERT_FALSE(a.isNull());
             // An empty list is a wish for nothing; after reconciliation every page is deleted,
             // which the QPointer shows by going null.
             m_prefetcher->setWanted(m_window, {});
             settle();
             EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 0);
             EXPECT_TRUE(a.isNull());
         }},
        {"nothing is made or taken back once terminating",
         [&] {
             m_prefetcher->setWanted(m_window, {key("/a")});
             settle();
             QPointer<WebPage> cached = m_prefetcher->cachedPage(key("/a"), m_window);
             // Gives /b an on-stage count before terminating.
             EXPECT_EQ(m_prefetcher->adopt(key("/b"), m_window), nullptr);
             // Terminating deletes the cached page at once, without waiting for the loop, and
             // later wishes create nothing.
             m_prefetcher->terminate();
             EXPECT_TRUE(m_prefetcher->isTerminating());
             EXPECT_TRUE(cached.isNull());
             m_prefetcher->setWanted(m_window, {key("/a"), key("/c")});
             settle();
             EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 0);
             std::unique_ptr<WebPage> shown(panePage(key("/b")));
             EXPECT_FALSE(m_prefetcher->giveBack(shown.get(), key("/b"), m_window));
             EXPECT_EQ(m_prefetcher->onStageCount(key("/b"), m_window), 0);
         }},
        {"tearing down keeps the counts of pages on stage",
         [&] {
             EXPECT_EQ(m_prefetcher->adopt(key("/a"), m_window), nullptr);
             m_prefetcher->setWanted(m_window, {key("/b")});
             settle();
             // Drops the cached pages and the wishes, but the count from the earlier adopt of /a
             // survives.
             m_prefetcher->teardownAll();
             EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 0);
             EXPECT_EQ(m_prefetcher->onStageCount(key("/a"), m_window), 1);
             // The wish went with the teardown, so the page given back is
             // evicted by the next reconciliation.
             QPointer<WebPage> shown = panePage(key("/a"));
             // Accepted and counted down even with no wish left; the next reconciliation then
             // evicts the page as unwished.
             EXPECT_TRUE(m_prefetcher->giveBack(shown, key("/a"), m_window));
             EXPECT_EQ(m_prefetcher->onStageCount(key("/a"), m_window), 0);
             settle();
             EXPECT_TRUE(shown.isNull());
             EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 0);
         }},
        {"leaving the stage without a count changes nothing",
         [&] {
             // With a zero count this is a no-op. Trace: two adopts give 2, leaving /b changes
             // nothing, three leaves of /a give 1, then 0, then stay 0.
             m_prefetcher->noteLeftStage(key("/a"), m_window);
             EXPECT_EQ(m_prefetcher->onStageCount(key("/a"), m_window), 0);
             EXPECT_EQ(m_prefetcher->adopt(key("/a"), m_window), nullptr);
             EXPECT_EQ(m_prefetcher->adopt(key("/a"), m_window), nullptr);
             m_prefetcher->noteLeftStage(key("/b"), m_window);
             m_prefetcher->noteLeftStage(key("/a"), m_window);
             EXPECT_EQ(m_prefetcher->onStageCount(key("/a"), m_window), 1);
             m_prefetcher->noteLeftStage(key("/a"), m_window);
             m_prefetcher->noteLeftStage(key("/a"), m_window);
             EXPECT_EQ(m_prefetcher->onStageCount(key("/a"), m_window), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous prefetcher is destroyed here, so no cache, wish or count carries into the
        // next case.
        m_prefetcher = std::make_unique<WebPrefetcher>(m_store);
        c.run();
    }
}

TEST_F(WebPrefetcherTest, LoadsEachWishedPageOnceAndHandsItOverLoaded)
{
    m_prefetcher->setWanted(m_window, {key("/a"), key("/b")});
    // Creating and loading is asynchronous, so wait for both pages rather than settling once.
    KESTOVA_WAIT_TRUE(m_prefetcher->cachedPageCount(m_window) == 2, test::expectedWaitMs);
    WebPage *cached = m_prefetcher->cachedPage(key("/a"), m_window);
    KESTOVA_WAIT_EQ(cached->loadStatus().state, WebLoadStatus::State::loaded, test::expectedWaitMs);
    // Wishing again for what is cached loads nothing anew.
    m_prefetcher->setWanted(m_window, {key("/b"), key("/a")});
    settle();

    // Ownership passes to the caller: the page comes out without a parent and leaves the cache.
    std::unique_ptr<WebPage> adopted(m_prefetcher->adopt(key("/a"), m_window));
    ASSERT_EQ(adopted.get(), cached);
    EXPECT_EQ(adopted->parent(), nullptr);
    EXPECT_EQ(adopted->loadStatus().state, WebLoadStatus::State::loaded);
    EXPECT_EQ(adopted->url(), m_server.url("/a"));
    EXPECT_EQ(m_prefetcher->cachedPage(key("/a"), m_window), nullptr);
    // The page on stage is not fetched again off-screen.
    settle();
    // While /a is on stage, reconciliation does not fetch a replacement even though it is still
    // wished.
    EXPECT_EQ(m_prefetcher->cachedPage(key("/a"), m_window), nullptr);
    KESTOVA_WAIT_TRUE(requestsFor("/b") == 1, test::expectedWaitMs);
    // Once /b has arrived, this grace period lets any stray refetch reach the server before the
    // counts are checked.
    QTest::qWait(300);
    EXPECT_EQ(requestsFor("/a"), 1);
    EXPECT_EQ(requestsFor("/b"), 1);
}

// The stage wishes for at most four pages; pages given back on top of those
// are evicted, so a window never keeps more than it wishes for.
TEST_F(WebPrefetcherTest, WindowKeepsNoMoreThanItsWishes)
{
    // Four wishes; /e and /f are given back on top of them.
    const QList<PrefetchKey> wished = {key("/a"), key("/b"), key("/c"), key("/d")};
    m_prefetcher->setWanted(m_window, wished);
    settle();
    for (const char *path : {"/e", "/f"}) {
        EXPECT_EQ(m_prefetcher->adopt(key(path), m_window), nullptr);
        // Unwished keys are still accepted, so the count briefly reaches six until the next
        // reconciliation evicts the extras.
        EXPECT_TRUE(m_prefetcher->giveBack(panePage(key(path)), key(path), m_window));
    }
    EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 6);
    settle();
    EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 4);
    for (const PrefetchKey &wish : wished)
        EXPECT_NE(m_prefetcher->cachedPage(wish, m_window), nullptr);

    // Another window's wishes are its own.
    const QUuid otherWindow = QUuid::createUuid();
    m_prefetcher->setWanted(otherWindow, {key("/e")});
    // Shrinking to /b and /f keeps /b and fetches /f anew, since /f was evicted above; the other
    // window's /e is untouched.
    m_prefetcher->setWanted(m_window, {key("/b"), key("/f")});
    settle();
    EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 2);
    EXPECT_EQ(m_prefetcher->cachedPageCount(otherWindow), 1);
}

// When the application is about to quit, the shared prefetcher drops its
// pages and the shared store lets go of every profile without pages.
TEST_F(WebPrefetcherTest, QuittingTearsDownPagesAndProfiles)
{
    m_prefetcher->setWanted(m_window, {key("/a")});
    settle();
    QPointer<WebPage> cached = m_prefetcher->cachedPage(key("/a"), m_window);
    ASSERT_FALSE(cached.isNull());
    const QUuid profileId = QUuid::createUuid();
    // Creates a profile in the process-wide store so quitting can be seen to release it.
    QPointer<QWebEngineProfile> sharedStoreProfile = WebProfileStore::shared().profile(profileId);
    EXPECT_EQ(WebProfileStore::shared().profile(profileId), sharedStoreProfile);
    EXPECT_FALSE(WebPrefetcher::shared().isTerminating());

    // Queues quit so exec returns after one pass; quitting must terminate both the shared and this
    // local prefetcher.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();

    EXPECT_TRUE(m_prefetcher->isTerminating());
    EXPECT_TRUE(WebPrefetcher::shared().isTerminating());
    EXPECT_TRUE(cached.isNull());
    EXPECT_TRUE(sharedStoreProfile.isNull());
    // A wish after quitting must create nothing.
    m_prefetcher->setWanted(m_window, {key("/b")});
    settle();
    EXPECT_EQ(m_prefetcher->cachedPageCount(m_window), 0);
}
