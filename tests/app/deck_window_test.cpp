/*
 * Google Test cases that drive a DeckWindow through the DeckWindowTest fixture and check what the
 * user sees and what lands on disk: titles and the modified marker, alerts on opening, closing,
 * Save As and Revert, switching between editor and presentation, web pages, browser profiles and
 * automatic slide actions. Most cases open a window with openTalk or by assigning m_window, change
 * it with editTitle, then answer the resulting message box through waitForAlert and clickButton.
 * Asynchronous results such as save or close callbacks are caught in a std::optional or bool and
 * awaited with QTest::qWaitFor. m_window's isNull() turning true is how a case sees that the
 * window has deleted itself.
 */
#include "actions/action_trust.h"
#include "actions/auto_run_coordinator.h"
#include "app/deck_window.h"
#include "app/package_file_dialog.h"
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "sheets/web_check_sheet.h"
#include "web/deck_window_profiles.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"

#include "deck_window_fixture.h"
#include "support/local_http_server.h"
#include "support/private_desktop.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kestova;
using namespace kestova::testing;

namespace {

// What Qt prints while one is alive.
class MessageLog
{
public:
    // The handler is installed before s_log is set, and s_log is a single static, so only one
    // MessageLog may be alive at a time.
    MessageLog() : m_previous(qInstallMessageHandler(record)) { s_log = this; }
    // Restoring the earlier handler first means later Qt messages go back to wherever they went
    // before this log existed.
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }

    // Messages are joined with newlines so a case can search the whole output with contains().
    QString text() const { return m_messages.join(QLatin1Char('\n')); }

private:
    // Each message is kept for the test and then handed on to the earlier handler, when there is
    // one, so output still reaches the console as before.
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_log->m_messages.append(message);
        if (s_log->m_previous)
            s_log->m_previous(type, context, message);
    }

    // Points at the live log so the free-function handler, which has no user data, can reach its
    // list.
    static inline MessageLog *s_log = nullptr;
    QtMessageHandler m_previous;
    QStringList m_messages;
};

TEST_F(DeckWindowTest, TitleNamesThePackageAndMarksUnsavedChanges)
{
    // A document built without a path is untitled; the "[*]" placeholder is where Qt draws the
    // modified marker.
    DeckWindow untitled(std::make_unique<DeckDocument>(newDeck()));
    EXPECT_EQ(untitled.windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_EQ(untitled.state()->window(), &untitled);

    EXPECT_EQ(untitled.windowFilePath(), QString());

    DeckWindow *window = openTalk();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Talk[*]"));
    const QString path = window->document()->path();
    EXPECT_TRUE(path.endsWith(QStringLiteral("Talk.kestova"))) << path.toStdString();
    EXPECT_EQ(window->windowFilePath(), path);
    EXPECT_FALSE(window->isWindowModified());
    editTitle(QStringLiteral("Changed"));
    EXPECT_TRUE(window->isWindowModified());
    // The presented slides stand under a bare title bar, with no marker to
    // show there; the editor names the deck again.
    {
        // Qt warns about setWindowModified when a title lacks the "[*]" placeholder; the bare
        // presentation title has none, so the log must not contain that warning.
        const MessageLog log;
        window->state()->setEditorOpen(false);
        EXPECT_FALSE(log.text().contains("setWindowModified")) << log.text().toStdString();
    }
    EXPECT_EQ(window->windowTitle(), QString());
    EXPECT_EQ(window->windowFilePath(), QString());
    EXPECT_FALSE(window->isWindowModified());
    window->state()->setEditorOpen(true);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Talk[*]"));
    EXPECT_EQ(window->windowFilePath(), path);
    EXPECT_TRUE(window->isWindowModified());
    // Saving is asynchronous: the callback receives whether the package was written, and the
    // marker is only cleared after that.
    std::optional<bool> saved;
    window->save([&saved](bool done) { saved = done; });
    // The marker stays until the package is written.
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
    EXPECT_TRUE(*saved);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(savedDeck().slides.first().title, QStringLiteral("Changed"));
    // The window keeps a minimum size of at least 1024 by 640.
    EXPECT_GE(window->minimumSize().width(), 1024);
    EXPECT_GE(window->minimumSize().height(), 640);
}

// Images the deck names but that could not be read are the user's to know
// about: the window says which, once, when it first shows.
TEST_F(DeckWindowTest, ImagesThatCouldNotBeReadAreToldOfOnOpening)
{
    // A 68-character name (64 'a's plus ".png") checks that the whole name reaches the alert's
    // informative text.
    const QString name = QStringLiteral("%1.png").arg(QString(64, QLatin1Char('a')));
    // The package is built as if an open had found this one image unreadable.
    OpenedPackage opened{.deck = numberedDeck(1), .unreadableMedia = {name}};
    m_window = new DeckWindow(
        std::make_unique<DeckDocument>(std::move(opened), m_folder.filePath("Talk.kestova")));
    m_window->show();
    QMessageBox *alert = waitForAlert(m_window);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().contains(name));
    clickButton(alert, QStringLiteral("OK"));
    // Hiding and showing again must not repeat the alert; the 50 ms wait gives a second box time
    // to appear if one were going to.
    m_window->hide();
    m_window->show();
    QTest::qWait(50);
    const QList<QMessageBox *> boxes = m_window->findChildren<QMessageBox *>();
    EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(),
                             [](const QMessageBox *box) { return box->isVisible(); }));
}

