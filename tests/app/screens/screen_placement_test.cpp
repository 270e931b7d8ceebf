/*
 * Runs deck windows, the presenter panel, the route picker, presenting and the web check sheet on
 * each of four screens from an offscreen four-screen configuration. Each case finds its screen by
 * name and puts the pointer at its centre. It then checks that every window opened lands inside
 * that screen's available area. Every case gets a fresh application with settings in a temporary
 * folder.
 */
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "document/deck_document.h"
#include "model/deck.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_panel.h"
#include "sheets/web_check_sheet.h"
#include "stage/decisions_layout.h"
#include "stage/route_picker.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "support/local_http_server.h"
#include "support/wait.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kestova;

namespace {

// One screen of the four-screen configuration, with the sizes the placement tests expect on it.
struct ScreenCase
{
    // Must match a screen's name in the configuration; SetUp looks the screen up by it.
    const char *name;
    // The screen's size in the window system's device-independent pixels.
    QSize logicalSize;
    qreal devicePixelRatio;
    // As close to 1440 × 900 as the screen allows, a margin left all round;
    // none on a screen smaller than the smallest window, which the window's
    // frame fills.
    std::optional<QSize> windowSize;
};

// Each expected size is 64 pixels short of the screen in both directions, except where 1440 × 900
// already fits. For example, 1920 × 1080 leaves room for 1440 × 900, while 1280 × 720 gives 1216 ×
// 656.
const ScreenCase screenCases[] = {
    {"1-laptop", {1280, 720}, 1.5, QSize(1280 - 64, 720 - 64)},
    {"2-small", {1366, 768}, 1.0, QSize(1366 - 64, 768 - 64)},
    {"3-large", {1920, 1080}, 2.0, QSize(1440, 900)},
    {"4-tiny", {911, 512}, 1.5, std::nullopt},
};

// Lets googletest print a case by its name alone in failure messages.
void PrintTo(const ScreenCase &screen, std::ostream *out)
{
    *out << screen.name;
}

// Formats a rectangle as "x,y wxh" for failure messages.
std::string text(const QRect &rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

// Each case opens deck windows on one of four screens laid side by side;
// a new window goes to the screen under the pointer.
class ScreenPlacement : public ::testing::TestWithParam<ScreenCase>
{
protected:
    void SetUp() override
    {
        // Leaves m_screen null when no screen has the case's name, which the next assertion
        // reports.
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen->name() == QLatin1String(GetParam().name))
                m_screen = screen;
        }
        ASSERT_NE(m_screen, nullptr)
            << "run through ctest, or with "
               "QT_QPA_PLATFORM=offscreen:configfile=" KESTOVA_FOUR_SCREENS;
        // Guards against a configuration whose screens differ from the table, which would make
        // every expected size wrong.
        ASSERT_EQ(m_screen->geometry().size(), GetParam().logicalSize);
        ASSERT_DOUBLE_EQ(m_screen->devicePixelRatio(), GetParam().devicePixelRatio);
        m_area = m_screen->availableGeometry();
        // New windows go to the screen under the pointer, so the pointer is placed on this case's
        // screen before anything opens.
        QCursor::setPos(m_screen->geometry().center());
        m_settings = std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings.ini")),
                                                 QSettings::IniFormat);
        m_app = std::make_unique<KestovaApplication>(m_settings.get());
    }

    // Deletes every window the application still holds. m_app is null when an assertion in SetUp
    // returned before creating it.
    void TearDown() override
    {
        if (m_app) {
            for (DeckWindow *window : m_app->windows())
                delete window;
        }
    }

    DeckWindow *openDeck()
    {
        DeckWindow *window = m_app->newDeck();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window, test::expectedWaitMs));
        return window;
    }

    // Compares the frame geometry, title bar included, against the screen's available area, not
    // its full geometry.
    void expectInside(const QWidget *window, const char *what) const
    {
        EXPECT_EQ(window->screen(), m_screen) << what;
        EXPECT_TRUE(m_area.contains(window->frameGeometry()))
            << what << " " << text(window->frameGeometry()) << " outside " << text(m_area);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<KestovaApplication> m_app;
    QScreen *m_screen = nullptr;
    QRect m_area;
};

TEST_P(ScreenPlacement, WindowsOpenInsideTheScreenAndAsLargeAsItAllows)
{
    DeckWindow *first = openDeck();
    expectInside(first, "first window");
    // On the tiny screen no size is listed, and the window's frame must fill the available area
    // exactly.
    if (GetParam().windowSize)
        EXPECT_EQ(first->size(), *GetParam().windowSize);
    else
        EXPECT_EQ(first->frameGeometry(), m_area) << text(first->frameGeometry());

    DeckWindow *second = openDeck();
    expectInside(second, "second window");
    EXPECT_EQ(second->size(), first->size());
    // A window that fills the screen leaves the next no room to step aside.
    if (first->frameGeometry() != m_area) {
        // Only a window that leaves room must make the second window open at a different position
        // from the first.
        EXPECT_NE(second->pos(), first->pos());
    }
}

