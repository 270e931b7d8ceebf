#include "web/page_frame_watch.h"

#include "web_pane_fixture.h"

#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::test;

namespace {

// The panes here wait for their page for as long as it takes, unless a case
// sets a limit of its own.
class WebPanePaintTest : public WebPaneTest
{
protected:
    WebPanePaintTest()
    {
        WebPane::setPaintWaitLimit(std::chrono::milliseconds(expectedWaitMs));
        m_server.setRoute("/text",
                          "<html><body style='margin:0;background:#101418;color:#eeeeee'>"
                          "<h1>Sign in</h1></body></html>",
                          "text/html");
        m_server.setRoute("/plain",
                          "<html><body style='margin:0;background:#101418'></body></html>",
                          "text/html");
    }
    ~WebPanePaintTest() override { WebPane::setPaintWaitLimit(m_limit); }

    WebPane *shownPane(const char *path, std::optional<QUuid> windowId = std::nullopt)
    {
        WebPane *pane = makePane(path, windowId);
        pane->show();
        return pane;
    }

    const std::chrono::milliseconds m_limit = WebPane::paintWaitLimit();
};

} // namespace

// The engine's first frames of a page are of one colour: its ground, then
// the page's background alone. A pane counts its page as drawn at the first
// frame with more than that, and a page that is one colour itself only once
// the limit is past, when it shows as it stands.
TEST_F(WebPanePaintTest, APageIsDrawnAtItsFirstFrameOfMoreThanOneColour)
{
    WebPane *text = shownPane("/text");
    WebPane *plain = shownPane("/plain");
    KESTOVA_WAIT_TRUE(text->isPainted(), expectedWaitMs);
    KESTOVA_WAIT_EQ(plain->status().state, WebLoadStatus::State::loaded, expectedWaitMs);
    EXPECT_FALSE(PageFrameWatch::isOneColour(text->view()->grab().toImage()));
    // Drawn by now, had it counted.
    QTest::qWait(1000);
    EXPECT_FALSE(plain->isPainted());

    WebPane::setPaintWaitLimit(std::chrono::milliseconds(300));
    WebPane *late = shownPane("/plain");
    KESTOVA_WAIT_TRUE(late->isPainted(), expectedWaitMs);
}

// A pane that shows why its page failed has nothing to wait for.
TEST_F(WebPanePaintTest, AFailedPageIsDrawnAtOnce)
{
    WebPane *pane = makePane(QUrl(QStringLiteral("http://127.0.0.1:1/")), std::nullopt);
    pane->show();
    KESTOVA_WAIT_EQ(pane->status().state, WebLoadStatus::State::failed, expectedWaitMs);
    KESTOVA_WAIT_TRUE(pane->isPainted(), expectedWaitMs);
}

// A page kept ahead after its pane went keeps drawing, so that the pane that
// takes it over next has its frame at once.
TEST_F(WebPanePaintTest, APageGivenBackKeepsDrawing)
{
    const PrefetchKey key{m_server.url(QStringLiteral("/text")), std::nullopt};
    m_prefetcher->setWanted(m_window, {key});
    WebPane *first = shownPane("/text", m_window);
    KESTOVA_WAIT_TRUE(first->isPainted(), expectedWaitMs);
    WebPage *page = first->page();
    closePane(first);
    ASSERT_EQ(m_prefetcher->cachedPage(key, m_window), page);
    EXPECT_TRUE(page->isVisible());

    WebPane *next = shownPane("/text", m_window);
    ASSERT_EQ(next->page(), page);
    KESTOVA_WAIT_TRUE(next->isPainted(), expectedWaitMs);
}