TEST_F(DeckWindowTest, EditMenuNamesTheStepToUndo)
{
    DeckWindow *window = openTalk();
    // Typing into the title leaves an undo step named "Typing", which the Edit menu shows as "Undo
    // Typing".
    editTitle(QStringLiteral("Changed"));
    QStringList texts;
    // Gathers the item texts of every menu in the menu bar, so the case does not depend on which
    // menu holds which item.
    for (QAction *action : window->menuBar()->actions()) {
        if (action->menu())
            for (QAction *item : action->menu()->actions())
                texts.append(item->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Undo Typing"))) << texts.join(u',').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Settings…")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Revert to Saved")));
}

TEST_F(DeckWindowTest, ClosingAModifiedDeckAsks)
{
    // Each answer pairs the button clicked with whether the window closes and which first-slide
    // title is then on disk.
    struct Case
    {
        const char *answer;
        bool closes;
        QString savedTitle;
    };
    const QList<Case> cases{
        {"Save", true, QStringLiteral("Changed")},
        {"Don’t Save", true, QStringLiteral("Slide 1")},
        {"Cancel", false, QStringLiteral("Slide 1")},
    };
    // Each case opens Talk afresh, so the earlier answer's outcome does not carry over.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.answer);
        DeckWindow *window = openTalk();
        editTitle(QStringLiteral("Changed"));
        window->close();
        QMessageBox *ask = waitForAlert(window);
        ASSERT_TRUE(ask);
        // The question is window-modal, attached to this window, not blocking others.
        EXPECT_EQ(ask->windowModality(), Qt::WindowModal);
        EXPECT_EQ(ask->text(),
                  QStringLiteral("Do you want to save the changes made to the document “Talk”?"));
        clickButton(ask, QString::fromUtf8(test.answer));
        // Closing answers wait the usual time; for Cancel the case waits a fixed 3000 ms and
        // expects the wait to fail, so the window must still be open.
        EXPECT_EQ(QTest::qWaitFor([&] { return m_window.isNull(); },
                                  test.closes ? kestova::test::expectedWaitMs : 3000),
                  test.closes);
        EXPECT_EQ(savedDeck().slides.first().title, test.savedTitle);
        // For Cancel the window is still open and is deleted here; otherwise m_window is already
        // null and the delete does nothing.
        delete m_window;
    }
}

