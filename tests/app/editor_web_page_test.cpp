#include "app/deck_window.h"
#include "inspector/inspector.h"
#include "inspector/position_row.h"
#include "inspector/slide_section.h"
#include "navigator/slide_navigator.h"
#include "web/web_pane.h"

#include "app_fixture.h"
#include "editor_layout_fixture.h"
#include "support/local_http_server.h"
#include "support/wait.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

// A deck of a web slide between two others, in the editor on the web slide,
// its page loaded and set up by hand.
class EditorWebPageTest : public EditorLayoutFixture
{
protected:
    void SetUp() override
    {
        m_server.setRoute("/", "<html><body>board</body></html>", "text/html");
        Deck deck = numberedDeck(3);
        Slide &web = deck.slides[1];
        web.layout = SlideLayout::web;
        web.url = m_server.url(QStringLiteral("/"));
        m_webSlideId = web.id;
        open(deck);
        state()->goTo(1, false);
        WebPane *pane = shownWebPane(m_window);
        ASSERT_TRUE(pane);
        KESTOVA_WAIT_EQ(pane->status().state, WebLoadStatus::State::loaded, 60'000);
        ASSERT_EQ(evaluate(pane, QStringLiteral("window.setUp = 'half filled'")).toString(),
                  QStringLiteral("half filled"));
        ASSERT_EQ(pageLoads(), 1);
    }

    qsizetype pageLoads() const
    {
        return std::count_if(
            m_server.requests().cbegin(), m_server.requests().cend(),
            [](const test::LocalHttpServer::Request &request) { return request.target == "/"; });
    }

    // The web slide is on the stage with the page as it was set up, and the
    // server was asked for it once.
    void expectThePageKept()
    {
        ASSERT_EQ(state()->currentSlide(slides())->id, m_webSlideId);
        // A rebuilt card shows on the next turn.
        KESTOVA_WAIT_TRUE(shownWebPane(m_window), test::expectedWaitMs);
        WebPane *pane = shownWebPane(m_window);
        KESTOVA_WAIT_EQ(pane->status().state, WebLoadStatus::State::loaded, 60'000);
        EXPECT_EQ(evaluate(pane, QStringLiteral("window.setUp")).toString().toStdString(),
                  "half filled");
        // A load would have asked by now.
        QTest::qWait(500);
        EXPECT_EQ(pageLoads(), 1);
    }

    // The row menu of the slide at `index`, as a right click opens it.
    QMenu *rowMenu(qsizetype index)
    {
        SlideListView *list = m_window->findChild<SlideNavigator *>()->listView();
        const QPoint at = list->rowRectOf(slides().at(index).id).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
        return list->findChild<QMenu *>();
    }

    test::LocalHttpServer m_server;
    QUuid m_webSlideId;
};

} // namespace

// A new position rebuilds the slide's card; the new card takes the page over
// from the one it replaces.
TEST_F(EditorWebPageTest, ThePageStaysWhileTheSlidesPositionChanges)
{
    const PositionRow *row = m_window->findChild<Inspector *>()->slidePage()->positionRow();
    for (const SlidePosition position :
         {SlidePosition::left, SlidePosition::right, SlidePosition::topBottom,
          SlidePosition::inText, SlidePosition::full}) {
        SCOPED_TRACE(rawValue(position).toStdString());
        QTest::mouseClick(row->button(position), Qt::LeftButton);
        ASSERT_EQ(slides().at(1).position, position);
        expectThePageKept();
    }
}

// The web slide stays on the stage as it is, its view never replaced, not
// even for a moment while the deck changes under it.
TEST_F(EditorWebPageTest, ThePageStaysWhenAnotherSlideIsDeleted)
{
    const QPointer<WebPane> pane = shownWebPane(m_window);
    // The slide after the web slide, then the one before, which moves the
    // web slide up the deck.
    for (const qsizetype index : {2, 0}) {
        SCOPED_TRACE(index);
        QMenu *menu = rowMenu(index);
        ASSERT_TRUE(menu);
        const QList<QAction *> actions = menu->actions();
        const auto remove = std::find_if(actions.cbegin(), actions.cend(), [](QAction *action) {
            return action->text() == QStringLiteral("Delete");
        });
        ASSERT_NE(remove, actions.cend());
        (*remove)->trigger();
        menu->close();
        EXPECT_FALSE(pane.isNull());
        expectThePageKept();
    }
    EXPECT_EQ(slides().size(), 1);
}
