#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "app/package_file_dialog.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "presentation/presenter_panel.h"
#include "sheets/action_editor_sheet.h"
#include "sheets/action_form_kit.h"
#include "sheets/action_request_sections.h"
#include "sheets/web_check_sheet.h"

#include "app_fixture.h"
#include "desktop_fixture.h"
#include "support/local_http_server.h"
#include "support/private_desktop.h"
#include "support/run_until.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Device pixels a desktop panel keeps at the screen's foot.
constexpr int panelHeight = 40;

struct Desktop
{
    const char *name;
    QSize size;
    int dpi;
};

void PrintTo(const Desktop &desktop, std::ostream *out)
{
    *out << desktop.name;
}

const Desktop desktops[] = {
    {"Laptop150", {1920, 1080}, 144},
    {"Small", {1366, 768}, 96},
};

// These desktops keep a panel's room free at the foot of the screen, as a
// desktop does.
class WindowManager : public OnADesktop, public ::testing::WithParamInterface<Desktop>
{
protected:
    static test::DesktopSpec spec()
    {
        return {.size = GetParam().size,
                .dpi = GetParam().dpi,
                .bottomPanel = panelHeight,
                .tools = {QStringLiteral("xdotool"), QStringLiteral("xwininfo")}};
    }

    // A desktop whose window manager the case starts itself.
    static test::DesktopSpec withoutWindowManager()
    {
        test::DesktopSpec desktop = spec();
        desktop.windowManager = false;
        desktop.tools.append(QStringLiteral("openbox"));
        return desktop;
    }

    // That desktop with larger titles on the window manager's frames.
    static test::DesktopSpec largeTitles()
    {
        test::DesktopSpec desktop = withoutWindowManager();
        desktop.titlePoints = 20;
        return desktop;
    }

    void TearDown() override
    {
        OnADesktop::TearDown();
        stopWindowManager();
    }

    // Starts the case's own window manager after `desktop`.
    void startWindowManager(const test::DesktopSpec &desktop)
    {
        const std::optional<QString> error =
            test::startWindowManager(m_windowManager, desktop, m_windowManagerFolder.path());
        ASSERT_FALSE(error) << error->toStdString();
    }

    // Ends the case's own window manager, which leaves its windows where
    // they are, unframed.
    void stopWindowManager()
    {
        if (m_windowManager.state() == QProcess::NotRunning)
            return;
        m_windowManager.terminate();
        ASSERT_TRUE(m_windowManager.waitForFinished(settleMs));
    }

    // Whether the program knows of a frame of `panel` other than `before`.
    static bool framedOtherThan(const PresenterPanel *panel, const QMargins &before)
    {
        const QMargins frame = panel->windowHandle()->frameMargins();
        return !frame.isNull() && frame != before;
    }

