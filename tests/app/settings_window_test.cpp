/*
 * Exercises the settings window and its four pages, the about dialog and the update dialog under
 * GoogleTest inside a running QApplication. Each fixture writes settings to an INI file in its own
 * temporary directory and stores automatic checks as off before any updater is built, so no test
 * reaches the network unless it asks to. The feed URL points at a local HTTP server whose routes
 * each test sets. Tests either read widget state directly or grab a window as an image and compare
 * pixels with the light variants of the colour tokens. saveForReview keeps those images only when
 * an output directory is configured.
 */
#include "app/about_dialog.h"
#include "app/app_updater.h"
#include "app/kestova_settings.h"
#include "app/update_dialog.h"
#include "ui/color_tokens.h"
#include "ui/toggle_switch.h"

#include "support/focus_ring_checks.h"
#include "support/local_http_server.h"
#include "support/picture_checks.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// Saves a picture of `widget` for a person to look at.
void saveForReview(QWidget &widget, const QString &name)
{
    // When the variable is unset or empty the function returns before grabbing, so ordinary runs
    // write no files.
    const QString directory = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR");
    if (directory.isEmpty())
        return;
    // mkpath creates every missing parent and also succeeds when the directory already exists.
    QDir().mkpath(directory);
    // A failed save is reported as a test failure rather than skipped silently.
    EXPECT_TRUE(widget.grab().save(QDir(directory).filePath(name + QStringLiteral(".png"))));
}

// Collects every descendant label whose whole text equals one of the given strings; a partial
// match is not found. The result follows findChildren order and is empty when nothing matches.
QList<QLabel *> labelsWithText(const QWidget &parent, const QStringList &texts)
{
    QList<QLabel *> found;
    for (QLabel *label : parent.findChildren<QLabel *>()) {
        if (texts.contains(label->text()))
            found.append(label);
    }
    return found;
}

// The hairline rules of a page.
qsizetype ruleCount(const QWidget &page)
{
    // Each child counts as one rule when it is at most 1 px tall and filled with the light
    // hairline colour; the bool adds 0 or 1. Five statements separated by rules give four, which
    // the area test expects as statements - 1.
    qsizetype count = 0;
    for (const QWidget *child : page.findChildren<QWidget *>()) {
        count += child->maximumHeight() == 1 &&
                 child->palette().color(QPalette::Window) == hairlineColor().light();
    }
    return count;
}

// Members are constructed in declaration order, so m_directory exists before m_settings builds its
// file path from it.
class SettingsWindowTest : public ::testing::Test
{
protected:
    SettingsWindowTest()
        : m_settings(m_directory.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
    {
        // Stored before any updater reads the settings, so an updater built here never starts an
        // automatic check by itself.
        m_settings.setValue(Updater::automaticChecksKey, false);
    }

    std::unique_ptr<AppUpdater> makeUpdater(bool underTestRunner = false, bool withFeed = true)
    {
        // The variable is set only while the AppUpdater is constructed, so only that constructor
        // sees it.
        if (underTestRunner)
            qputenv(AppUpdater::testEnvironmentVariable, "1");
        // withFeed false leaves the feed URL empty, which the tests treat as a build with no feed.
        auto updater = std::make_unique<AppUpdater>(Updater::Configuration{
            .feedUrl = withFeed ? m_server.url("/feed.json") : QUrl(),
            .currentVersion = "1.0.0",
            .settings = &m_settings,
        });
        // Unset straight away, so later updaters and later tests do not inherit it.
        qunsetenv(AppUpdater::testEnvironmentVariable);
        return updater;
    }

    QTemporaryDir m_directory;
    QSettings m_settings;
    test::LocalHttpServer m_server;
};

} // namespace

// Checks that a dark application palette does not reach the window, which opens on General at a
// fixed size.
TEST_F(SettingsWindowTest, OpensOnGeneralAndStaysLightAndFixed)
{
    const QPalette appPalette = QApplication::palette();
    QPalette dark = appPalette;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    // Set before the window is built so the window would inherit it if it followed the application
    // palette.
    QApplication::setPalette(dark);

    const auto updater = makeUpdater();
    KestovaSettings window(updater.get());
    window.show();
    EXPECT_EQ(window.area(), SettingsArea::general);
    EXPECT_EQ(window.pageTitle(), "General");
    EXPECT_TRUE(window.areaButton(SettingsArea::general)->isChecked());
    EXPECT_EQ(window.size(), QSize(640, 470));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(isDarkAppearance(window.page()->palette()));
    const auto *link = window.findChild<SettingsWebsiteLink *>();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->toolTip(), websiteURL().toString());

    // The selected row is white on the primary button colour.
    const QImage image = window.grab().toImage();
    const QWidget *row = window.areaButton(SettingsArea::general);
    // A point 4 px inside the row's right edge at half height lies right of the title, so it
    // samples the row fill and not the text.
    const QPoint inRow = row->mapTo(&window, QPoint(row->width() - 4, row->height() / 2));
    EXPECT_EQ(image.pixel(inRow), primaryButtonColor().light().rgb());
    // Restores the palette so later tests in the same process start from the original one.
    QApplication::setPalette(appPalette);
}