TEST_F(DeckWindowTest, APackageNameTurnsNeitherTheTitleNorTheQuestionsAroundIt)
{
    const QString hebrew = QStringLiteral("\u05D3\u05D9\u05D5\u05DF");
    struct Case
    {
        QString name;
        QString title;
        QString shown;
        // What the question begins with: a right-to-left name sets it left
        // to right with a mark.
        QString start;
    };
    // The first name wraps reversed text in U+202E and U+202C, and the title shows it with those
    // controls dropped. The second starts with U+200F before Hebrew; the title drops the mark, and
    // the question isolates the name in U+2068 and U+2069 and begins with U+200E.
    const QList<Case> cases{
        // "Talk" written backwards, behind an override the name closes itself.
        {QStringLiteral("\u202Eklat\u202C"), QStringLiteral("klat[*]"), QStringLiteral("klat"),
         QString()},
        {u'\u200F' + hebrew, hebrew + QStringLiteral("[*]"), u'\u2068' + hebrew + u'\u2069',
         QStringLiteral("\u200E")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        // Each case writes its package with the given name in the same folder and points m_path at
        // it.
        m_path = writeDeckPackage(m_folder.path(), test.name, numberedDeck(1));
        m_window = new DeckWindow(DeckDocument::open(m_path));
        m_window->show();
        EXPECT_EQ(m_window->windowTitle(), test.title);
        editTitle(QStringLiteral("Changed"));
        m_window->close();
        QMessageBox *ask = waitForAlert(m_window);
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask->text(),
                  test.start +
                      QStringLiteral("Do you want to save the changes made to the document “%1”?")
                          .arg(test.shown));
        clickButton(ask, QStringLiteral("Don’t Save"));
        delete m_window;
    }
}

TEST_F(DeckWindowTest, AnUnmodifiedDeckClosesWithoutAsking)
{
    DeckWindow *window = openTalk();
    bool closed = false;
    // With nothing to save the callback runs before closeAsking returns, so closed is already
    // true; the window deletes itself afterwards.
    window->closeAsking([&closed](bool done) { closed = done; });
    EXPECT_TRUE(closed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.isNull(); }, test::expectedWaitMs));
}

TEST_F(DeckWindowTest, SaveAsReplacesOnlyADeckPackage)
{
    DeckWindow *window = openTalk();
    editTitle(QStringLiteral("Changed"));

    // An ordinary folder, and one merely named like a package, are refused
    // and left as they are.
    for (const QString &name : {QStringLiteral("Photos"), QStringLiteral("Photos.kestova")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = QDir(m_folder.path()).filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile keep(QDir(folder).filePath(QStringLiteral("holiday.jpg")));
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
        keep.write("not a deck");
        keep.close();

        std::optional<bool> saved;
        window->saveAsTo(folder, [&saved](bool done) { saved = done; });
        QMessageBox *refusal = waitForAlert(window);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(
            refusal->text(),
            QStringLiteral("“%1” can’t be replaced because it isn’t a Kestova deck.").arg(name));
        EXPECT_EQ(saved, false);
        refusal->accept();
        EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{QStringLiteral("holiday.jpg")});
        EXPECT_EQ(window->document()->path(), m_path);
    }

    // Another deck package is replaced once the user says so.
    const QString other =
        writeDeckPackage(m_folder.path(), QStringLiteral("Other"), numberedDeck(1));
    // Cancel first, then Replace. After Cancel, Other still has its one slide. After Replace it
    // holds the window's three slides, and the window takes Other's name.
    for (const bool replace : {false, true}) {
        std::optional<bool> saved;
        window->saveAsTo(other, [&saved](bool done) { saved = done; });
        QMessageBox *ask = waitForAlert(window);
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask->text(),
                  QStringLiteral("“Other.kestova” already exists. Do you want to replace it?"));
        clickButton(ask, replace ? QStringLiteral("Replace") : QStringLiteral("Cancel"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
        EXPECT_EQ(*saved, replace);
        auto reopened = DeckDocument::open(other);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->deck().slides.size(), replace ? 3 : 1);
    }
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Other[*]"));
}