    // The screen's available area, which the panel's room takes from.
    static QRect area()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        EXPECT_LT(screen->availableGeometry().height(), screen->geometry().height());
        return OnADesktop::area();
    }

    // Whether the panel's frame lies at the bottom left of the available
    // area (at 150 % a pixel above it, where the frame's last row rounds).
    bool atTheFoot(const QWidget *panel) const
    {
        const QRect frame = panel->frameGeometry();
        return frame.left() == area().left() && area().bottom() - frame.bottom() <= 1;
    }

    // Whether `widget` shows whole inside the available area.
    bool shownInside(const QWidget *widget) const
    {
        return widget->isVisible() &&
               area().contains(QRect(widget->mapToGlobal(QPoint()), widget->size()));
    }

    // Where the window's frame is, for failure messages.
    static std::string whereFramed(const QWidget *window)
    {
        const QPoint device = xPosition(window);
        return text(window->frameGeometry()) + " in " + text(area()) + ", the X server has it at " +
               std::to_string(device.x()) + "," + std::to_string(device.y());
    }

    // Where `widget` is, for failure messages.
    static std::string where(const QWidget *widget)
    {
        return text(QRect(widget->mapToGlobal(QPoint()), widget->size()));
    }

    // Whether the X server has `window` where the program believes it is: a
    // window manager that moves it tells the program a moment later.
    static bool whereTheProgramSays(const QWidget *window)
    {
        const QPointF device = QPointF(window->geometry().topLeft()) * window->devicePixelRatioF();
        return (device - QPointF(xPosition(window))).manhattanLength() <= 2;
    }

    DeckWindow *openDeck(const Deck &deck)
    {
        m_window = new DeckWindow(std::make_unique<DeckDocument>(deck));
        m_window->placeOn(QGuiApplication::primaryScreen());
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window, test::expectedWaitMs));
        return m_window;
    }

    // Presents a deck of plain slides, shows the presenter panel and waits
    // until the window manager has framed it where it opens, and the program
    // knows where the panel is and has placed it for its frame.
    PresenterPanel *presentWithPanel()
    {
        DeckWindow *window = openDeck(numberedDeck(3));
        window->state()->togglePresenting();
        EXPECT_FALSE(window->state()->editorOpen());
        EXPECT_TRUE(test::runUntil(
            [window] { return window->isFullScreen() && window->isActiveWindow(); }, settleMs));
        window->state()->setPresenterPanelVisible(true);
        auto *panel = window->findChild<PresenterPanel *>();
        EXPECT_NE(panel, nullptr);
        if (panel) {
            // The program places the panel for a frame it hears of on the
            // loop's next turn: the panel is placed once it stands framed
            // at the foot at two checks in a row, with a turn between them.
            int checks = 0;
            EXPECT_TRUE(test::runUntil(
                [&] {
                    const bool placed =
                        framedInside(panel) && atTheFoot(panel) && whereTheProgramSays(panel);
                    checks = placed ? checks + 1 : 0;
                    return checks == 2;
                },
                settleMs))
                << whereFramed(panel);
        }
        return panel;
    }

    QTemporaryDir m_windowManagerFolder;
    QProcess m_windowManager;
};

TEST_P(WindowManager, ThePresenterPanelOpensFramedAtTheFootOfTheAvailableArea)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    PresenterPanel *panel = presentWithPanel();
    ASSERT_NE(panel, nullptr);
    // At the bottom left, its "Next" line whole above the desktop's panel.
    // The program hears of the window manager's moves one at a time, so the
    // panel is looked at as a whole.
    KESTOVA_WAIT_TRUE(
        framedInside(panel) && atTheFoot(panel) && shownInside(panel->nextSlideLine()), settleMs)
        << text(panel->frameGeometry()) << ", next line " << where(panel->nextSlideLine()) << " in "
        << text(area());
}

namespace {

// Whether the program has had the release of `key` on any of its windows,
// wherever the keyboard's focus was.
class KeyReleased : public QObject
{
public:
    explicit KeyReleased(int key) : m_key(key) { qApp->installEventFilter(this); }

    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (qobject_cast<QWindow *>(watched) && event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent *>(event)->key() == m_key)
            m_seen = true;
        return false;
    }

private:
    int m_key;
    bool m_seen = false;
};

// The frame each window first has, as the program first hears of it.
class FirstFrames : public QObject
{
public:
    FirstFrames() { qApp->installEventFilter(this); }

    std::optional<QRect> of(const QWindow *window) const
    {
        const auto found = m_frames.constFind(window);
        return found == m_frames.cend() ? std::nullopt : std::optional<QRect>(*found);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && !m_frames.contains(window) &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Expose) &&
            !window->frameMargins().isNull())
            m_frames.insert(window, window->frameGeometry());
        return false;
    }

private:
    QHash<const QWindow *, QRect> m_frames;
};

} // namespace

// The panel shows where it belongs from the first: the window manager
// frames it inside the available area, never past the screen's edge to be
// moved in a moment later.
TEST_P(WindowManager, ThePanelsFirstFrameLiesInsideTheAvailableArea)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    const FirstFrames first;
    PresenterPanel *panel = presentWithPanel();
    ASSERT_NE(panel, nullptr);
    const std::optional<QRect> frame = first.of(panel->windowHandle());
    ASSERT_TRUE(frame);
    // At 150 % the frame's last row may round a pixel below.
    EXPECT_TRUE(area().adjusted(0, 0, 0, 1).contains(*frame))
        << text(*frame) << " in " << text(area());
}