TEST_F(SettingsWindowTest, EscAndCtrlWCloseIt)
{
    const auto updater = makeUpdater();
    // Each key gets a fresh window; the updater is shared because each window only reads from it.
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
        KestovaSettings window(updater.get());
        QSignalSpy closed(&window, &KestovaSettings::closedAt);
        window.move(120, 80);
        window.show();
        window.activateWindow();
        // Waits until the window is active so the key arrives as it would for a user.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::expectedWaitMs));
        // From the page, where the keyboard is after a click.
        QTest::keyClick(window.page(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(window.isVisible());
        ASSERT_EQ(closed.size(), 1);
        // closedAt carries where the window stood when it closed, here the 120,80 it was moved to;
        // placeOn accepts such a point to reopen there.
        EXPECT_EQ(closed.first().first().toPoint(), QPoint(120, 80));
    }
}

TEST_F(SettingsWindowTest, OpensCentredOrWhereItLastClosed)
{
    const auto updater = makeUpdater();
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    KestovaSettings centred(updater.get());
    // With no remembered point, placeOn centres the frame within the screen's available geometry.
    centred.placeOn(screen, std::nullopt);
    centred.show();
    EXPECT_EQ(centred.frameGeometry().center(), area.center());

    KestovaSettings again(updater.get());
    again.placeOn(screen, QPoint(200, 150));
    again.show();
    EXPECT_EQ(again.frameGeometry().topLeft(), QPoint(200, 150));

    // A place the screen no longer has room for is pulled back inside.
    KestovaSettings beyond(updater.get());
    // 100 px from the bottom-right corner is too little room for a 640 x 470 window, so placeOn
    // must move it until the whole frame fits.
    beyond.placeOn(screen, area.bottomRight() - QPoint(100, 100));
    beyond.show();
    EXPECT_TRUE(area.contains(beyond.frameGeometry()));
}

TEST_F(SettingsWindowTest, ClickingAnywhereInARowSelectsItsArea)
{
    const auto updater = makeUpdater();
    KestovaSettings window(updater.get());
    window.show();
    struct Case
    {
        SettingsArea area;
        QString title;
        qsizetype statements;
    };
    // Statement counts drive the rule check: privacy expects 4 rules and disclaimer 2, while 0
    // skips it. General comes last, so the loop also checks returning to the first area.
    const Case cases[] = {
        {SettingsArea::privacy, "Privacy", 5},
        {SettingsArea::disclaimer, "Disclaimer", 3},
        {SettingsArea::about, "About", 0},
        {SettingsArea::general, "General", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        SettingsAreaButton *row = window.areaButton(c.area);
        // Right of the title, in the row's empty space.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 3, row->height() - 3));
        EXPECT_EQ(window.area(), c.area);
        EXPECT_EQ(window.pageTitle(), c.title);
        EXPECT_EQ(window.page()->area(), c.area);
        // Exactly one row may be checked after each click.
        for (SettingsArea other : allSettingsAreas())
            EXPECT_EQ(window.areaButton(other)->isChecked(), other == c.area);
        if (c.statements > 0) {
            EXPECT_EQ(ruleCount(*window.page()), c.statements - 1);
        }
    }
}

TEST_F(SettingsWindowTest, StatementsWrapAndAreNeverCutOff)
{
    const auto updater = makeUpdater();
    KestovaSettings window(updater.get());
    window.show();
    window.setArea(SettingsArea::privacy);
    // Lets the layout settle so label heights reflect the wrapped text.
    QCoreApplication::processEvents();

    QStringList details;
    for (const AboutStatement &statement : privacyStatements())
        details.append(statement.detail);
    const QList<QLabel *> labels = labelsWithText(*window.page(), details);
    ASSERT_EQ(labels.size(), 5);
    const int lineHeight = labels.first()->fontMetrics().height();
    bool someWrap = false;
    for (const QLabel *label : labels) {
        // A label at least as tall as heightForWidth at its current width has no line cut off.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        // At least one statement spanning two lines shows that wrapping is on at this width.
        someWrap = someWrap || label->height() >= 2 * lineHeight;
    }
    EXPECT_TRUE(someWrap);
}

TEST_F(SettingsWindowTest, TheGeneralPageFollowsTheUpdater)
{
    // A feed that never answers keeps a started check running for the rest of the test.
    m_server.setRoute("/feed.json", {.neverAnswer = true});
    const auto updater = makeUpdater();
    KestovaSettings window(updater.get());
    window.show();
    SettingsPage *page = window.page();
    EXPECT_EQ(page->lastCheckedLabel()->text(), "Not yet");
    // Straight after show the button stays off until the updater reports; one turn of the event
    // loop enables it.
    EXPECT_FALSE(page->checkNowButton()->isEnabled()) << "the updater has not reported yet";
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->checkNowButton()->isEnabled());

    // The click opens the update dialog through the controller, and the check it starts never
    // finishes.
    QTest::mouseClick(page->checkNowButton(), Qt::LeftButton);
    ASSERT_TRUE(updater->controller()->dialog());
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->checkNowButton()->isEnabled());
    // The label already shows a date while the check is still running, so the updater records the
    // date when a check starts.
    EXPECT_EQ(page->lastCheckedLabel()->text(),
              lastCheckedText(updater->controller()->updater()->lastUpdateCheckDate()));
    EXPECT_NE(page->lastCheckedLabel()->text(), "Not yet");

    // Closing the dialog makes the button available again.
    updater->controller()->dialog()->closeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->checkNowButton()->isEnabled());
}