TEST_F(DeckWindowTest, SaveAsOntoADeckOpenInAnotherWindowIsRefused)
{
    DeckWindow *window = openTalk();
    const QString other =
        writeDeckPackage(m_folder.path(), QStringLiteral("Other"), numberedDeck(1));
    // A second window keeps Other open; its deck.json bytes are kept to prove nothing was written
    // over them.
    DeckWindow otherWindow(DeckDocument::open(other));
    otherWindow.show();
    QFile deckFile(QDir(other).filePath(QStringLiteral("deck.json")));
    ASSERT_TRUE(deckFile.open(QIODevice::ReadOnly));
    const QByteArray before = deckFile.readAll();
    deckFile.close();
    editTitle(QStringLiteral("Changed"));

    // However the place is spelled.
    const QString link = QDir(m_folder.path()).filePath(QStringLiteral("Link.kestova"));
    ASSERT_TRUE(QFile::link(other, link));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("sub")));
    // The same package is reached four ways: directly, with a trailing slash, through a symlink,
    // and through sub/..; each must be refused. The refusal names the cleaned file name:
    // "Other.kestova" for the slash and sub/.. forms, "Link.kestova" for the link.
    for (const QString &target : {other, other + QStringLiteral("/"), link,
                                  m_folder.path() + QStringLiteral("/sub/../Other.kestova")}) {
        SCOPED_TRACE(target.toStdString());
        std::optional<bool> saved;
        window->saveAsTo(target, [&saved](bool done) { saved = done; });
        QMessageBox *refusal = waitForAlert(window);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->text(),
                  QStringLiteral("“%1” can’t be replaced because it is open in another window.")
                      .arg(QFileInfo(QDir::cleanPath(target)).fileName()));
        EXPECT_EQ(saved, false);
        refusal->accept();
    }
    // After all refusals Other's deck.json is byte-for-byte unchanged, this window keeps its path
    // and unsaved change, and Talk on disk still has "Slide 1".
    ASSERT_TRUE(deckFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(deckFile.readAll(), before);
    EXPECT_EQ(window->document()->path(), m_path);
    EXPECT_TRUE(window->document()->isModified());
    EXPECT_EQ(savedDeck().slides.first().title, QStringLiteral("Slide 1"));
}

// The window's own package, however spelled, is no other window's: Save As
// onto it saves in place.
TEST_F(DeckWindowTest, SaveAsOntoItsOwnPackageSpelledAnotherWaySavesInPlace)
{
    DeckWindow *window = openTalk();
    const QString link = QDir(m_folder.path()).filePath(QStringLiteral("Link.kestova"));
    ASSERT_TRUE(QFile::link(m_path, link));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("sub")));
    for (const QString &target : {link, m_folder.path() + QStringLiteral("/sub/../Talk.kestova")}) {
        SCOPED_TRACE(target.toStdString());
        // Using the target path as the title gives each pass a distinct title to find in the saved
        // package.
        editTitle(target);
        std::optional<bool> saved;
        window->saveAsTo(target, [&saved](bool done) { saved = done; });
        // A link is a name of its own, which the user confirms replacing.
        if (target == link) {
            QMessageBox *ask = waitForAlert(window);
            ASSERT_TRUE(ask);
            EXPECT_EQ(ask->text(),
                      QStringLiteral("“Link.kestova” already exists. Do you want to replace it?"));
            clickButton(ask, QStringLiteral("Replace"));
        }
        // Either way the save lands in the window's own package, its path stays m_path, and the
        // link is still a symlink rather than being replaced by a folder.
        KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
        EXPECT_TRUE(*saved);
        EXPECT_EQ(window->document()->path(), m_path);
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(savedDeck().slides.first().title, target);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

TEST_F(DeckWindowTest, RevertAsksThenBringsBackTheSavedDeckWithNoUndoHistory)
{
    DeckWindow *window = openTalk();
    const Deck saved = window->document()->deck();
    editTitle(QStringLiteral("Changed"));

    // Cancelling the revert question leaves the edit in place.
    window->revertToSaved();
    clickButton(waitForAlert(window), QStringLiteral("Cancel"));
    QTest::qWait(50);
    EXPECT_EQ(window->document()->deck().slides.first().title, QStringLiteral("Changed"));

    window->revertToSaved();
    QMessageBox *ask = waitForAlert(window);
    EXPECT_EQ(ask->text(), QStringLiteral("Do you want to revert to the most recently saved "
                                          "version of the document “Talk”?"));
    clickButton(ask, QStringLiteral("Revert"));
    // Revert is awaited through isModified, because the reload completes after the button is
    // clicked.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->document()->isModified(); }, test::expectedWaitMs));
    EXPECT_EQ(window->document()->deck(), saved);
    // The reverted document has an empty undo stack, so the earlier edit cannot be undone back in.
    EXPECT_EQ(window->document()->undoStack()->count(), 0);
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(DeckWindowTest, PresentingPutsTheStageAloneInFrontWithTheFocus)
{
    DeckWindow *window = openTalk();
    // The window is made active so focus can move to the stage once presenting starts.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
    saveForReview(*window, QStringLiteral("editor"));

    window->state()->setEditorOpen(false);
    ASSERT_TRUE(window->stage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->stage()->hasFocus(); }, test::expectedWaitMs));
    // Right arrow on the focused stage moves from slide 0 to slide 1.
    QTest::keyClick(window->stage(), Qt::Key_Right);
    EXPECT_EQ(window->state()->current(), 1);
    saveForReview(*window, QStringLiteral("presentation"));
}