// A busy window manager may take the panel over only after it has shown,
// and somewhere else. Here it starts once the panel shows, moved to the top
// left meanwhile; framed, the panel goes back to the foot of the screen.
TEST_P(WindowManager, APanelFramedLateAndElsewhereGoesBackToTheFoot)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(withoutWindowManager());
    DeckWindow *window = openDeck(numberedDeck(3));
    window->state()->togglePresenting();
    window->state()->setPresenterPanelVisible(true);
    auto *panel = window->findChild<PresenterPanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, test::expectedWaitMs));
    xdotool({QStringLiteral("windowmove"), QString::number(panel->winId()), QStringLiteral("0"),
             QStringLiteral("0")});
    KESTOVA_WAIT_EQ(panel->pos(), QPoint(0, 0), settleMs);

    ASSERT_NO_FATAL_FAILURE(startWindowManager(withoutWindowManager()));
    KESTOVA_WAIT_TRUE(framedInside(panel) && atTheFoot(panel), settleMs) << whereFramed(panel);
}

// The window manager may frame the panel again, and differently: a busy one
// tells of a makeshift frame first and of the real one later, having put the
// window elsewhere meanwhile, and a desktop may start its window manager
// again with another look. Until the presenter drags it, the panel goes back
// to the foot with each new frame. Here the window manager moves it, then is
// started again with smaller titles.
TEST_P(WindowManager, APanelFramedAgainElsewhereGoesBackToTheFoot)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(withoutWindowManager());
    ASSERT_NO_FATAL_FAILURE(startWindowManager(largeTitles()));
    PresenterPanel *panel = presentWithPanel();
    ASSERT_NE(panel, nullptr);
    xdotool({QStringLiteral("windowmove"), QString::number(panel->winId()), QStringLiteral("300"),
             QStringLiteral("150")});
    KESTOVA_WAIT_TRUE(!atTheFoot(panel) && whereTheProgramSays(panel), settleMs)
        << whereFramed(panel);
    const QMargins first = panel->windowHandle()->frameMargins();

    ASSERT_NO_FATAL_FAILURE(stopWindowManager());
    ASSERT_NO_FATAL_FAILURE(startWindowManager(withoutWindowManager()));
    KESTOVA_WAIT_TRUE(framedOtherThan(panel, first) && framedInside(panel) && atTheFoot(panel) &&
                          whereTheProgramSays(panel),
                      settleMs)
        << whereFramed(panel);
}

// A panel the presenter dragged aside stays where they put it, also when the
// window manager frames it anew: here it is started again with smaller
// titles, and leaves the panel where it stands.
TEST_P(WindowManager, ADraggedPanelStaysWhereThePresenterPutIt)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(withoutWindowManager());
    ASSERT_NO_FATAL_FAILURE(startWindowManager(largeTitles()));
    PresenterPanel *panel = presentWithPanel();
    ASSERT_NE(panel, nullptr);
    const QPoint notes = panel->notesText()->mapToGlobal(panel->notesText()->rect().center());
    ASSERT_TRUE(drag(panel, notes, QPoint(200, -100)));
    KESTOVA_WAIT_TRUE(!atTheFoot(panel) && whereTheProgramSays(panel), settleMs)
        << whereFramed(panel);
    const QPoint put = panel->geometry().topLeft();
    const QMargins first = panel->windowHandle()->frameMargins();

    ASSERT_NO_FATAL_FAILURE(stopWindowManager());
    ASSERT_NO_FATAL_FAILURE(startWindowManager(withoutWindowManager()));
    KESTOVA_WAIT_TRUE(framedOtherThan(panel, first), settleMs);
    // A panel sent back goes as soon as the program hears of its new frame.
    EXPECT_FALSE(test::runUntil([&] { return panel->geometry().topLeft() != put; }, 3000))
        << whereFramed(panel);
}

