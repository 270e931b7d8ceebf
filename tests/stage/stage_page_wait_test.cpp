#include "stage/slide_renderer.h"
#include "stage/web_card.h"
#include "stage/web_layout.h"
#include "web/web_pane.h"

#include "stage_fixture.h"
#include "support/local_http_server.h"
#include "web/web_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

// A stage presenting a text slide, a page of one colour, a page of text
// and a text slide, shown; the panes wait for their page as long as it
// takes.
class StagePageWaitTest : public test::WebProfileTest
{
protected:
    StagePageWaitTest()
    {
        WebPane::setPaintWaitLimit(std::chrono::milliseconds(test::expectedWaitMs));
        m_server.setRoute("/plain", "<html><body style='background:#101418'></body></html>",
                          "text/html");
        m_server.setRoute("/text",
                          "<html><body style='background:#101418;color:#eeeeee'>"
                          "<h1>Sign in</h1></body></html>",
                          "text/html");
        m_fixture = std::make_unique<StageFixture>(
            deckOf({slideOf(SlideLayout::regular, QStringLiteral("Before")),
                    webSlide(m_server.url(QStringLiteral("/plain")).toString()),
                    webSlide(m_server.url(QStringLiteral("/text")).toString()),
                    slideOf(SlideLayout::regular, QStringLiteral("After"))}),
            QSize(800, 500));
        m_fixture->state.setEditorOpen(false);
        m_fixture->stage.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_fixture->stage, test::expectedWaitMs));
    }
    ~StagePageWaitTest() override
    {
        m_fixture.reset();
        WebPane::setPaintWaitLimit(m_limit);
    }

    WebPane *pane() const
    {
        auto *layout = qobject_cast<WebLayout *>(m_fixture->stage.renderer()->layoutView());
        return layout ? layout->card()->pane() : nullptr;
    }

    const std::chrono::milliseconds m_limit = WebPane::paintWaitLimit();
    test::LocalHttpServer m_server;
    std::unique_ptr<StageFixture> m_fixture;
};

} // namespace

// The slide before stays on the stage, whole, until a web slide's page is
// drawn: past a page that draws nothing but one colour and on to the next,
// which takes its place once its page is drawn. A text slide takes its place
// at once.
TEST_F(StagePageWaitTest, TheSlideBeforeStaysUntilThePageIsDrawn)
{
    Stage &stage = m_fixture->stage;
    PresentationState &state = m_fixture->state;
    const QImage before = stage.grab().toImage();

    state.goTo(1, false);
    EXPECT_EQ(stage.outgoingOpacity(), 1.0);
    KESTOVA_WAIT_EQ(pane()->status().state, WebLoadStatus::State::loaded, test::expectedWaitMs);
    // Drawn by now, had the page been drawn.
    QTest::qWait(1000);
    EXPECT_EQ(stage.outgoingOpacity(), 1.0);
    EXPECT_EQ(stage.grab().toImage(), before);

    state.goTo(2, false);
    EXPECT_EQ(stage.outgoingOpacity(), 1.0);
    EXPECT_EQ(stage.grab().toImage(), before);
    KESTOVA_WAIT_TRUE(!stage.outgoingOpacity(), test::expectedWaitMs);
    EXPECT_TRUE(pane()->isPainted());
    EXPECT_NE(stage.grab().toImage(), before);

    state.goTo(3, false);
    EXPECT_FALSE(stage.outgoingOpacity());
}

// A new position builds the web slide a new card, which takes the page
// over; the slide stays as it was until the new card has drawn the page.
TEST_F(StagePageWaitTest, ANewPositionKeepsTheSlideUntilTheNewCardDrawsThePage)
{
    m_fixture->state.goTo(2, false);
    KESTOVA_WAIT_TRUE(!m_fixture->stage.outgoingOpacity() && pane()->isPainted(),
                      test::expectedWaitMs);
    auto *layout = qobject_cast<WebLayout *>(m_fixture->stage.renderer()->layoutView());
    const QImage before = layout->grab().toImage();

    m_fixture->document.editSlide(
        m_fixture->slide(2).id, [](Slide &slide) { slide.position = SlidePosition::left; },
        QStringLiteral("Position"));
    ASSERT_EQ(layout, m_fixture->stage.renderer()->layoutView());
    ASSERT_TRUE(layout->split());
    EXPECT_FALSE(pane()->isPainted());
    EXPECT_EQ(layout->grab().toImage(), before);
    KESTOVA_WAIT_TRUE(pane()->isPainted(), test::expectedWaitMs);
    KESTOVA_WAIT_TRUE(layout->grab().toImage() != before, test::expectedWaitMs);
}
