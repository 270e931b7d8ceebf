// A web slide's address edited in the deck window, then undone with a held
// key, faster than its pages load: the slide ends on the address the undo
// stops at, with that address's own end, and shows nothing of the others.
#include "app/deck_window.h"
#include "stage/web_card.h"
#include "web/web_pane.h"

#include "app_fixture.h"
#include "editor_layout_fixture.h"
#include "support/local_http_server.h"
#include "support/wait.h"
#include "web/web_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

using State = WebLoadStatus::State;

// What the pane showed at one moment: its state, its address, and the
// address of the document its page had.
struct Shown
{
    WebLoadStatus status;
    QUrl address;
    QUrl page;
};

class WebAddressUndoTest : public EditorLayoutFixture
{
protected:
    WebAddressUndoTest()
    {
        for (const QByteArray path : {"/one", "/two", "/three"})
            m_server.setRoute(path,
                              "<html><body style='background:#fff'>" + path + "</body></html>",
                              "text/html");
        m_server.setRoute("/204", test::LocalHttpServer::Response{204});
    }

    QUrl url(const char *path) const { return m_server.url(QString::fromLatin1(path)); }

    // Types the address into the slide's field and commits it with Return.
    static void typeAddress(WebCard *card, const QUrl &address)
    {
        card->urlField()->setText(address.toString());
        QTest::keyClick(card->urlField(), Qt::Key_Return);
    }

    void holdUndo(int gap)
    {
        Deck deck = numberedDeck(1);
        Slide web = newSlide(SlideLayout::web);
        web.url = url("/one");
        deck.slides.prepend(web);
        open(deck);
        KESTOVA_WAIT_TRUE(shownWebPane(m_window), 60'000);
        WebPane *pane = shownWebPane(m_window);
        KESTOVA_WAIT_EQ(pane->status().state, State::loaded, 60'000);
        auto *card = qobject_cast<WebCard *>(pane->parentWidget());
        ASSERT_TRUE(card);

        for (const char *path : {"/204", "/two", "/three"}) {
            typeAddress(card, url(path));
            ASSERT_EQ(slides().first().url, url(path));
            QTest::qWait(gap);
        }
        QList<Shown> shown;
        QObject::connect(pane, &WebPane::statusChanged, pane, [&shown, pane] {
            shown.append(
                {pane->status(), pane->url(), pane->page()->history()->currentItem().url()});
        });
        QTest::keyPress(m_window, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(slides().first().url, url("/two"));
        QTest::qWait(gap);
        // The key's repeat.
        QTest::keyPress(m_window, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyRelease(m_window, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(slides().first().url, url("/204"));

        const QString noPage = QStringLiteral("The server sent no page.");
        const WebLoadStatus end{State::failed, noPage};
        KESTOVA_WAIT_EQ(shown.isEmpty() ? WebLoadStatus{} : shown.last().status, end, 60'000);
        ASSERT_EQ(shownWebPane(m_window), pane);
        EXPECT_EQ(pane->url(), url("/204"));
        EXPECT_FALSE(pane->view()->isVisibleTo(pane));
        const QList<QLabel *> labels = pane->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel *label) {
            return label->text() == noPage && label->isVisibleTo(pane);
        }));
        // What the engine still tells of the pages the slide left changes
        // nothing.
        QTest::qWait(1'500);
        EXPECT_EQ(pane->status(), end);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const Shown &step = shown.at(i);
            SCOPED_TRACE(step.address.toString().toStdString());
            if (step.status.state == State::loaded) {
                EXPECT_EQ(step.page.toString().toStdString(),
                          step.address.toString().toStdString());
            } else if (i + 1 < shown.size()) {
                EXPECT_TRUE(step.status.state == State::loading);
            }
        }
    }

    test::LocalHttpServer m_server;
};

} // namespace

// The address edited ONE → a 204 → TWO → THREE, one undo step each, then
// Ctrl+Z held through two repeats, with 0 to 150 ms between the steps: the
// slide ends on the 204's address with its notice, and on the way shows a
// page only under its own address.
TEST_F(WebAddressUndoTest, AHeldUndoEndsOnTheAddressItStopsAt)
{
    for (const int gap : {0, 30, 60, 150}) {
        SCOPED_TRACE(gap);
        holdUndo(gap);
        delete m_window;
    }
}
