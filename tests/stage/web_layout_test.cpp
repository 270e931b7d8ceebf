/*
 * Tests how a web slide's layout shares a 1280x720 stage between the web card, a one-pixel divider
 * and the text pane for each slide position. Each case runs in both editing and presenting modes,
 * and also checks that the card's URL row and placeholder follow the mode. A fixture-based test
 * loads a red page from a local HTTP server under the monochrome theme. It checks that the page's
 * computed filter stays grayscale across a reload, that its pixels are drawn grey, and that
 * switching theme removes the filter.
 */
#include "document/deck_document.h"
#include "stage/split_container.h"
#include "stage/stage_context.h"
#include "stage/title_layout.h"
#include "stage/web_card.h"
#include "stage/web_layout.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "web/web_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <memory>

using namespace kestova;

namespace {

// Gives the widget's rectangle in the ancestor's coordinates by mapping its own origin, so nested
// widgets such as a card inside a split container can be compared against fixed stage positions.
QRect rectIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

} // namespace

TEST(WebLayout, SharesTheSlideAsItsPositionSays)
{
    struct Expected
    {
        QRect card;
        QRect divider;
        QRect text;
    };
    const struct
    {
        SlidePosition position;
        const char *name;
        // A null value selects the inText branch, whose card rectangle depends on the text block's
        // size hint and so cannot be written down ahead of time.
        std::optional<Expected> split;
    } cases[] = {
        {SlidePosition::full, "full", Expected{{0, 0, 1280, 720}, {}, {}}},
        {SlidePosition::left, "left",
         Expected{{0, 0, 794, 720}, {794, 0, 1, 720}, {795, 0, 486, 720}}},
        {SlidePosition::right, "right",
         Expected{{487, 0, 794, 720}, {486, 0, 1, 720}, {0, 0, 486, 720}}},
        {SlidePosition::topBottom, "topBottom",
         Expected{{0, 0, 1280, 432}, {0, 432, 1280, 1}, {0, 433, 1280, 288}}},
        // Below the text at its natural height.
        {SlidePosition::inText, "inText", std::nullopt},
    };
    Slide slide = newSlide(SlideLayout::web);
    slide.title = QStringLiteral("Live dashboard");
    Deck deck = newDeck();
    deck.slides = {slide};
    DeckDocument document(deck);
    StageContext context;
    context.setTheme(themeStyle(Theme::editorial));
    // Editing binds the layout to the document through a SlideBinding; presenting passes no
    // binding, which is what hides the card's URL row below.
    for (const bool editing : {true, false}) {
        for (const auto &c : cases) {
            const std::string label = std::string(c.name) + (editing ? " editing" : " presenting");
            slide.position = c.position;
            // A fresh layout for every case keeps widgets from an earlier position out of the next
            // measurement.
            WebLayout layout(&context, nullptr);
            layout.resize(1280, 720);
            layout.setContent(slide, Qt::blue,
                              editing ? std::optional(SlideBinding(&document, slide.id))
                                      : std::nullopt);
            layout.show();
            // Flushing posted LayoutRequest events makes the layouts assign geometry now, before
            // any rectangle is read.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            WebCard *card = layout.card();
            ASSERT_NE(card, nullptr) << label;
            if (c.split) {
                EXPECT_EQ(rectIn(card, &layout), c.split->card) << label;
                // A full-slide card has no text block, so the divider and text pane checks are
                // skipped.
                if (c.position == SlidePosition::full) {
                    EXPECT_EQ(layout.textBlock(), nullptr) << label;
                } else {
                    ASSERT_NE(layout.split(), nullptr) << label;
                    EXPECT_EQ(rectIn(layout.split()->divider(), &layout), c.split->divider)
                        << label;
                    EXPECT_EQ(rectIn(layout.textPane(), &layout), c.split->text) << label;
                    EXPECT_EQ(layout.textPane()->palette().color(QPalette::Window),
                              themeStyle(Theme::editorial).stageBackground)
                        << label;
                    EXPECT_TRUE(layout.textPane()->autoFillBackground()) << label;
                }
            } else {
                // The text block sits at the top at full width and natural height, and the card
                // fills the rest. For example, a text bottom of 99 places the card at y 100 with
                // height 719 - 99 = 620, ending at 720.
                const QRect text = rectIn(layout.textBlock(), &layout);
                EXPECT_EQ(text.topLeft(), QPoint(0, 0)) << label;
                EXPECT_EQ(text.width(), 1280) << label;
                EXPECT_EQ(text.height(), layout.textBlock()->sizeHint().height()) << label;
                EXPECT_GT(text.height(), 0) << label;
                EXPECT_EQ(rectIn(card, &layout),
                          QRect(0, text.bottom() + 1, 1280, 719 - text.bottom()))
                    << label;
            }
            EXPECT_EQ(card->urlRow()->isVisibleTo(card), editing) << label;
            // The slide has no URL, so the placeholder shows in both modes; only its wording
            // depends on whether editing is possible.
            EXPECT_TRUE(card->placeholder()->isVisibleTo(card)) << label;
            EXPECT_EQ(card->placeholderText()->text(),
                      editing ? QStringLiteral("Set a URL above to load the page")
                              : QStringLiteral("No URL set"))
                << label;
            // Files are named from the case and mode, for example web-layout-left-editing.
            test::saveGrab(&layout,
                           QStringLiteral("web-layout-%1-%2")
                               .arg(QLatin1String(c.name), editing ? QStringLiteral("editing")
                                                                   : QStringLiteral("presenting")));
        }
    }
}

