#include "app/deck_window.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "stage/decisions_layout.h"
#include "stage/overview_grid.h"
#include "stage/stage.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"

#include "app_fixture.h"
#include "desktop_fixture.h"
#include "support/local_http_server.h"
#include "support/private_desktop.h"
#include "support/wait.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kestova;
using namespace kestova::testing;

namespace {

// A page is told from anything else on the screen by a block of its own
// colour in its middle.
QByteArray pageWithBlock(const char *background, const char *text, const char *block)
{
    return QByteArray("<html><head><title>Page</title></head><body style='margin:0;background:") +
           background + ";color:" + text +
           ";font:40px sans-serif'><h1 style='margin:40px'>Sign in</h1>"
           "<div style='position:fixed;left:30%;top:30%;width:40%;height:40%;background:" +
           block + "'></div></body></html>";
}

const QColor darkBlock(0, 200, 120);
const QColor lightBlock(200, 40, 160);

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

// Whether the picture is of one colour outside `aside`, where the pane lays
// its loading state, which over a page of one colour shows no page either.
bool oneColour(const QImage &picture, const QRect &aside)
{
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (!aside.contains(x, y) && pixels.pixel(x, y) != pixels.pixel(0, 0))
                return false;
        }
    }
    return true;
}

// Reads back from the X server every picture the window puts on the
// screen, until the page with `block` shows: each update and exposure of the
// window is drawn and sent to the screen under the watch, then the part of
// the window where the web slide's page goes is read back. Notes each such
// picture that is all of one colour, the pane's loading state aside.
class ScreenWatch : public QObject
{
public:
    ScreenWatch(DeckWindow *window, const QColor &block)
        : m_window(window), m_handle(window->windowHandle()), m_block(block)
    {
        // The window's widgets are drawn when it takes its update, and also
        // when its platform window is exposed.
        m_window->installEventFilter(this);
        m_handle->installEventFilter(this);
    }
    ~ScreenWatch() override
    {
        m_window->removeEventFilter(this);
        m_handle->removeEventFilter(this);
    }

    bool pageSeen() const { return m_pageSeen; }
    const QStringList &oneColourPictures() const { return m_oneColour; }
    int pictures() const { return m_pictures; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool drawn = (watched == m_window && event->type() == QEvent::UpdateRequest) ||
                           (watched == m_handle && event->type() == QEvent::Expose);
        if (!drawn || m_drawing)
            return false;
        m_drawing = true;
        QCoreApplication::sendEvent(watched, event);
        m_drawing = false;
        look();
        return true;
    }

private:
    void look()
    {
        const WebPane *pane = shownWebPane(m_window);
        if (m_pageSeen || !pane || !pane->isVisible() || pane->size().isEmpty())
            return;
        const QRect area(pane->mapTo(m_window, QPoint(0, 0)), pane->size());
        const QImage screen =
            m_window->screen()
                ->grabWindow(m_window->winId(), area.x(), area.y(), area.width(), area.height())
                .toImage();
        if (screen.isNull())
            return;
        ++m_pictures;
        const QRect aside = pane->overlay()->isVisible() ? pane->overlay()->geometry() : QRect();
        if (oneColour(screen, aside))
            m_oneColour.append(screen.pixelColor(0, 0).name());
        else if (near(screen.pixelColor(screen.rect().center()), m_block))
            m_pageSeen = true;
    }

    DeckWindow *m_window;
    QWindow *m_handle;
    QColor m_block;
    bool m_drawing = false;
    bool m_pageSeen = false;
    int m_pictures = 0;
    QStringList m_oneColour;
};

class WebSlideFrames : public OnADesktop
{
protected:
    bool loadedAhead(const QUrl &url) const
    {
        const WebPage *page =
            WebPrefetcher::shared().cachedPage({url, std::nullopt}, m_window->state()->windowId());
        return page && page->loadStatus().state == WebLoadStatus::State::loaded;
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window->stage(), Qt::Key(key), modifiers);
    }
};

} // namespace