TEST_P(WindowManager, TheActionEditorFitsWithTestAndDoneInReach)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = QStringLiteral("Orders");
    action.request.urlString = QStringLiteral("http://127.0.0.1:9/api/orders");
    Deck deck = numberedDeck(1);
    deck.slides.first().actions = {action};
    DeckWindow *window = openDeck(deck);
    const QUuid slideId = deck.slides.first().id;
    const auto open = [&] {
        QPointer<ActionEditorSheet> sheet = ActionEditorSheet::openOn(
            window, window->document(), window->state(), slideId, action.id);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet, test::expectedWaitMs));
        return sheet;
    };
    // Settled once the form is as tall as its content allows, or the sheet
    // reaches down to the foot of the screen; inside the screen, Test and
    // Done too.
    const auto settledInside = [&](const ActionEditorSheet *sheet) {
        const int content = sheet->form()->widget()->sizeHint().height();
        return framedInside(sheet) &&
               (sheet->form()->height() ==
                    std::min(content, ActionEditorSheet::maximumFormHeight) ||
                area().bottom() - sheet->frameGeometry().bottom() <= 2) &&
               shownInside(sheet->testButton()) && shownInside(sheet->doneButton());
    };
    const auto where = [&](const ActionEditorSheet *sheet) {
        return text(sheet->frameGeometry()) + ", Test " + this->where(sheet->testButton()) +
               ", Done " + this->where(sheet->doneButton()) + " in " + text(area());
    };

    // A change of method from the menu, between methods with and without a
    // body and whatever body the request keeps, leaves the sheet's corner
    // and the address where they were: a click where the address was, and
    // the words typed next, land in the address.
    struct MethodChange
    {
        const char *from;
        const char *to;
        const char *body;
    };
    const MethodChange changes[] = {
        {"GET", "POST", ""},
        {"GET", "PUT", "{ \"id\": 7 }"},
        {"GET", "PATCH", "{\n  \"id\": 7,\n  \"state\": \"open\"\n}"},
        {"GET", "DELETE", ""},
        {"POST", "GET", "{ \"id\": 7 }"},
        {"PUT", "DELETE", ""},
        {"PATCH", "PUT", "{ \"id\": 7 }"},
        // A method stored in another letter case has its body shown too.
        {"post", "GET", "{ \"id\": 7 }"},
        {"DELETE", "POST", "{\n  \"id\": 7,\n  \"state\": \"open\"\n}"},
        // A stored method the menu does not offer.
        {"HEAD", "PATCH", ""},
    };
    for (const MethodChange &change : changes) {
        SCOPED_TRACE(std::string(change.from) + " to " + change.to + " with body \"" + change.body +
                     "\"");
        window->document()->editSlide(
            slideId,
            [&](Slide &slide) {
                slide.actions = {action};
                slide.actions.first().request.method = QLatin1String(change.from);
                slide.actions.first().request.body = QString::fromUtf8(change.body);
            },
            QStringLiteral("Action"));
        QPointer<ActionEditorSheet> sheet = open();
        KESTOVA_WAIT_TRUE(settledInside(sheet) && whereTheProgramSays(sheet), settleMs)
            << "opened: " << where(sheet);
        const QPoint corner = sheet->frameGeometry().topLeft();
        QLineEdit *address = sheet->requestSections()->requestRow()->addressField();
        const QPoint addressAt = address->mapToGlobal(address->rect().center());

        QAction *item = nullptr;
        for (QAction *choice : sheet->requestSections()->requestRow()->methodMenu()->actions()) {
            if (choice->text() == QLatin1String(change.to))
                item = choice;
        }
        ASSERT_NE(item, nullptr);
        item->trigger();
        const bool withBody = requestMethodHasBody(QLatin1String(change.to));
        KESTOVA_WAIT_TRUE(sheet->requestSections()->bodySection()->isVisibleTo(sheet) == withBody &&
                              settledInside(sheet) && whereTheProgramSays(sheet),
                          settleMs)
            << "method changed: " << where(sheet);
        ASSERT_EQ(window->document()->deck().slides.first().actions.first().request.method,
                  QLatin1String(change.to));
        EXPECT_EQ(sheet->frameGeometry().topLeft(), corner) << where(sheet);
        const QRect addressNow(address->mapToGlobal(QPoint()), address->size());
        EXPECT_TRUE(addressNow.contains(addressAt) && addressNow.center().y() == addressAt.y())
            << where(sheet) << " address " << this->where(address) << " was at " << addressAt.x()
            << "," << addressAt.y();

        const KeyReleased lastKey(Qt::Key_D);
        xdotool(to(addressAt) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
        xdotool({QStringLiteral("type"), QStringLiteral("typed")});
        KESTOVA_WAIT_TRUE(lastKey.seen(), settleMs) << "the typed keys";
        const QString url =
            window->document()->deck().slides.first().actions.first().request.urlString;
        EXPECT_TRUE(url.contains(QStringLiteral("typed")))
            << "typed where the address was: " << url.toStdString() << "; focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        EXPECT_TRUE(address->hasFocus());
        sheet->doneButton()->click();
        KESTOVA_WAIT_TRUE(sheet.isNull(), settleMs) << "closed";
    }
    window->document()->editSlide(
        slideId, [&](Slide &slide) { slide.actions = {action}; }, QStringLiteral("Action"));

    // A short form: the whole sheet shows.
    QPointer<ActionEditorSheet> sheet = open();
    KESTOVA_WAIT_TRUE(settledInside(sheet), settleMs) << where(sheet);
    ASSERT_EQ(sheet->form()->height(), sheet->form()->widget()->sizeHint().height());
    // From here on it grows downwards only: its corner and the address, above
    // what changes, stay under the pointer.
    const QPoint corner = sheet->frameGeometry().topLeft();
    QLineEdit *address = sheet->requestSections()->requestRow()->addressField();
    const QPoint addressAt = address->mapToGlobal(address->rect().center());
    // Under the pointer still at the same height; along its row it may give
    // a few pixels to a longer method's name.
    const auto addressStays = [&] {
        const QRect now(address->mapToGlobal(QPoint()), address->size());
        return now.contains(addressAt) && now.center().y() == addressAt.y();
    };

    // POST brings the Body section below the address.
    window->document()->editSlide(
        slideId,
        [](Slide &slide) { slide.actions.first().request.method = QStringLiteral("POST"); },
        QStringLiteral("Method"));
    KESTOVA_WAIT_TRUE(sheet->requestSections()->bodySection()->isVisible() &&
                          settledInside(sheet) && whereTheProgramSays(sheet),
                      settleMs)
        << where(sheet);
    EXPECT_EQ(sheet->frameGeometry().topLeft(), corner) << where(sheet);
    EXPECT_TRUE(addressStays()) << where(sheet) << " address " << this->where(address);

    // Headers added one by one while it is open make the form taller than
    // any of these screens: the sheet grows down as far as the screen lets
    // it.
    for (int i = 0; i < 12; ++i) {
        const int before = sheet->height();
        window->document()->editSlide(
            slideId,
            [i](Slide &slide) {
                slide.actions.first().request.headers.append({QUuid::createUuid(),
                                                              QStringLiteral("X-Header-%1").arg(i),
                                                              QStringLiteral("value")});
            },
            QStringLiteral("Add Header"));
        // Step by step, as a user adds them; a header that no longer
        // makes it grow changes nothing.
        test::runUntil([&] { return sheet->height() != before; }, 1000);
    }
    KESTOVA_WAIT_TRUE(settledInside(sheet) &&
                          sheet->form()->height() < sheet->form()->widget()->sizeHint().height(),
                      settleMs)
        << where(sheet);
    KESTOVA_WAIT_TRUE(whereTheProgramSays(sheet), settleMs) << where(sheet);
    EXPECT_EQ(sheet->frameGeometry().topLeft(), corner) << where(sheet);
    EXPECT_TRUE(addressStays()) << where(sheet) << " address " << this->where(address);
    sheet->doneButton()->click();
    KESTOVA_WAIT_TRUE(sheet.isNull(), settleMs);

    // Opened on the tall form, it fits from the start; the form scrolls.
    sheet = open();
    KESTOVA_WAIT_TRUE(settledInside(sheet), settleMs) << where(sheet);
    EXPECT_LT(sheet->form()->height(), sheet->form()->widget()->sizeHint().height());
    saveForReview(*sheet, QStringLiteral("action_editor_") + GetParam().name);
}

