#include "app/deck_window.h"
#include "app/editor_layout.h"
#include "app/notes_drawer.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "ui/alerts.h"
#include "ui/color_tokens.h"

#include "app_fixture.h"
#include "support/palette_checks.h"
#include "support/private_desktop.h"
#include "support/run_until.h"
#include "support/wait.h"

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The palette a dark desktop hands Qt programs.
struct DarkDesktop
{
    const char *name;
    QColor window;
    QColor text;
    QColor base;
    QColor button;
    QColor light;
    QColor dark;
    QColor highlight;
    QColor placeholder;
};

// As Qt's GTK 3 platform theme gives Adwaita-dark, and Qt's KDE theme a
// Breeze Dark colour scheme (whose placeholders are black).
const DarkDesktop darkDesktops[] = {
    {"GTK Adwaita-dark", QColor(QRgb(0x323232)), QColor(QRgb(0xf0f0f0)), QColor(QRgb(0x242424)),
     QColor(QRgb(0x323232)), QColor(QRgb(0x4b4b4b)), QColor(QRgb(0x212121)), QColor(QRgb(0x308cc6)),
     QColor(QRgb(0xf0f0f0))},
    {"KDE Breeze Dark", QColor(QRgb(0x232629)), QColor(QRgb(0xeff0f1)), QColor(QRgb(0x1b1e20)),
     QColor(QRgb(0x31363b)), QColor(QRgb(0x181b1d)), QColor(QRgb(0x626c76)), QColor(QRgb(0x3daee9)),
     QColor(QRgb(0x000000))},
};

QPalette palette(const DarkDesktop &desktop)
{
    QPalette palette(desktop.text, desktop.button, desktop.light, desktop.dark,
                     desktop.button.darker(130), desktop.text, Qt::white, desktop.base,
                     desktop.window);
    palette.setColor(QPalette::Highlight, desktop.highlight);
    palette.setColor(QPalette::PlaceholderText, desktop.placeholder);
    palette.setColor(QPalette::ToolTipBase, desktop.base);
    palette.setColor(QPalette::ToolTipText, desktop.text);
    return palette;
}

// A KDE desktop in its Breeze Dark colour scheme, which Qt's own KDE
// platform theme reads: the palette it hands programs is dark.
test::DesktopSpec breezeDarkDesktop()
{
    return {.windowManager = false,
            .environment = {{QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("kde")},
                            {QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5")}},
            .configFiles = {{QStringLiteral("kdeglobals"), "[Colors:Button]\n"
                                                           "BackgroundNormal=49,54,59\n"
                                                           "ForegroundNormal=239,240,241\n"
                                                           "[Colors:Selection]\n"
                                                           "BackgroundNormal=61,174,233\n"
                                                           "ForegroundNormal=239,240,241\n"
                                                           "[Colors:Tooltip]\n"
                                                           "BackgroundNormal=49,54,59\n"
                                                           "ForegroundNormal=239,240,241\n"
                                                           "[Colors:View]\n"
                                                           "BackgroundAlternate=35,38,41\n"
                                                           "BackgroundNormal=27,30,32\n"
                                                           "ForegroundLink=41,128,185\n"
                                                           "ForegroundNormal=239,240,241\n"
                                                           "ForegroundVisited=127,140,141\n"
                                                           "[Colors:Window]\n"
                                                           "BackgroundNormal=35,38,41\n"
                                                           "ForegroundNormal=239,240,241\n"
                                                           "[General]\n"
                                                           "ColorScheme=BreezeDark\n"}}};
}

// What a user sees of a deck window in the editor: the window with its
// slide list, stage, inspector and notes drawer, its File menu open, and an
// alert on it.
struct WindowPictures
{
    QImage window;
    QImage menu;
    QImage alert;
};

// The number of pixels in which `shown` differs from `expected`; all of
// them when the sizes differ.
qsizetype differingPixels(const QImage &expected, const QImage &shown)
{
    if (expected.size() != shown.size())
        return qsizetype(expected.width()) * expected.height();
    qsizetype count = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x)
            count += expected.pixel(x, y) != shown.pixel(x, y);
    }
    return count;
}