namespace {

// The destructor resets the card and then the prefetcher, so both are gone before the context,
// store and server they were built on are destroyed.
class WebCardGreyScaleTest : public test::WebProfileTest
{
protected:
    ~WebCardGreyScaleTest() override
    {
        m_card.reset();
        m_prefetcher.reset();
    }

    test::LocalHttpServer m_server;
    WebProfileStore m_store;
    std::unique_ptr<WebPrefetcher> m_prefetcher = std::make_unique<WebPrefetcher>(m_store);
    StageContext m_context;
    std::unique_ptr<WebCard> m_card;
};

} // namespace

TEST_F(WebCardGreyScaleTest, TheMonochromeThemeGreysThePage)
{
    m_server.setRoute(
        "/red",
        "<html><body style='margin:0;background:rgb(220,30,30)'>"
        "<div style='position:fixed;top:0;width:10px;height:10px'></div></body></html>",
        "text/html");
    // The theme is set before the card exists, so the first load already runs under monochrome.
    m_context.setTheme(themeStyle(Theme::monochrome));
    Slide slide = newSlide(SlideLayout::web);
    slide.url = m_server.url(QStringLiteral("/red"));
    m_card = std::make_unique<WebCard>(&m_context, nullptr,
                                       WebPaneServices{&m_store, m_prefetcher.get()});
    m_card->resize(640, 360);
    m_card->setContent(slide, std::nullopt);
    m_card->show();
    // The filter is only queried once the page reports loaded, so the query runs against the
    // served document.
    KESTOVA_WAIT_EQ(m_card->pane()->status().state, WebLoadStatus::State::loaded,
                    test::expectedWaitMs);
    const QString filter = QStringLiteral("getComputedStyle(document.documentElement).filter");
    KESTOVA_WAIT_EQ(test::runScript(*m_card->pane()->page(), filter).toString(),
                    QStringLiteral("grayscale(1)"), test::expectedWaitMs);
    // Every new document of the page is grey from its start.
    QSignalSpy reloaded(m_card->pane()->page(), &QWebEnginePage::loadFinished);
    m_card->pane()->page()->triggerAction(QWebEnginePage::Reload);
    KESTOVA_WAIT_TRUE(!reloaded.isEmpty(), test::expectedWaitMs);
    KESTOVA_WAIT_EQ(m_card->pane()->page()->loadStatus().state, WebLoadStatus::State::loaded,
                    test::expectedWaitMs);
    // This is a plain check rather than a wait, because the filter must already be in place as the
    // reloaded document finishes loading.
    EXPECT_EQ(test::runScript(*m_card->pane()->page(), filter).toString(),
              QStringLiteral("grayscale(1)"));
    // The red page is drawn in a dark grey, once a frame of it is drawn.
    const auto shownGrey = [this] {
        const QImage picture = m_card->grab().toImage();
        const QColor centre = picture.pixelColor(picture.rect().center());
        // Under grayscale(1), rgb(220,30,30) becomes equal channels of about 0.2126*220 +
        // 0.7152*30 + 0.0722*30 ≈ 70, which is below the 128 limit.
        return centre.red() == centre.green() && centre.green() == centre.blue() &&
               centre.value() < 128;
    };
    // The check is polled because a grab taken before the first frame is composited would not show
    // the page.
    KESTOVA_WAIT_TRUE(shownGrey(), test::expectedWaitMs);
    test::saveGrab(m_card.get(), QStringLiteral("web-card-monochrome"));

    // Changing the theme on the shared context must clear the filter on the already loaded page
    // without a reload.
    m_context.setTheme(themeStyle(Theme::clinical));
    KESTOVA_WAIT_EQ(test::runScript(*m_card->pane()->page(), filter).toString(),
                    QStringLiteral("none"), test::expectedWaitMs);
}