TEST_F(DeckWindowTest, TearDownLeavesNoProfileEntryNoWishAndNoMonitor)
{
    Deck deck = numberedDeck(1);
    Slide web = newSlide(SlideLayout::web);
    web.url = QUrl(QStringLiteral("http://127.0.0.1:9/next"));
    deck.slides.append(web);
    const BrowserProfile profile{QUuid::createUuid(), QStringLiteral("Demo")};
    deck.browserProfiles.append(profile);
    m_window = new DeckWindow(std::make_unique<DeckDocument>(deck));
    // The profile is only counted as in use once the window is shown.
    EXPECT_FALSE(isProfileInUse(profile.id, QUuid()));
    m_window->show();
    EXPECT_TRUE(isProfileInUse(profile.id, QUuid()));
    EXPECT_TRUE(m_window->hasKeyMonitor());

    // Removing the profile from the deck drops the window's entry.
    m_window->document()->editDeck([](Deck &deck) { deck.browserProfiles.clear(); },
                                   QStringLiteral("Delete Profile"));
    EXPECT_FALSE(isProfileInUse(profile.id, QUuid()));
    m_window->document()->undoStack()->undo();
    EXPECT_TRUE(isProfileInUse(profile.id, QUuid()));

    // Presenting, the stage wishes the next slide's page loaded ahead.
    const QUuid windowId = m_window->state()->windowId();
    // Presenting from slide 0 makes the prefetcher want slide 1's page for this window's id.
    m_window->state()->setEditorOpen(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !WebPrefetcher::shared().wanted(windowId).isEmpty(); },
                                test::expectedWaitMs));

    // Marking the stack clean lets close() proceed without the save question. The profile entry
    // and the prefetch wish are gone as soon as close() returns, before the window is deleted.
    m_window->document()->undoStack()->setClean();
    m_window->close();
    EXPECT_FALSE(isProfileInUse(profile.id, QUuid()));
    EXPECT_TRUE(WebPrefetcher::shared().wanted(windowId).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.isNull(); }, test::expectedWaitMs));
}

// The slide's page goes between editing and presenting as it is: what the
// presenter set up on it stays, and the server is not asked for it again.
// The keys come while the page has the focus, as when the presenter has
// just clicked in it.
TEST_F(DeckWindowTest, ThePageOnScreenGoesAlongBetweenEditingAndPresenting)
{
    CounterPage page;
    Slide web = newSlide(SlideLayout::web);
    web.url = page.url();
    Deck deck = numberedDeck(1);
    // The web slide comes first so it is on screen in the editor from the start.
    deck.slides.prepend(web);
    m_window = new DeckWindow(std::make_unique<DeckDocument>(deck));
    m_window->show();
    QApplication::setActiveWindow(m_window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window, test::expectedWaitMs));
    ASSERT_TRUE(m_window->state()->editorOpen());

    WebPane *editing = shownWebPane(m_window);
    ASSERT_TRUE(editing);
    KESTOVA_WAIT_TRUE(editing->status().state == WebLoadStatus::State::loaded, 60000);
    // Three clicks raise the page's counter to 3; the server has served the page once.
    EXPECT_EQ(CounterPage::clickThrice(editing), 3);
    ASSERT_EQ(page.loads(), 1);

    // Ctrl+Shift+P switches to presenting and Ctrl+E back to editing, each expected to set
    // editorOpen as listed.
    const struct
    {
        QKeyCombination keys;
        bool editorOpen;
    } switches[] = {{Qt::CTRL | Qt::SHIFT | Qt::Key_P, false}, {Qt::CTRL | Qt::Key_E, true}};
    for (const auto &step : switches) {
        WebPane *before = shownWebPane(m_window);
        ASSERT_TRUE(before);
        // Focus is placed inside the web view, and the case waits until it is there, so the
        // shortcuts must work while the page holds the focus.
        before->view()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QApplication::focusWidget() &&
                       before->view()->isAncestorOf(QApplication::focusWidget());
            },
            test::expectedWaitMs));
        QTest::keyClick(QApplication::focusWidget(), step.keys.key(),
                        step.keys.keyboardModifiers());
        ASSERT_EQ(m_window->state()->editorOpen(), step.editorOpen);
        WebPane *after = shownWebPane(m_window);
        ASSERT_TRUE(after);
        KESTOVA_WAIT_TRUE(after->status().state == WebLoadStatus::State::loaded, 60000);
        // A counter still at 3 after the switch shows the same page was moved over, not loaded
        // again.
        EXPECT_EQ(CounterPage::count(after), 3)
            << (step.editorOpen ? "editing again" : "presenting");
    }
    // A load would have asked by now.
    QTest::qWait(500);
    EXPECT_EQ(page.loads(), 1);
}