TEST_F(SettingsWindowTest, TheRefreshButtonStaysOffWhenNoCheckCanStart)
{
    struct Case
    {
        const char *name;
        bool underTestRunner;
        bool withFeed;
    };
    const Case cases[] = {
        {"an updater that was never started", true, true},
        {"a build without a feed", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Stored as on in every case, so the switch state reflects the build rather than the
        // stored value.
        m_settings.setValue(Updater::automaticChecksKey, true);
        const auto updater = makeUpdater(c.underTestRunner, c.withFeed);
        KestovaSettings window(updater.get());
        window.show();
        // A short real wait gives the updater time to report, which a single processEvents may
        // not.
        QTest::qWait(20);
        EXPECT_FALSE(window.page()->checkNowButton()->isEnabled());
        // Only a build that has somewhere to look offers automatic checks.
        EXPECT_EQ(window.page()->automaticChecksSwitch()->isEnabled(), c.withFeed);
        // A build that never checks shows the switch off, whatever is stored.
        EXPECT_EQ(window.page()->automaticChecksSwitch()->isChecked(), c.withFeed);
        // And says why, below the controls.
        QLabel *note = window.page()->noFeedNote();
        // The note may not exist when a feed is present, so both a missing note and a hidden note
        // count as not shown.
        EXPECT_EQ(note && note->isVisible(), !c.withFeed);
        if (note) {
            EXPECT_EQ(note->text(),
                      "This build has no update feed, so it never checks for updates.");
            // Compares top edges in page coordinates: the note must sit below the check button.
            EXPECT_GT(note->mapTo(window.page(), QPoint()).y(),
                      window.page()->checkNowButton()->mapTo(window.page(), QPoint()).y());
            // Saved only in the no-feed case, since the note is present only then.
            saveForReview(window, QStringLiteral("settings-general-without-feed"));
        }
    }
}

TEST_F(SettingsWindowTest, TheSwitchWritesTheSettingAtOnce)
{
    const auto updater = makeUpdater();
    {
        KestovaSettings window(updater.get());
        window.show();
        ToggleSwitch *automatic = window.page()->automaticChecksSwitch();
        // Off because the fixture stored false.
        EXPECT_FALSE(automatic->isChecked());
        QTest::mouseClick(automatic, Qt::LeftButton);
        // Read straight from QSettings while the window is still open, so the value is written on
        // the click, not on close.
        EXPECT_TRUE(m_settings.value(Updater::automaticChecksKey).toBool());
    }
    // The inner scope destroyed the first window; a new one must read the stored value back.
    KestovaSettings reopened(updater.get());
    EXPECT_TRUE(reopened.page()->automaticChecksSwitch()->isChecked());
}

TEST_F(SettingsWindowTest, TheAboutPageShowsVersionContactAndRights)
{
    const auto updater = makeUpdater();
    KestovaSettings window(updater.get());
    window.show();
    window.setArea(SettingsArea::about);
    const QList<QLabel *> version = labelsWithText(*window.page(), {versionText()});
    ASSERT_EQ(version.size(), 1);
    // Without word wrap the version label stays on a single line.
    EXPECT_FALSE(version.first()->wordWrap());
    EXPECT_EQ(labelsWithText(*window.page(), {"Version", "Contact"}).size(), 2);

    bool contactShown = false;
    for (const QLabel *label : window.page()->findChildren<QLabel *>())
        contactShown = contactShown || label->text().contains(contactURL().path());
    EXPECT_TRUE(contactShown);

    // The rights line keeps its place even when empty.
    const QList<QLabel *> rights = labelsWithText(*window.page(), {rightsText()});
    ASSERT_EQ(rights.size(), 1);
    // The label keeps at least one line of height, so the layout does not shift when the text is
    // empty.
    EXPECT_GE(rights.first()->height(), rights.first()->fontMetrics().height());
}

TEST_F(SettingsWindowTest, EveryControlReachedByTabShowsTheFocusRing)
{
    const auto updater = makeUpdater();
    KestovaSettings window(updater.get());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::expectedWaitMs));
    struct Case
    {
        SettingsArea area;
        // The website link, the selected area (the arrow keys move between
        // the areas), the page, and the page's own controls.
        qsizetype controls;
    };
    // General expects five stops, two of them the page's own controls; About expects four, so one
    // control of its own.
    for (const Case &c : {Case{SettingsArea::general, 5}, Case{SettingsArea::about, 4}}) {
        SCOPED_TRACE(settingsAreaTitle(c.area).toStdString());
        window.setArea(c.area);
        // Starting from the selected row with a tab reason makes the walk see focus gained from
        // the keyboard.
        window.areaButton(c.area)->setFocus(Qt::TabFocusReason);
        const test::TabWalk walk = test::walkTabForFocusRings();
        EXPECT_EQ(walk.reached.size(), c.controls);
        EXPECT_TRUE(walk.withoutRing.isEmpty()) << walk.withoutRing.join(u", ").toStdString();
    }
}