// Onto a web slide the screen goes from the slide before straight to the
// page, on every road there: the next slide and the previous one, whose
// pages were loaded ahead, a decision card's route, a slide picked in the
// overview whose page loads only then, and the editor, which keeps the page
// as it takes the slide over and as a new position rebuilds the slide.
TEST_F(WebSlideFrames, NoPictureOfOneColourComesBeforeThePage)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP((test::DesktopSpec{.size = {1366, 768}}));
    // However busy the machine, the slide before stays until the page is
    // drawn.
    const std::chrono::milliseconds limit = WebPane::paintWaitLimit();
    WebPane::setPaintWaitLimit(std::chrono::milliseconds(test::expectedWaitMs));
    const auto restore = qScopeGuard([limit] { WebPane::setPaintWaitLimit(limit); });

    test::LocalHttpServer server;
    server.setRoute("/dark", pageWithBlock("#101418", "#eeeeee", "rgb(0,200,120)"), "text/html");
    server.setRoute("/light", pageWithBlock("#f4f1e8", "#222222", "rgb(200,40,160)"), "text/html");
    server.setRoute("/late", pageWithBlock("#101418", "#eeeeee", "rgb(0,200,120)"), "text/html");
    const QUrl dark = server.url(QStringLiteral("/dark"));
    const QUrl light = server.url(QStringLiteral("/light"));

    // 0 title, 1 dark page, 2 text, 3 a decision whose card goes to 5, 4
    // text, 5 light page, 6 and 7 text, 8 a dark page nothing loads ahead.
    Deck deck = numberedDeck(9);
    deck.slides[1].layout = SlideLayout::web;
    deck.slides[1].url = dark;
    deck.slides[5].layout = SlideLayout::web;
    deck.slides[5].url = light;
    deck.slides[8].layout = SlideLayout::web;
    deck.slides[8].url = server.url(QStringLiteral("/late"));
    deck.slides[3].layout = SlideLayout::decisions;
    SlideLink card = newSlideLink();
    card.label = QStringLiteral("See the dashboard");
    card.targetId = deck.slides[5].id.toString(QUuid::WithoutBraces).toUpper();
    deck.slides[3].links.append(card);
    const QUuid late = deck.slides[8].id;

    m_window = new DeckWindow(std::make_unique<DeckDocument>(deck));
    m_window->show();
    QApplication::setActiveWindow(m_window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window, test::expectedWaitMs));
    QTest::keySequence(m_window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    KESTOVA_WAIT_TRUE(m_window->state()->presenting() && m_window->isFullScreen(),
                      test::expectedWaitMs);

    PresentationState *state = m_window->state();
    const auto from = [state](qint64 index, const std::function<bool()> &ready) {
        return [state, index, ready] {
            state->goTo(index, false);
            KESTOVA_WAIT_TRUE(ready(), test::expectedWaitMs);
        };
    };
    const auto nothing = [] { return true; };
    struct Road
    {
        const char *name;
        std::function<void()> before;
        std::function<void()> step;
        QColor block;
        qint64 arrives;
    };
    const Road roads[] = {
        {"next slide, its page loaded ahead", from(0, [&] { return loadedAhead(dark); }),
         [&] { press(Qt::Key_Right); }, darkBlock, 1},
        {"previous slide, its page kept", from(2, [&] { return loadedAhead(dark); }),
         [&] { press(Qt::Key_Left); }, darkBlock, 1},
        {"a card's route, its page loaded ahead", from(3, [&] { return loadedAhead(light); }),
         [&] {
             const auto cards = m_window->findChildren<PresentedCard *>();
             ASSERT_EQ(cards.size(), 1);
             QTest::mouseClick(cards.first(), Qt::LeftButton);
         },
         lightBlock, 5},
        {"a slide picked in the overview, its page loaded then",
         [&] {
             from(6, nothing)();
             press(Qt::Key_Escape);
             KESTOVA_WAIT_TRUE(m_window->findChild<OverviewGrid *>()->isVisible(),
                               test::expectedWaitMs);
         },
         [&] {
             auto *grid = m_window->findChild<OverviewGrid *>();
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cardRect(8).center());
         },
         darkBlock, 8},
        {"the editor taking the slide over", [] {}, [&] { press(Qt::Key_E, Qt::ControlModifier); },
         darkBlock, 8},
        {"a new position in the editor", [] {},
         [&] {
             m_window->document()->editSlide(
                 late, [](Slide &slide) { slide.position = SlidePosition::left; },
                 QStringLiteral("Position"));
         },
         darkBlock, 8},
        {"the slides shown again", [] {}, [&] { press(Qt::Key_E, Qt::ControlModifier); }, darkBlock,
         8},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        road.before();
        ScreenWatch watch(m_window, road.block);
        road.step();
        ASSERT_EQ(state->current(), road.arrives);
        KESTOVA_WAIT_TRUE(watch.pageSeen(), test::expectedWaitMs);
        EXPECT_TRUE(watch.oneColourPictures().isEmpty())
            << watch.oneColourPictures().join(' ').toStdString() << " among " << watch.pictures()
            << " pictures";
    }
}