// The check sheet shows while the state asks for it, one at a time, and
// closing it lowers the flag.
TEST_F(DeckWindowTest, TheWebCheckShowsItsSheetUntilClosed)
{
    DeckWindow *window = openTalk();
    // Raising the flag shows exactly one window-modal check sheet.
    window->state()->setIsWebCheckPresented(true);
    auto sheets = [window] { return window->findChildren<WebCheckSheet *>(); };
    ASSERT_EQ(sheets().size(), 1);
    EXPECT_TRUE(sheets().first()->isVisible());
    EXPECT_EQ(sheets().first()->windowModality(), Qt::WindowModal);

    // Rejecting the sheet lowers the flag in the state.
    sheets().first()->reject();
    EXPECT_FALSE(window->state()->isWebCheckPresented());
    window->state()->setIsWebCheckPresented(true);
    // Flushes pending deferred deletions, so a rejected sheet scheduled with deleteLater is not
    // counted alongside the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(sheets().size(), 1);
    EXPECT_TRUE(sheets().first()->isVisible());
    sheets().first()->reject();
}

// Two slides; the second is a web slide whose automatic request calls
// `server` as soon as it is shown.
Deck autoRunDeck(const test::LocalHttpServer &server)
{
    Deck deck = numberedDeck(2);
    Slide &slide = deck.slides[1];
    slide.layout = SlideLayout::web;
    slide.url = server.url(QStringLiteral("/page"));
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = QStringLiteral("Refresh data");
    action.request.urlString = server.url(QStringLiteral("/hit")).toString();
    action.autoRun = true;
    slide.actions = {action};
    return deck;
}

// Counts only requests to "/hit", the action's target, ignoring loads of the slide's page.
qsizetype hitsOf(const test::LocalHttpServer &server)
{
    return std::count_if(
        server.requests().begin(), server.requests().end(),
        [](const test::LocalHttpServer::Request &r) { return r.target == "/hit"; });
}

TEST_F(DeckWindowTest, PresentingAgainAfterADeclineAsksNoMore)
{
    test::LocalHttpServer server;
    server.setRoute("/hit", "{}", "application/json");
    m_window = new DeckWindow(std::make_unique<DeckDocument>(autoRunDeck(server)));
    m_window->show();
    PresentationState *state = m_window->state();
    // Starting on the web slide means its automatic action would run as soon as presenting begins.
    state->setCurrent(1);
    state->togglePresenting();
    // The deck's actions are not trusted, so presenting asks; declining presents without running
    // them.
    clickButton(waitForAlert(m_window), QStringLiteral("Present Without Them"));
    ASSERT_TRUE(state->hasDeclinedUntrustedActions());

    // After going back to the editor and presenting again, no question is shown, nothing awaits
    // trust, and after 300 ms the server has received no "/hit" request.
    state->togglePresenting();
    ASSERT_TRUE(state->editorOpen());
    state->togglePresenting();
    ASSERT_FALSE(state->editorOpen());
    EXPECT_TRUE(state->actionsAwaitingTrust().isEmpty());
    QCoreApplication::processEvents();
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox *>(widget) && widget->isVisible());
    QTest::qWait(300);
    EXPECT_EQ(hitsOf(server), 0);
}