TEST_P(ScreenPlacement, ThePresenterPanelAndTheRoutePickerOpenOnTheWindowsScreen)
{
    DeckWindow *window = openDeck();
    // Showing the panel through the presentation state should open it as its own window, found as
    // a child of the deck window.
    window->state()->setPresenterPanelVisible(true);
    auto *panel = window->findChild<PresenterPanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, test::expectedWaitMs));
    expectInside(panel, "presenter panel");

    // The route picker of a decision card on the stage.
    Slide decisions = newSlide(SlideLayout::decisions);
    decisions.links.append(newSlideLink());
    decisions.links.last().label = QStringLiteral("Onwards");
    window->document()->insertSlides(1, {decisions}, QStringLiteral("New Slide"));
    window->state()->goTo(1, false);
    auto *stage = qobject_cast<Stage *>(window->stage());
    ASSERT_NE(stage, nullptr);
    DecisionsLayout *layout = nullptr;
    // Polls until the renderer's layout view has become the decisions layout for the slide just
    // shown.
    KESTOVA_WAIT_TRUE((layout = qobject_cast<DecisionsLayout *>(stage->renderer()->layoutView())) !=
                          nullptr,
                      test::expectedWaitMs);
    // Clicking the route chip of the link's card opens the picker that is then checked for
    // placement.
    QTest::mouseClick(layout->editableCard(decisions.links.last().id)->routeChip(), Qt::LeftButton);
    RoutePicker *picker = layout->routePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker, test::expectedWaitMs));
    expectInside(picker, "route picker");
}

TEST_P(ScreenPlacement, PresentingFillsTheWindowsScreen)
{
    DeckWindow *window = openDeck();
    window->state()->togglePresenting();
    KESTOVA_WAIT_TRUE(window->isFullScreen(), test::expectedWaitMs);
    EXPECT_EQ(window->screen(), m_screen);
    // The geometry is polled instead of checked once, because it must end up equal to the whole
    // screen, not just the available area.
    KESTOVA_WAIT_TRUE(window->geometry() == m_screen->geometry(), test::expectedWaitMs)
        << text(window->geometry()) << " is not " << text(m_screen->geometry());
}

// A talk of sixteen web slides checked on each screen: the sheet opens
// inside the screen, placed for the rows it holds, and stays where it opened
// while the verdicts come; where the rows would not fit, its list scrolls and
// the foot with its buttons and status line stays in reach.
TEST_P(ScreenPlacement, TheWebCheckOpensWholeOnTheScreenWithItsFootInReach)
{
    // Sixteen web slides all point at one local route, so every check should succeed without the
    // network.
    test::LocalHttpServer server;
    server.setRoute("/ok", "<html><body>ok</body></html>", "text/html");
    DeckWindow *window = openDeck();
    QList<Slide> slides;
    for (int i = 0; i < 16; ++i) {
        slides.append(newSlide(SlideLayout::web));
        slides.last().title = QStringLiteral("Dashboard %1").arg(i + 1);
        slides.last().url = server.url(QStringLiteral("/ok"));
    }
    window->document()->insertSlides(1, slides, QStringLiteral("New Slide"));
    window->state()->setIsWebCheckPresented(true);
    auto *sheet = window->findChild<WebCheckSheet *>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, test::expectedWaitMs));
    ASSERT_EQ(sheet->rows().size(), 16);
    // Checks the sheet's frame and its foot (Check Again, Done and the summary line) in global
    // coordinates against the available area.
    const auto expectWhole = [&](const char *when) {
        expectInside(sheet, when);
        for (const QWidget *part : {static_cast<const QWidget *>(sheet->checkAgainButton()),
                                    static_cast<const QWidget *>(sheet->doneButton()),
                                    static_cast<const QWidget *>(sheet->summary())}) {
            const QRect shown(part->mapToGlobal(QPoint()), part->size());
            EXPECT_TRUE(m_area.contains(shown))
                << when << " " << text(shown) << " outside " << text(m_area);
        }
    };
    expectWhole("checking");
    const QRect opened = sheet->frameGeometry();
    const int content = sheet->list()->widget()->sizeHint().height();
    // On screens under 600 pixels of available height, the list must be shorter than its content
    // and always show its scroll bar.
    if (m_area.height() < 600) {
        EXPECT_LT(sheet->list()->height(), content);
        EXPECT_EQ(sheet->list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // Waits up to two minutes for all sixteen checks to finish.
    KESTOVA_WAIT_TRUE(!sheet->checker().isRunning(), 120'000);
    expectWhole("checked");
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("All 16 web slides loaded"));
    // The sheet must not move or resize as the verdicts arrive.
    EXPECT_EQ(sheet->frameGeometry(), opened) << text(sheet->frameGeometry());
    sheet->doneButton()->click();
}

// Names each instantiation from the case name minus its two-character prefix, so "1-laptop"
// becomes "laptop".
INSTANTIATE_TEST_SUITE_P(FourScreens, ScreenPlacement, ::testing::ValuesIn(screenCases),
                         [](const ::testing::TestParamInfo<ScreenCase> &info) {
                             return std::string(info.param.name).substr(2);
                         });

} // namespace