class LightAppearanceTest : public ::testing::Test
{
protected:
    LightAppearanceTest() : m_flashTime(QApplication::cursorFlashTime())
    {
        // A blinking caret would tell two pictures apart.
        QApplication::setCursorFlashTime(0);
    }

    ~LightAppearanceTest() override
    {
        // Back to the palette Qt gives, for whatever runs next.
        QApplication::setPalette(QPalette());
        QApplication::setCursorFlashTime(m_flashTime);
    }

    static Deck deck()
    {
        Deck deck = numberedDeck(3);
        deck.slides[0].notes = QStringLiteral("Say hello.");
        deck.slides[1].layout = SlideLayout::web;
        return deck;
    }

    // The pictures of a new deck window, as the application's appearance
    // now makes it.
    static WindowPictures pictures(const QString &name)
    {
        auto *window = new DeckWindow(std::make_unique<DeckDocument>(deck()));
        window->resize(1366, 768);
        window->state()->setNotesHidden(false);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
        // The drawer slides open.
        const NotesDrawer *drawer =
            qobject_cast<EditorLayout *>(window->centralWidget())->notesDrawer();
        EXPECT_TRUE(test::runUntil(
            [drawer] {
                return drawer->isVisible() && drawer->height() == drawer->displayedHeight();
            },
            test::expectedWaitMs));
        WindowPictures pictures;
        pictures.window = window->grab().toImage();
        saveForReview(*window, name + QStringLiteral("-window"), QStringLiteral("appearance"));

        QMenu *file = window->menuBar()->actions().first()->menu();
        file->popup(window->mapToGlobal(QPoint(0, 0)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(file, test::expectedWaitMs));
        pictures.menu = file->grab().toImage();
        saveForReview(*file, name + QStringLiteral("-menu"), QStringLiteral("appearance"));
        file->hide();

        QMessageBox *alert =
            openAlert(window, QMessageBox::Warning, QStringLiteral("Something to read"),
                      QStringLiteral("And the words under it."));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(alert, test::expectedWaitMs));
        pictures.alert = alert->grab().toImage();
        saveForReview(*alert, name + QStringLiteral("-alert"), QStringLiteral("appearance"));
        alert->reject();
        delete window;
        return pictures;
    }

private:
    int m_flashTime;
};

} // namespace

// Under a dark desktop palette the deck window, its menus and its alerts
// look exactly as under a light one: the kit's light appearance, every text,
// placeholder and symbol drawn on the ground it was made for.
TEST_F(LightAppearanceTest, ADarkDesktopLeavesTheWindowsLight)
{
    useLightAppearance();
    const WindowPictures light = pictures(QStringLiteral("light-desktop"));
    for (const DarkDesktop &desktop : darkDesktops) {
        SCOPED_TRACE(desktop.name);
        // As the desktop gives it, before the program starts.
        QApplication::setPalette(palette(desktop));
        useLightAppearance();
        const WindowPictures shown =
            pictures(QString::fromLatin1(desktop.name).replace(u' ', u'-').toLower());
        EXPECT_EQ(differingPixels(light.window, shown.window), 0);
        EXPECT_EQ(differingPixels(light.menu, shown.menu), 0);
        EXPECT_EQ(differingPixels(light.alert, shown.alert), 0);
    }
}

// A desktop whose platform theme hands programs a dark palette gives the
// application none of its colours: every role, in every state, is the kit's
// light one, also the roles the kit takes from its style rather than setting
// them itself, in which frames, bevels, tooltips and visited links are drawn.
TEST_F(LightAppearanceTest, ADarkDesktopThemeGivesTheApplicationNoneOfItsColours)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(breezeDarkDesktop());
    // As the desktop gives it.
    ASSERT_TRUE(isDarkAppearance(QApplication::palette()));
    useLightAppearance();
    const QPalette light = kitPalette(false);
    const QFrame frame;
    for (const QPalette &shown : {QApplication::palette(), frame.palette()}) {
        const QStringList differences = test::differingColors(light, shown);
        EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
    }
}