// The check of a talk of sixteen web slides opens framed inside the
// available area, placed for the rows it holds, with Check Again, Done and
// the status line in reach, and stays where it opened while the verdicts
// come.
TEST_P(WindowManager, TheWebCheckOfManySlidesOpensWholeOnTheScreen)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    test::LocalHttpServer server;
    server.setRoute("/ok", "<html><body>ok</body></html>", "text/html");
    Deck deck = numberedDeck(1);
    for (int i = 0; i < 16; ++i) {
        deck.slides.append(newSlide(SlideLayout::web));
        deck.slides.last().title = QStringLiteral("Dashboard %1").arg(i + 1);
        deck.slides.last().url = server.url(QStringLiteral("/ok"));
    }
    DeckWindow *window = openDeck(deck);
    window->state()->setIsWebCheckPresented(true);
    auto *sheet = window->findChild<WebCheckSheet *>();
    ASSERT_NE(sheet, nullptr);
    const auto footInReach = [&] {
        return shownInside(sheet->checkAgainButton()) && shownInside(sheet->doneButton()) &&
               shownInside(sheet->summary());
    };
    const auto where = [&] {
        return text(sheet->frameGeometry()) + ", Done " + this->where(sheet->doneButton()) +
               " in " + text(area());
    };
    // The program places the sheet for a frame it hears of on the loop's next
    // turn: placed once it stands framed inside at two checks in a row.
    int checks = 0;
    const auto settled = [&] {
        const bool placed = framedInside(sheet) && footInReach() && whereTheProgramSays(sheet);
        checks = placed ? checks + 1 : 0;
        return checks == 2;
    };
    KESTOVA_WAIT_TRUE(settled(), settleMs) << where();
    ASSERT_EQ(sheet->rows().size(), 16);
    const QRect placed = sheet->frameGeometry();
    KESTOVA_WAIT_TRUE(!sheet->checker().isRunning(), settleMs);
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("All 16 web slides loaded"));
    EXPECT_TRUE(framedInside(sheet) && footInReach()) << where();
    EXPECT_EQ(sheet->frameGeometry(), placed) << where();
    saveForReview(*sheet, QStringLiteral("web_check_") + GetParam().name);
    sheet->doneButton()->click();
}

