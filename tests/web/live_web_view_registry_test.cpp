/*
 * Tests LiveWebViewRegistry, which maps a slide's id to the QWebEngineView showing it. It checks
 * which registration wins, what unregistering and destroying a view do, and that reload loads the
 * slide's own address. A LocalHttpServer logs each request, so the test can count how many page
 * loads a reload made.
 */
#include "web/live_web_view_registry.h"

#include "support/local_http_server.h"
#include "support/wait.h"

#include <QSignalSpy>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

using namespace kestova;

namespace {

QByteArrayList pagePaths(const test::LocalHttpServer &server)
{
    QByteArrayList paths;
    for (const test::LocalHttpServer::Request &request : server.requests()) {
        // Favicon requests that the browser engine makes on its own are left out, so that only
        // page loads are counted.
        if (request.target != "/favicon.ico")
            paths.append(request.target);
    }
    return paths;
}

bool load(QWebEngineView &view, const QUrl &url)
{
    // The spy is made before load() so the signal cannot be missed. The result is true only if the
    // load ends within the wait and reports success.
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.load(url);
    return finished.wait(test::expectedWaitMs) && finished.first().first().toBool();
}

Slide webSlide(std::optional<QUrl> url)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.url = std::move(url);
    return slide;
}

} // namespace

TEST(LiveWebViewRegistry, HoldsViewsWeaklyAndKeepsNewerRegistrations)
{
    LiveWebViewRegistry registry;
    const QUuid slideId = QUuid::createUuid();
    auto older = std::make_unique<QWebEngineView>();
    auto newer = std::make_unique<QWebEngineView>();

    EXPECT_EQ(registry.webView(slideId), nullptr);
    registry.registerView(slideId, older.get());
    // A second registration for the same slide replaces the first.
    registry.registerView(slideId, newer.get());
    EXPECT_EQ(registry.webView(slideId), newer.get());

    // The older pane going away must not take the newer pane's entry with it.
    registry.unregister(older.get(), slideId);
    EXPECT_EQ(registry.webView(slideId), newer.get());
    registry.unregister(newer.get(), slideId);
    EXPECT_EQ(registry.webView(slideId), nullptr);

    registry.registerView(slideId, older.get());
    older.reset();
    // The view is held weakly: destroying it empties the entry with no unregister call.
    EXPECT_EQ(registry.webView(slideId), nullptr);
}

TEST(LiveWebViewRegistry, ReloadReturnsTheLiveViewToTheSlideAddress)
{
    test::LocalHttpServer server;
    for (const QByteArray path : {"/start", "/elsewhere", "/other-slide"})
        server.setRoute(path, "<html><body>" + path + "</body></html>", "text/html");
    LiveWebViewRegistry registry;
    QWebEngineView view;
    const Slide slide = webSlide(server.url(QStringLiteral("/start")));
    registry.registerView(slide.id, &view);
    ASSERT_TRUE(load(view, *slide.url));
    // Moves the view off the slide's address, so a reload has somewhere to return to.
    ASSERT_TRUE(load(view, server.url(QStringLiteral("/elsewhere"))));

    // Neither a slide without an address nor one without a live view loads
    // anything.
    Slide withoutAddress = webSlide(std::nullopt);
    // Same id as the registered slide, but no address.
    withoutAddress.id = slide.id;
    registry.reload(withoutAddress);
    // A new slide whose id has no view registered.
    registry.reload(webSlide(server.url(QStringLiteral("/other-slide"))));

    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    registry.reload(slide);
    ASSERT_TRUE(finished.wait(test::expectedWaitMs));
    EXPECT_EQ(view.url(), *slide.url);
    // One more "/start" after the two earlier loads, so the two reloads before it made no request.
    EXPECT_EQ(pagePaths(server), (QByteArrayList{"/start", "/elsewhere", "/start"}));
}