TEST_F(DeckWindowTest, ASlideChangeSchedulesTheSlidesAutomaticActions)
{
    test::LocalHttpServer server;
    server.setRoute("/hit", "{}", "application/json");
    const Deck deck = autoRunDeck(server);
    QSettings settings;
    // Remembering the deck's fingerprints as trusted lets presenting start without asking.
    ActionTrust::rememberTrusted(ActionTrust::deckFingerprints(deck), settings);
    m_window = new DeckWindow(std::make_unique<DeckDocument>(deck));
    m_window->show();
    PresentationState *state = m_window->state();

    // In the editor a slide change only cancels.
    state->setCurrent(1);
    EXPECT_EQ(state->autoRun().pendingTaskCount(), 0);
    state->setCurrent(0);
    state->togglePresenting();
    ASSERT_FALSE(state->editorOpen());
    EXPECT_TRUE(state->actionsAwaitingTrust().isEmpty());

    // Presenting, showing the slide runs its action.
    state->setCurrent(1);
    // Each time the web slide is shown while presenting, its action runs again: one hit, then two.
    KESTOVA_WAIT_EQ(hitsOf(server), 1, test::expectedWaitMs);
    state->setCurrent(0);
    state->setCurrent(1);
    KESTOVA_WAIT_EQ(hitsOf(server), 2, test::expectedWaitMs);

    // Opening the editor cancels what is pending; a slide change there runs
    // nothing.
    server.setRoute("/hit", test::LocalHttpServer::Response{.neverAnswer = true});
    state->setCurrent(0);
    state->setCurrent(1);
    KESTOVA_WAIT_EQ(hitsOf(server), 3, test::expectedWaitMs);
    EXPECT_EQ(state->autoRun().pendingTaskCount(), 1);
    state->togglePresenting();
    EXPECT_EQ(state->autoRun().pendingTaskCount(), 0);
    // Back in the editor, showing the web slide again leaves nothing pending.
    state->setCurrent(0);
    state->setCurrent(1);
    EXPECT_EQ(state->autoRun().pendingTaskCount(), 0);
}

// Showing the first web page keeps the window's native window: Qt would
// otherwise re-create it for the web view's surface, so it flashes and
// forgets where it was moved. Only a desktop platform with OpenGL shows
// this, so the case runs on a private X server.
TEST_F(DeckWindowTest, TheFirstWebSlideKeepsTheNativeWindow)
{
    // The case runs on a private X display with no window manager.
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(test::DesktopSpec{.windowManager = false});

    test::LocalHttpServer server;
    server.setRoute("/page", "<html><head><title>Page</title></head><body>A page</body></html>",
                    "text/html");
    Deck deck = numberedDeck(1);
    Slide web = newSlide(SlideLayout::web);
    web.url = server.url(QStringLiteral("/page"));
    deck.slides.append(web);
    m_window = new DeckWindow(std::make_unique<DeckDocument>(deck));
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window, test::expectedWaitMs));
    // The native window id and the QWindow handle are recorded before any web view exists.
    const WId nativeWindow = m_window->winId();
    const QWindow *handle = m_window->windowHandle();

    m_window->state()->setCurrent(1);
    // The page counts as shown once a visible web view reports the served title "Page".
    const auto pageShown = [this] {
        const QList<QWebEngineView *> views = m_window->findChildren<QWebEngineView *>();
        return std::any_of(views.cbegin(), views.cend(), [](const QWebEngineView *view) {
            return view->isVisible() && view->title() == QLatin1String("Page");
        });
    };
    KESTOVA_WAIT_TRUE(pageShown(), 60000);
    // Both the handle and the native id must be the ones recorded before the page appeared.
    EXPECT_EQ(m_window->windowHandle(), handle);
    EXPECT_EQ(m_window->winId(), nativeWindow);
}

} // namespace