TEST_P(WindowManager, AClickInThePanelsNotesLeavesTheKeysWithTheTalk)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    PresenterPanel *panel = presentWithPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(framedInside(panel));
    PresentationState *state = m_window->state();
    ASSERT_EQ(state->current(), 0);

    // A click on the notes, as the presenter's mouse makes it.
    const QPoint notes = panel->notesText()->mapToGlobal(panel->notesText()->rect().center());
    xdotool(to(notes) + QStringList{QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("Right")});
    KESTOVA_WAIT_EQ(state->current(), 1, settleMs);
    EXPECT_TRUE(m_window->isActiveWindow());

    // Dragged by its background, the panel still moves, and the keys still
    // go to the talk once the drag is over.
    ASSERT_TRUE(drag(panel, notes, QPoint(200, -100)));
    KESTOVA_WAIT_TRUE(panel->frameGeometry().left() != area().left(), settleMs);
    xdotool({QStringLiteral("key"), QStringLiteral("Right")});
    KESTOVA_WAIT_EQ(state->current(), 2, settleMs);
}

// Two new decks and one handed to the running program each open framed
// inside the available area and apart from the others; the window list tells
// the untitled ones apart, and Save As offers a deck's title as its name.
TEST_P(WindowManager, NewWindowsOpenFramedInsideAndApart)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    qputenv(AppUpdater::testEnvironmentVariable, "1");
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString handed =
        writeDeckPackage(folder.path(), QStringLiteral("Handed"), numberedDeck(2));
    KestovaApplication app(&settings);
    const QString server = folder.filePath(QStringLiteral("hand-over"));
    ASSERT_TRUE(app.listen(server));
    const auto allFramedInside = [&] {
        const QList<DeckWindow *> windows = app.windows();
        return std::all_of(windows.cbegin(), windows.cend(),
                           [this](const DeckWindow *window) { return framedInside(window); });
    };
    const auto where = [&] {
        std::string frames;
        for (const DeckWindow *window : app.windows())
            frames += text(window->frameGeometry()) + "; ";
        return frames + "in " + text(area());
    };

    app.start({});
    KESTOVA_WAIT_TRUE(app.windows().size() == 1 && allFramedInside(), settleMs) << where();
    DeckWindow *first = app.windows().first();
    QAction *newItem = fileMenuItem(first, QStringLiteral("New"));
    ASSERT_TRUE(newItem);
    newItem->trigger();
    KESTOVA_WAIT_TRUE(app.windows().size() == 2 && allFramedInside(), settleMs) << where();
    // The later start blocks on its socket, as a process of its own would.
    QFuture<KestovaApplication::HandOver> handing =
        QtConcurrent::run(&KestovaApplication::handOver, server, QStringList{handed});
    KESTOVA_WAIT_TRUE(app.windows().size() == 3 && allFramedInside(), settleMs) << where();
    EXPECT_EQ(handing.result(), KestovaApplication::HandOver::taken);

    // No window's corner on or beside another's, whatever the window manager
    // rounded.
    const QList<DeckWindow *> windows = app.windows();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        for (qsizetype j = i + 1; j < windows.size(); ++j) {
            const QPoint apart =
                windows.at(i)->frameGeometry().topLeft() - windows.at(j)->frameGeometry().topLeft();
            EXPECT_GE(std::max(std::abs(apart.x()), std::abs(apart.y())), 20) << where();
        }
    }
    QStringList titles;
    for (const DeckWindow *window : windows)
        titles.append(window->windowTitle());
    EXPECT_EQ(titles.join(QStringLiteral(", ")).toStdString(),
              "Untitled[*], Untitled 2[*], Handed[*]");

    // Save As offers the deck's title, or without one the window's name.
    DeckWindow *second = windows.at(1);
    second->document()->editDeck(
        [](Deck &deck) { deck.title = QStringLiteral("Quarterly Review"); },
        QStringLiteral("Typing"));
    for (const auto &[window, offered] : {std::pair{second, QStringLiteral("Quarterly Review")},
                                          {first, QStringLiteral("Untitled")}}) {
        window->saveAs();
        PackageFileDialog *dialog = nullptr;
        KESTOVA_WAIT_TRUE(
            (dialog = window->findChild<PackageFileDialog *>()) && dialog->isVisible(), settleMs);
        const auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        EXPECT_EQ(name->text().toStdString(), offered.toStdString());
        saveForReview(*dialog, QStringLiteral("save_as_%1_%2")
                                   .arg(QLatin1String(GetParam().name))
                                   .arg(window == second ? QStringLiteral("titled")
                                                         : QStringLiteral("untitled")));
        dialog->reject();
        KESTOVA_WAIT_TRUE(!window->findChild<PackageFileDialog *>(), settleMs);
    }
    for (DeckWindow *window : windows)
        delete window;
}