TEST_F(SettingsWindowTest, TheUpdateDialogsControlsShowTheFocusRing)
{
    // A feed version above the updater's 1.0.0, so the dialog offers the release page.
    m_server.setRoute("/feed.json",
                      R"({"version": "1.3.0", "notes": "Faster slide thumbnails.", "url": )"
                      R"("https://example.org/releases/1.3.0"})",
                      "application/json");
    const auto updater = makeUpdater();
    updater->requestUpdateCheck();
    UpdateDialog *dialog = updater->controller()->dialog();
    // The release page button appears only after the feed answer has been handled, so waiting for
    // it waits for the check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->releasePageButton()->isVisible(); },
                                test::expectedWaitMs));
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, test::expectedWaitMs));
    // Tab-reason focus on the first button, so the walk starts with keyboard focus inside the
    // dialog.
    dialog->releasePageButton()->setFocus(Qt::TabFocusReason);
    const test::TabWalk walk = test::walkTabForFocusRings();
    // The two buttons and the release notes.
    EXPECT_EQ(walk.reached.size(), 3);
    EXPECT_TRUE(walk.withoutRing.isEmpty()) << walk.withoutRing.join(u", ").toStdString();
}

TEST(LastCheckedText, AbbreviatedDateAndShortTimeInTheLocale)
{
    // No time zone is given, so the date is in local time and the formatted text needs no
    // conversion.
    const QDateTime date(QDate(2025, 1, 5), QTime(14, 3));
    // No date yields the fixed "Not yet" text, independent of locale.
    EXPECT_EQ(lastCheckedText(std::nullopt), "Not yet");
    EXPECT_EQ(lastCheckedText(date, QLocale(QLocale::English, QLocale::UnitedStates)),
              "Jan 5, 2025 2:03 PM");
    EXPECT_EQ(lastCheckedText(date, QLocale(QLocale::German, QLocale::Germany)),
              "5. Jan. 2025 14:03");
}

