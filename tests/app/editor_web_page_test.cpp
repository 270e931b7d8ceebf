#include "app/deck_window.h"
#include "document/deck_document.h"
#include "inspector/inspector.h"
#include "inspector/position_row.h"
#include "inspector/slide_section.h"
#include "model/slide_functions.h"
#include "navigator/slide_list_view.h"
#include "navigator/slide_navigator.h"
#include "web/web_pane.h"

#include "app_fixture.h"
#include "editor_layout_fixture.h"
#include "support/local_http_server.h"
#include "support/wait.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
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

using PackagePageNoticeTest = EditorLayoutFixture;

// A page of the deck's package that cannot show is named on the slide as
// the slide's address field names it, not by the path it was opened at;
// after a Save As, by the page of the package saved.
TEST_F(PackagePageNoticeTest, NamesThePageAsTheSlideDoes)
{
    QTemporaryDir folder;
    Deck deck = numberedDeck(2);
    deck.slides[1].layout = SlideLayout::web;
    deck.slides[1].url = parseStoredAddress(QStringLiteral("file:page/report.zip"));
    const QString path = writeDeckPackage(folder.path(), QStringLiteral("Talk"), deck);
    ASSERT_TRUE(QDir(path).mkpath(QStringLiteral("page")));
    QFile report(path + QStringLiteral("/page/report.zip"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.write(QByteArray(2000, '\x7f'));
    report.close();
    PackageError error;
    auto document = DeckDocument::open(path, &error);
    ASSERT_TRUE(document) << error.message.toStdString();
    ASSERT_TRUE(document->deck().slides.at(1).url->isLocalFile());
    m_window = new DeckWindow(std::move(document));
    m_window->show();
    state()->goTo(1, false);

    // What the slide's notice shows once the page has failed to show.
    const auto shownTexts = [this] {
        QStringList shown;
        for (const QLabel *label : shownWebPane(m_window)->findChildren<QLabel *>()) {
            if (label->isVisible())
                shown.append(label->text());
        }
        return shown.join(u'\n');
    };
    const auto expectThePageNamed = [&] {
        KESTOVA_WAIT_TRUE(shownWebPane(m_window), test::expectedWaitMs);
        KESTOVA_WAIT_EQ(shownWebPane(m_window)->status().state, WebLoadStatus::State::failed,
                        60'000);
        EXPECT_TRUE(shownTexts().contains(QStringLiteral("\nfile:page/report.zip")))
            << shownTexts().toStdString();
        EXPECT_FALSE(shownTexts().contains(QStringLiteral("file:///")))
            << shownTexts().toStdString();
    };
    expectThePageNamed();

    const QString copy = QDir(folder.path()).filePath(QStringLiteral("Copy.kestova"));
    std::optional<bool> saved;
    m_window->saveAsTo(copy, [&saved](bool done) { saved = done; });
    KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
    ASSERT_TRUE(*saved);
    ASSERT_TRUE(slides().at(1).url->toLocalFile().startsWith(copy));
    expectThePageNamed();
}