// With a deck in front, decks handed to the running program come in front
// of it, and the alert of those that cannot be opened sits on one of them,
// where the user looks, not on the deck that was in front.
TEST_P(WindowManager, DecksHandedOverComeToTheFrontWithTheAlert)
{
    test::DesktopSpec desktop = spec();
    desktop.tools << QStringLiteral("xprop");
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(desktop);
    qputenv(AppUpdater::testEnvironmentVariable, "1");
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    const QString talk = writeDeckPackage(folder.path(), QStringLiteral("Talk"), numberedDeck(2));
    const QString talk2 = writeDeckPackage(folder.path(), QStringLiteral("Talk2"), numberedDeck(2));
    KestovaApplication app(&settings);
    const QString server = folder.filePath(QStringLiteral("hand-over"));
    ASSERT_TRUE(app.listen(server));
    app.start({talk});
    KESTOVA_WAIT_TRUE(app.windows().size() == 1 && framedInside(app.windows().first()) &&
                          app.windows().first()->isActiveWindow(),
                      settleMs);
    DeckWindow *first = app.windows().first();

    // The later start blocks on its socket, as a process of its own would.
    QFuture<KestovaApplication::HandOver> handing =
        QtConcurrent::run(&KestovaApplication::handOver, server,
                          QStringList{talk2, folder.filePath(QStringLiteral("Missing.kestova"))});
    QMessageBox *alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(handing.result(), KestovaApplication::HandOver::taken);
    ASSERT_EQ(app.windows().size(), 2);
    DeckWindow *handed = app.windows().last();
    EXPECT_EQ(alert->parentWidget(), handed);
    EXPECT_EQ(alert->informativeText(), QStringLiteral("No such file or folder"));
    // In front: the alert has the keys, and the window manager stacks the
    // deck handed over above the one that was in front.
    KESTOVA_WAIT_TRUE(QApplication::activeWindow() == alert, settleMs);
    const auto stackedAbove = [&] {
        QProcess stacking;
        stacking.start(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        stacking.waitForFinished();
        const QByteArray ids = stacking.readAllStandardOutput();
        const auto at = [&ids](const QWidget *window) {
            return ids.indexOf("0x" + QByteArray::number(quint64(window->winId()), 16));
        };
        return at(first) >= 0 && at(handed) > at(first);
    };
    KESTOVA_WAIT_TRUE(stackedAbove(), settleMs);
    saveForReview(*handed, QStringLiteral("handed_over_") + GetParam().name);
    alert->accept();
    for (DeckWindow *window : app.windows())
        delete window;
}

// A presenter's click often slips by a pixel. It is still a click: it asks
// the window manager for no window move, which would take the keys from the
// talk where the button is up before the move begins, and the keys go on to
// the talk.
TEST_P(WindowManager, AClickThatSlipsAPixelStartsNoWindowMove)
{
    test::DesktopSpec desktop = spec();
    desktop.tools << QStringLiteral("xev") << QStringLiteral("xprop");
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(desktop);
    PresenterPanel *panel = presentWithPanel();
    ASSERT_NE(panel, nullptr);
    PresentationState *state = m_window->state();
    ASSERT_EQ(state->current(), 0);

    // What programs ask of the window manager, as the X server passes it on,
    // heard up to a mark set on the screen after it.
    QProcess requests;
    requests.start(QStringLiteral("xev"), {QStringLiteral("-root"), QStringLiteral("-event"),
                                           QStringLiteral("substructure"), QStringLiteral("-event"),
                                           QStringLiteral("property")});
    QByteArray heard;
    const auto hearUpTo = [&](const QString &mark) {
        const auto markHeard = [&] {
            return (heard += requests.readAll()).contains(mark.toLatin1());
        };
        // Set again until heard: at first, xev may not listen yet.
        KESTOVA_WAIT_TRUE(
            runTool(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-f"), mark, QStringLiteral("8s"),
                     QStringLiteral("-set"), mark, QStringLiteral("1")}) == 0 &&
                test::runUntil(markHeard, 500),
            settleMs);
    };
    hearUpTo(QStringLiteral("KESTOVA_BEFORE_THE_CLICK"));

    // In one go, as a hand clicks: the button is up before the program
    // hears of the press.
    const QPoint notes = panel->notesText()->mapToGlobal(panel->notesText()->rect().center());
    xdotool(to(notes) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
            to(notes + QPoint(1, 1)) + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("Right")});
    KESTOVA_WAIT_EQ(state->current(), 1, settleMs);
    EXPECT_TRUE(m_window->isActiveWindow());
    // The program handled the click before the key, so what it asked for
    // then came before this mark.
    hearUpTo(QStringLiteral("KESTOVA_AFTER_THE_CLICK"));
    EXPECT_FALSE(heard.contains("_NET_WM_MOVERESIZE")) << heard.toStdString();
    requests.terminate();
    requests.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowManager, ::testing::ValuesIn(desktops),
                         [](const ::testing::TestParamInfo<Desktop> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