TEST_F(SettingsWindowTest, RendersForReview)
{
    m_server.setRoute(
        "/feed.json",
        R"({"version": "1.3.0", "notes": "Faster slide thumbnails.\nPresenter panel shows the next slide's title.", "url": "https://example.org/releases/1.3.0"})",
        "application/json");
    // A stored date makes the General page show a date instead of "Not yet" in the saved pictures.
    m_settings.setValue(Updater::lastCheckDateKey, QDateTime(QDate(2025, 3, 10), QTime(9, 41)));
    const auto updater = makeUpdater();
    QCoreApplication::processEvents();
    KestovaSettings window(updater.get());
    window.show();
    // Maps a widget's rectangle into the top-level window's coordinates so it can index the
    // grabbed image.
    const auto in = [](const QWidget &window, const QWidget *widget) {
        return QRect(widget->mapTo(&window, QPoint()), widget->size());
    };
    const QColor white(255, 255, 255);
    for (SettingsArea area : allSettingsAreas()) {
        SCOPED_TRACE(settingsAreaTitle(area).toStdString());
        window.setArea(area);
        QCoreApplication::processEvents();
        saveForReview(window, QStringLiteral("settings-") + settingsAreaTitle(area).toLower());
        const QImage picture = window.grab().toImage();
        // 4 px above the bottom stays clear of the window's edge while hitting sidebar, hairline
        // and page.
        const int bottom = picture.height() - 4;
        // The sidebar on its fill, a hairline, then the page on the surface.
        EXPECT_TRUE(test::closeColors(picture.pixelColor(4, bottom), subtleFillColor().light(), 1));
        EXPECT_TRUE(test::closeColors(picture.pixelColor(190, bottom), hairlineColor().light(), 1));
        EXPECT_TRUE(test::closeColors(picture.pixelColor(picture.width() - 4, bottom),
                                      surfaceColor().light(), 1));
        // Only the selected area's row is filled, its title white on it.
        for (SettingsArea other : allSettingsAreas()) {
            const QRect row = in(window, window.areaButton(other));
            // Shrinking the row by 2 px on each side keeps rounded or antialiased corners out of
            // the fill check.
            const bool filled = test::showsColor(picture, primaryButtonColor().light(),
                                                 row.adjusted(2, 2, -2, -2), 2);
            EXPECT_EQ(filled, other == area) << settingsAreaTitle(other).toStdString();
            // White pixels appear only on the selected row, where the title is drawn on the fill.
            EXPECT_EQ(test::showsColor(picture, white, row, 10), other == area);
        }
        // The page title, dark on the surface, and the page's own content
        // below the rule, inside the pane's margins.
        const QLabel *title = labelsWithText(window, {settingsAreaTitle(area)}).value(0);
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(test::showsColor(picture, primaryTextColor().light(), in(window, title)));
        const QRect page = in(window, window.page());
        // inkBounds gives the box of pixels that differ from the surface colour inside the page.
        const QRect content = test::inkBounds(picture, surfaceColor().light(), page);
        EXPECT_FALSE(content.isEmpty());
        // The page starts at x = 191, right of the 1 px divider at 190, so 32 px of margin puts
        // content at 223 or beyond.
        EXPECT_GE(content.left(), 191 + 32);
        EXPECT_LE(content.right(), picture.width() - 32);
    }

    // The About panel: the name, then the version line, centred.
    for (const BuildInfo &build :
         {BuildInfo{.shortVersion = "0.4", .buildNumber = "17"}, BuildInfo::current()}) {
        AboutDialog about(build);
        about.show();
        saveForReview(about, build.buildNumber == "17" ? "about-alpha" : "about");
        const QImage picture = about.grab().toImage();
        const QColor background = about.palette().color(QPalette::Window);
        const QRect ink = test::inkBounds(picture, background);
        ASSERT_FALSE(ink.isEmpty());
        // The drawn content must be centred horizontally within 2 px.
        EXPECT_LE(std::abs(ink.center().x() - picture.width() / 2), 2);
        EXPECT_TRUE(test::showsColor(picture, primaryTextColor().light()));
        EXPECT_TRUE(test::showsColor(picture, secondaryTextColor().light()));
    }

    // The update dialog offers the release page on the primary button.
    updater->requestUpdateCheck();
    UpdateDialog *dialog = updater->controller()->dialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->releasePageButton()->isVisible(); },
                                test::expectedWaitMs));
    saveForReview(*dialog, "update-available");
    const QImage picture = dialog->grab().toImage();
    const QRect button = in(*dialog, dialog->releasePageButton());
    EXPECT_TRUE(test::showsColor(picture, primaryButtonColor().light(), button, 2));
    EXPECT_TRUE(test::showsColor(picture, white, button, 10));
}
