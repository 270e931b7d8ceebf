/*
 * Tears down the profile store, the prefetcher and a view showing an adopted page in each of the
 * six orders of the three, and checks that no page is left without its profile. Each round builds
 * fresh objects: one page loaded ahead under its own profile and adopted into the view, and one
 * under the shared profile left with the prefetcher. Both profiles must be gone once all three
 * parts are, and the engine must raise no release warning across all rounds.
 */
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "support/wait.h"
#include "web_test_support.h"

#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <array>
#include <memory>

using namespace kestova;

using WebLifetimeTest = test::WebProfileTest;

// Deleting a profile before its last page makes the engine warn and then
// crash. Whatever goes first of the store, the prefetcher and a pane showing
// an adopted page, every profile goes only after its pages.
TEST_F(WebLifetimeTest, ProfilesOutliveTheirPagesInEveryTeardownOrder)
{
    test::LocalHttpServer server;
    for (const QByteArray path : {"/a", "/b"})
        server.setRoute(path, "<html><body>" + path + "</body></html>", "text/html");
    const test::ProfileReleaseWarnings releaseWarnings;

    enum Part { store, prefetcher, pane };
    // The array starts sorted, so std::next_permutation visits all six orders before it returns
    // false and ends the loop.
    std::array<Part, 3> order = {store, prefetcher, pane};
    do {
        // The trace prints the order as numbers: 0 is the store, 1 the prefetcher, 2 the pane.
        SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2]);
        const QUuid profileId = QUuid::createUuid();
        const QUuid window = QUuid::createUuid();
        const PrefetchKey shown{server.url(QStringLiteral("/a")), profileId};
        // std::nullopt asks for the shared profile, so a per-identifier profile and the shared one
        // are both covered.
        const PrefetchKey ahead{server.url(QStringLiteral("/b")), std::nullopt};

        auto webStore = std::make_unique<WebProfileStore>();
        auto webPrefetcher = std::make_unique<WebPrefetcher>(*webStore);
        QPointer<QWebEngineProfile> profile = webStore->profile(profileId);
        QPointer<QWebEngineProfile> sharedProfile = webStore->profile(std::nullopt);
        webPrefetcher->setWanted(window, {shown, ahead});
        KESTOVA_WAIT_EQ(webPrefetcher->cachedPageCount(window), 2, test::expectedWaitMs);
        auto view = std::make_unique<QWebEngineView>();
        WebPage *page = webPrefetcher->adopt(shown, window);
        ASSERT_NE(page, nullptr);
        view->setPage(page);
        // Giving the page the view as its Qt parent makes the view's reset delete it along with
        // the view.
        page->setParent(view.get());
        KESTOVA_WAIT_EQ(page->loadStatus().state, WebLoadStatus::State::loaded,
                        test::expectedWaitMs);
        // Waiting for both loads means every teardown starts with two live pages in two different
        // profiles.
        KESTOVA_WAIT_EQ(webPrefetcher->cachedPage(ahead, window)->loadStatus().state,
                        WebLoadStatus::State::loaded, test::expectedWaitMs);

        for (const Part part : order) {
            if (part == store)
                webStore.reset();
            else if (part == prefetcher)
                webPrefetcher.reset();
            else
                view.reset();
            // Time for the engine to fall over a page left without its profile.
            QTest::qWait(100);
        }
        // A profile may go later than the part that held it, so this waits rather than checking at
        // once.
        KESTOVA_WAIT_TRUE(profile.isNull(), test::expectedWaitMs);
        KESTOVA_WAIT_TRUE(sharedProfile.isNull(), test::expectedWaitMs);
    } while (std::next_permutation(order.begin(), order.end()));

    // Warnings are gathered over all six rounds and checked once here.
    const QStringList warnings = releaseWarnings.warnings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}
