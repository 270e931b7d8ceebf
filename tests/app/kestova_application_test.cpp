/*
 * Exercises the application object through its public calls: the first start's untitled deck and
 * numbering, opening packages with one alert for the failures, presenting the sample deck, when it
 * asks to quit, where the settings window opens, packages handed over a local socket by a later
 * start, the folders file dialogs open in, the peer-user check, and where the hand-off socket
 * lives. Each test builds its own KestovaApplication on the fixture's settings file in a temporary
 * folder, so recent decks and chosen folders start empty. The blocking handOver runs on a worker
 * thread through QtConcurrent while the wait helpers turn the main thread's event loop, which
 * serves the socket. Alerts are found with waitForAlert, and one must be accepted before a queued
 * alert follows.
 */
#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "app/kestova_settings.h"
#include "app/package_file_dialog.h"
#include "app/recent_decks.h"
#include "document/deck_document.h"
#include "document/work_folder.h"
#include "model/deck_json.h"
#include "presentation/presentation_state.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "stage/web_card.h"
#include "stage/web_layout.h"
#include "support/wait.h"
#include "web/web_pane.h"

#include "kestova_application_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <tuple>

using namespace kestova;
using namespace kestova::testing;

namespace {

// An empty start list still gives one window: its deck has a single slide, no deck title, the
// clinical theme, an empty slide title and a non-null id.
TEST_F(KestovaApplicationTest, StartsWithOneUntitledDeckOfOneBlankSlide)
{
    KestovaApplication app(&m_settings);
    app.start({});
    ASSERT_EQ(app.windows().size(), 1);
    DeckWindow *window = app.windows().first();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
    const Deck &deck = window->document()->deck();
    ASSERT_EQ(deck.slides.size(), 1);
    EXPECT_FALSE(deck.title.has_value());
    EXPECT_EQ(deck.theme, Theme::clinical);
    EXPECT_TRUE(deck.slides.first().title.isEmpty());
    EXPECT_FALSE(deck.slides.first().id.isNull());
}

// The window list tells untitled decks apart: each new one takes the lowest
// number no open untitled deck has; a saved deck goes by its package's name.
TEST_F(KestovaApplicationTest, UntitledDecksTakeTheLowestNumberFree)
{
    // No start is called here, so the only windows are those newDeck makes.
    KestovaApplication app(&m_settings);
    DeckWindow *first = app.newDeck();
    QPointer<DeckWindow> second = app.newDeck();
    app.newDeck();
    // titles sorts the list, and a space sorts before '[', so "Untitled 2[*]" and "Untitled 3[*]"
    // come ahead of plain "Untitled[*]".
    EXPECT_EQ(titles(app).join(QStringLiteral(", ")).toStdString(),
              "Untitled 2[*], Untitled 3[*], Untitled[*]");

    // Deleting the second window frees number 2; the test waits for the list to shrink before
    // asking again, so the next untitled deck takes 2 rather than 4.
    delete second;
    ASSERT_TRUE(waitForWindows(app, 2));
    EXPECT_EQ(app.newDeck()->windowTitle(), QStringLiteral("Untitled 2[*]"));

    // saveAsTo reports through its callback, so saved stays empty until the save has finished,
    // either way.
    std::optional<bool> saved;
    first->saveAsTo(QDir(m_folder.path()).filePath(QStringLiteral("Talk.kestova")),
                    [&saved](bool done) { saved = done; });
    KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
    ASSERT_TRUE(*saved);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Talk[*]"));
    // With first now named Talk, the open untitled decks are numbered 2 and 3, so the lowest free
    // one is the plain "Untitled".
    EXPECT_EQ(app.newDeck()->windowTitle(), QStringLiteral("Untitled[*]"));
}

TEST_F(KestovaApplicationTest, OpensEachPackageInItsOwnWindowAndShowsOneErrorNamingTheBadOne)
{
    const QString a = package(QStringLiteral("Alpha"));
    const QString b = package(QStringLiteral("Beta"));
    // brokenPackage returns an empty path when it cannot write the package, so the assert stops
    // the test before anything is opened.
    const QString bad = brokenPackage(QStringLiteral("Broken"));
    ASSERT_FALSE(bad.isEmpty());

    KestovaApplication app(&m_settings);
    QSignalSpy quit(&app, &KestovaApplication::quitRequested);
    // The broken package sits between the two good ones, yet only those two get windows and no
    // quit is asked for.
    app.start({a, bad, b});
    ASSERT_TRUE(waitForWindows(app, 2));
    EXPECT_EQ(titles(app), (QStringList{QStringLiteral("Alpha[*]"), QStringLiteral("Beta[*]")}));

    QMessageBox *error = waitForAlert();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("The document “Broken.kestova” could not be opened."));
    EXPECT_FALSE(error->informativeText().isEmpty());
    // The alert is window-modal and parented to a deck window, so it blocks only that deck rather
    // than the program.
    EXPECT_EQ(error->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(qobject_cast<DeckWindow *>(error->parentWidget()));
    saveForReview(*error, QStringLiteral("error"));
    // Alerts are counted across every deck window, so a second alert on the other window would
    // show up here as 2.
    int errors = 0;
    for (DeckWindow *window : app.windows())
        errors += window->findChildren<QMessageBox *>().size();
    EXPECT_EQ(errors, 1);
    error->accept();

    // Opening an open package again raises its window instead.
    app.open({QDir(m_folder.path()).filePath(QStringLiteral("./Alpha.kestova"))});
    // The short wait lets a reopened window or a duplicate recent entry appear; the "./" spelling
    // must still resolve to the same open package.
    QTest::qWait(100);
    EXPECT_EQ(app.windows().size(), 2);
    EXPECT_EQ(RecentDecks::paths(m_settings).size(), 2);
    EXPECT_TRUE(quit.isEmpty());

    // Open Recent lists both, newest first, and opens from there too.
    QMenu *recent = app.windows().first()->openRecentMenu();
    // The menu is filled when it is about to show, so the signal is sent by hand before its
    // actions are read.
    emit recent->aboutToShow();
    QStringList entries;
    for (QAction *action : recent->actions())
        entries.append(action->text());
    // Four actions: the two decks, whose order is left unchecked, a fourth whose text is not
    // checked, and Clear Menu last.
    EXPECT_EQ(entries.size(), 4);
    EXPECT_TRUE(entries.contains(QStringLiteral("Alpha.kestova")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Beta.kestova")));
    EXPECT_EQ(entries.last(), QStringLiteral("Clear Menu"));
    // Triggering Clear Menu empties the list kept in the settings, not only the menu.
    recent->actions().last()->trigger();
    EXPECT_TRUE(RecentDecks::paths(m_settings).isEmpty());
}

TEST_F(KestovaApplicationTest, TheSampleDeckOpensAndIsPresentedFromTheKeyboard)
{
    KestovaApplication app(&m_settings);
    // The sample deck's path comes from a build-time definition; its window title is Welcome.
    app.start({QStringLiteral(KESTOVA_WELCOME_DECK)});
    ASSERT_TRUE(waitForWindows(app, 1));
    DeckWindow *window = app.windows().first();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Welcome[*]"));
    // The window is made active so that key clicks on its stage reach it.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));

    // Ctrl+Shift+P starts presenting, which hides the menu bar; the same chord at the end stops
    // it.
    QTest::keyClick(window->stage(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(window->state()->presenting());
    EXPECT_FALSE(window->menuBar()->isVisible());
    // The sample deck's demo actions are not trusted yet: presenting asks.
    clickButton(waitForAlert(window), QStringLiteral("Present Without Them"));
    EXPECT_TRUE(window->state()->hasDeclinedUntrustedActions());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->stage()->hasFocus(); }, test::expectedWaitMs));
    const QList<Slide> &slides = window->document()->deck().slides;
    ASSERT_GT(slides.size(), 1);
    // Through the first slide's reveal steps, if it has any.
    for (int press = 0; press < 50 && window->state()->current() == 0; ++press)
        QTest::keyClick(window->stage(), Qt::Key_Right);
    // The loop stops once current leaves slide 0, after at most 50 presses, so a first slide with
    // more reveal steps than that would fail here.
    EXPECT_EQ(window->state()->current(), 1);
    // Ctrl+Left goes back a whole slide in one press, steps or not.
    QTest::keyClick(window->stage(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(window->state()->current(), 0);

    // Its web slide shows a page of the package itself, with no network.
    const auto web = std::find_if(slides.begin(), slides.end(), [](const Slide &slide) {
        return slide.layout == SlideLayout::web;
    });
    ASSERT_NE(web, slides.end());
    ASSERT_TRUE(web->url && web->url->isLocalFile());
    // The trailing slash keeps a sibling folder whose name merely starts with the package's name
    // from passing.
    EXPECT_TRUE(web->url->toLocalFile().startsWith(
        QFileInfo(QStringLiteral(KESTOVA_WELCOME_DECK)).canonicalFilePath() + u'/'));
    // Subtracting the list's start from the found iterator gives the web slide's index.
    window->state()->setCurrent(web - slides.begin());
    // The pane is looked up afresh on each call, and null while the stage's layout is not a web
    // layout.
    const auto pane = [window]() -> WebPane * {
        auto *layout = qobject_cast<WebLayout *>(
            qobject_cast<Stage *>(window->stage())->renderer()->layoutView());
        return layout ? layout->card()->pane() : nullptr;
    };
    KESTOVA_WAIT_TRUE(pane() && pane()->status().state == WebLoadStatus::State::loaded,
                      test::expectedWaitMs);
    EXPECT_EQ(pane()->view()->title(), QStringLiteral("A page of the deck"));
    // The page draws its own tinted background.
    const auto drawn = [&] {
        const QImage picture = pane()->view()->grab().toImage();
        // A centre pixel other than white shows that the page painted its own background.
        return !picture.isNull() &&
               picture.pixelColor(picture.rect().center()) != QColor(Qt::white);
    };
    KESTOVA_WAIT_TRUE(drawn(), test::expectedWaitMs);
    saveForReview(*pane()->view(), QStringLiteral("sample-web-slide"));

    QTest::keyClick(window->stage(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    // Leaving presenting brings the editor and the menu bar back.
    EXPECT_FALSE(window->state()->presenting());
    EXPECT_TRUE(window->state()->editorOpen());
    EXPECT_TRUE(window->menuBar()->isVisible());
}

TEST_F(KestovaApplicationTest, AnErrorWithNoWindowStandsAloneAndQuitsOnceAnswered)
{
    // The name holds an override that would turn the alert's sentence.
    const QString missing = QDir(m_folder.path()).filePath(QStringLiteral("Missing\u202E.kestova"));
    // A shell completes a folder's name with a slash.
    for (const QString &path : {missing, missing + u'/'}) {
        SCOPED_TRACE(path.toStdString());
        KestovaApplication app(&m_settings);
        QSignalSpy quit(&app, &KestovaApplication::quitRequested);
        QSignalSpy failed(&app, &KestovaApplication::openFailedWithNoWindow);
        app.start({path});
        QMessageBox *error = waitForAlert();
        ASSERT_TRUE(error);
        // Neither the override character nor the trailing slash shows in the sentence; both
        // spellings read “Missing.kestova”.
        EXPECT_EQ(error->text(),
                  QStringLiteral("The document “Missing.kestova” could not be opened."));
        EXPECT_TRUE(app.windows().isEmpty());
        ASSERT_EQ(failed.size(), 1);
        // The signal carries the path exactly as given, slash included, with the same reason the
        // alert shows.
        EXPECT_EQ(failed.first(), (QVariantList{path, error->informativeText()}));
        EXPECT_TRUE(quit.isEmpty());
        error->accept();
        // Quitting is asked for only once the alert is answered, and only once.
        EXPECT_EQ(quit.size(), 1);
    }
}

TEST_F(KestovaApplicationTest, WhereNobodySeesAnAlertTheErrorIsOnlyReported)
{
    const QString missing = QDir(m_folder.path()).filePath(QStringLiteral("Missing.kestova"));
    KestovaApplication app(&m_settings);
    // With alerts off when no window exists, the failure is only signalled and quitting follows at
    // once.
    app.setAlertsWithoutWindow(false);
    QSignalSpy quit(&app, &KestovaApplication::quitRequested);
    QSignalSpy failed(&app, &KestovaApplication::openFailedWithNoWindow);
    app.start({missing});
    KESTOVA_WAIT_EQ(quit.size(), 1, test::expectedWaitMs);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.first().first(), missing);
    // No visible message box may be left anywhere among the top-level widgets.
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible() && qobject_cast<QMessageBox *>(widget));

    // An error that sits on a window is no failure of the process.
    KestovaApplication shown(&m_settings);
    shown.setAlertsWithoutWindow(false);
    QSignalSpy shownFailed(&shown, &KestovaApplication::openFailedWithNoWindow);
    // With a deck window open, the same failure goes into an alert on that window and
    // openFailedWithNoWindow stays silent.
    DeckWindow *window = shown.newDeck();
    shown.open({missing});
    QMessageBox *error = waitForAlert(window);
    ASSERT_TRUE(error);
    EXPECT_TRUE(shownFailed.isEmpty());
    error->accept();
}

TEST_F(KestovaApplicationTest, ClosingTheLastDeckWindowQuitsButTheSettingsWindowDoesNotCount)
{
    KestovaApplication app(&m_settings);
    QSignalSpy quit(&app, &KestovaApplication::quitRequested);
    DeckWindow *window = app.newDeck();
    KestovaSettings *settings = app.showSettings();
    // A second showSettings returns the same window rather than making another.
    EXPECT_EQ(app.showSettings(), settings);
    // Closing the only deck window asks to quit though the settings window is still open.
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !quit.isEmpty(); }, test::expectedWaitMs));
}

TEST_F(KestovaApplicationTest, TheSettingsWindowOpensCentredThenWhereItLastClosed)
{
    KestovaApplication app(&m_settings);
    QPointer<KestovaSettings> settings = app.showSettings();
    const QRect area = settings->screen()->availableGeometry();
    // At first the window's frame, title bar included, is centred in the screen's available area.
    EXPECT_EQ(settings->frameGeometry().center(), area.center());
    settings->move(area.topLeft() + QPoint(40, 30));
    settings->close();
    // The QPointer turns null once the closed window is deleted, so the next showSettings builds a
    // new one.
    KESTOVA_WAIT_TRUE(settings.isNull(), test::expectedWaitMs);

    settings = app.showSettings();
    // The new window opens at the spot the old one was moved to before closing.
    EXPECT_EQ(settings->frameGeometry().topLeft(), area.topLeft() + QPoint(40, 30));
    // A new window: its first area again.
    EXPECT_EQ(settings->area(), SettingsArea::general);
}

TEST_F(KestovaApplicationTest, ALaterStartHandsItsPackagesOver)
{
    const QString a = package(QStringLiteral("Alpha"));
    KestovaApplication app(&m_settings);
    const QString server = QDir(m_folder.path()).filePath(QStringLiteral("hand-over"));
    ASSERT_TRUE(app.listen(server));
    // The empty start gives an untitled window, so the handed package makes two.
    app.start({});
    // The later start blocks on its socket, as a process of its own would.
    QFuture<KestovaApplication::HandOver> handed =
        QtConcurrent::run(&KestovaApplication::handOver, server, QStringList{a});
    ASSERT_TRUE(waitForWindows(app, 2));
    EXPECT_EQ(handed.result(), KestovaApplication::HandOver::taken);
    EXPECT_EQ(titles(app),
              (QStringList{QStringLiteral("Alpha[*]"), QStringLiteral("Untitled[*]")}));
    // With no server at the name, handOver reports noneTook rather than blocking.
    EXPECT_EQ(
        KestovaApplication::handOver(QDir(m_folder.path()).filePath(QStringLiteral("nobody")), {a}),
        KestovaApplication::HandOver::noneTook);

    // A message that is no list of absolute paths opens nothing.
    for (const QByteArray &message :
         {QByteArray("garbage"), QByteArray("[\"relative/Alpha.kestova\"]"), QByteArray("{}")}) {
        QLocalSocket peer;
        peer.connectToServer(server);
        ASSERT_TRUE(peer.waitForConnected(test::expectedWaitMs));
        peer.write(message + '\n');
        peer.flush();
        peer.disconnectFromServer();
    }
    // The wait gives the server time to read all three messages; the window count must stay at
    // two.
    QTest::qWait(300);
    EXPECT_EQ(app.windows().size(), 2);
}

// A running Kestova shows in its window what a later start handed it and
// cannot open: the failures read together in one alert, each with its
// reason, and one that fails while that alert is up in the next, also when
// the window under the alert closes unanswered.
TEST_F(KestovaApplicationTest, HandedOverFailuresShowTogetherAndLaterOnesFollow)
{
    const QString good = package(QStringLiteral("Good"));
    const QString bad = brokenPackage(QStringLiteral("Bad"));
    ASSERT_FALSE(bad.isEmpty());
    const auto missing = [this](const QString &name) {
        return QDir(m_folder.path()).filePath(name + QStringLiteral(".kestova"));
    };
    const auto visibleAlerts = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += widget->isVisible() && qobject_cast<QMessageBox *>(widget);
        return count;
    };

    KestovaApplication app(&m_settings);
    // openFailed fires once for every package that fails, whether or not its alert is showing yet.
    QSignalSpy failed(&app, &KestovaApplication::openFailed);
    const QString server = QDir(m_folder.path()).filePath(QStringLiteral("hand-over"));
    ASSERT_TRUE(app.listen(server));
    app.start({});
    QFuture<KestovaApplication::HandOver> handed =
        QtConcurrent::run(&KestovaApplication::handOver, server,
                          QStringList{bad, good, missing(QStringLiteral("Missing"))});
    ASSERT_TRUE(waitForWindows(app, 2));
    QMessageBox *alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(handed.result(), KestovaApplication::HandOver::taken);
    EXPECT_TRUE(qobject_cast<DeckWindow *>(alert->parentWidget()));
    // Two failures read as a count in the headline, with each reason in the informative text,
    // separated by a blank line.
    EXPECT_EQ(alert->text().toStdString(), "2 documents could not be opened.");
    const QStringList reasons = alert->informativeText().split(QStringLiteral("\n\n"));
    ASSERT_EQ(reasons.size(), 2) << alert->informativeText().toStdString();
    EXPECT_TRUE(reasons.contains(QStringLiteral("“Missing.kestova”: No such file or folder")));
    // The Bad reason is the message readDeck gives for the same broken JSON, so its wording is
    // kept in one place.
    EXPECT_TRUE(reasons.contains(QStringLiteral("“Bad.kestova”: ") +
                                 readDeck(brokenJson).error().message()));
    EXPECT_EQ(visibleAlerts(), 1);
    saveForReview(*alert, QStringLiteral("open-failures"));

    // Gone fails while the first alert is still up: the spy reaches 3 (Bad, Missing, Gone) but
    // only one alert is visible.
    app.open({missing(QStringLiteral("Gone"))});
    KESTOVA_WAIT_EQ(failed.size(), 3, test::expectedWaitMs);
    EXPECT_EQ(visibleAlerts(), 1);
    alert->accept();
    // Accepting the first alert brings the queued one, naming Gone alone.
    alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The document “Gone.kestova” could not be opened."));
    EXPECT_EQ(visibleAlerts(), 1);

    app.open({missing(QStringLiteral("Lost"))});
    KESTOVA_WAIT_EQ(failed.size(), 4, test::expectedWaitMs);
    QWidget *closing = alert->parentWidget();
    ASSERT_TRUE(closing);
    // Deleting the window under the alert, with Lost queued, must not lose Lost: its alert moves
    // to the window that remains.
    delete closing;
    alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The document “Lost.kestova” could not be opened."));
    EXPECT_EQ(alert->parentWidget(), app.windows().value(0));
    alert->accept();
}

// A package that cannot be opened is named once in the alert however often
// it was asked for, and however its path was spelled: given twice to a
// start, or asked for twice more while an alert is up.
TEST_F(KestovaApplicationTest, APackageAskedForTwiceIsNamedOnceInTheAlert)
{
    const QString good = package(QStringLiteral("Good"));
    const QString bad = brokenPackage(QStringLiteral("Bad"));
    ASSERT_FALSE(bad.isEmpty());
    // Each name is spelled once plainly and once through "/./", to check that both resolve to one
    // package.
    const auto twoWays = [this](const QString &name) {
        const QString file = name + QStringLiteral(".kestova");
        return QStringList{QDir(m_folder.path()).filePath(file),
                           m_folder.path() + QStringLiteral("/./") + file};
    };
    // How often the alert names the package.
    const auto named = [](const QMessageBox *alert, const QString &name) {
        // Occurrences are counted across the headline and the reasons together, so a name repeated
        // in either shows up as 2.
        return (alert->text() + u'\n' + alert->informativeText()).count(name);
    };

    KestovaApplication app(&m_settings);
    QSignalSpy failed(&app, &KestovaApplication::openFailed);
    const QStringList missing = twoWays(QStringLiteral("Missing"));
    // Missing is given twice in one start, in both spellings.
    app.start({good, missing[0], missing[1]});
    QMessageBox *alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(named(alert, QStringLiteral("Missing.kestova")), 1)
        << alert->text().toStdString() << '\n'
        << alert->informativeText().toStdString();

    // While that alert is up, Bad is asked for twice, spelled two ways.
    const QStringList badTwice = twoWays(QStringLiteral("Bad"));
    const qsizetype before = failed.size();
    app.open({badTwice[0]});
    // Each request fails on its own, so the spy grows by one per open, while the alert that
    // follows names Bad only once.
    KESTOVA_WAIT_EQ(failed.size(), before + 1, test::expectedWaitMs);
    app.open({badTwice[1]});
    KESTOVA_WAIT_EQ(failed.size(), before + 2, test::expectedWaitMs);
    alert->accept();
    alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(named(alert, QStringLiteral("Bad.kestova")), 1)
        << alert->text().toStdString() << '\n'
        << alert->informativeText().toStdString();
    alert->accept();
}

// Open and Save As open beside the deck they are asked from; an unsaved
// deck's open where the user last chose a package, else in the home folder.
TEST_F(KestovaApplicationTest, FileDialogsOpenBesideTheDeckOrWhereTheUserLastChose)
{
    // The home folder must differ from the working folder, or the first check could not tell the
    // two apart.
    ASSERT_NE(QDir::currentPath(), QDir::homePath());
    QTemporaryDir talks;
    const QString talk = writeDeckPackage(talks.path(), QStringLiteral("Talk"), numberedDeck(1));
    KestovaApplication app(&m_settings);
    DeckWindow *untitled = app.newDeck();
    const auto dialogOf = [](DeckWindow *window) {
        PackageFileDialog *dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = window->findChild<PackageFileDialog *>();
                return dialog && dialog->isVisible();
            },
            test::expectedWaitMs));
        return dialog;
    };
    const auto folderOf = [](const PackageFileDialog *dialog) {
        return dialog ? dialog->directory().absolutePath() : QString();
    };

    app.openWithDialog(untitled);
    PackageFileDialog *open = dialogOf(untitled);
    ASSERT_TRUE(open);
    // An untitled deck with no folder chosen yet starts in the home folder.
    EXPECT_EQ(folderOf(open), QDir::homePath());
    open->selectFile(talk);
    open->accept();
    // Accepting the dialog opens Talk in a new window, last in the list.
    ASSERT_TRUE(waitForWindows(app, 2));
    KESTOVA_WAIT_TRUE(!untitled->findChild<PackageFileDialog *>(), test::expectedWaitMs);
    DeckWindow *opened = app.windows().last();
    ASSERT_EQ(opened->document()->path(), talk);

    app.openWithDialog(opened);
    open = dialogOf(opened);
    // A deck with a package opens its dialogs in the folder that holds that package.
    EXPECT_EQ(folderOf(open), talks.path());
    open->reject();
    KESTOVA_WAIT_TRUE(!opened->findChild<PackageFileDialog *>(), test::expectedWaitMs);
    opened->saveAs();
    PackageFileDialog *save = dialogOf(opened);
    EXPECT_EQ(folderOf(save), talks.path());
    save->reject();

    untitled->saveAs();
    save = dialogOf(untitled);
    // The untitled deck's Save As now starts where the user last chose a package, the folder of
    // Talk.
    EXPECT_EQ(folderOf(save), talks.path());
    save->reject();
}

TEST_F(KestovaApplicationTest, TakesLaterStartsOnlyFromProcessesOfTheSameUser)
{
    // Both ends of a real connection are this process, so of this user.
    const QString probe = QDir(m_folder.path()).filePath(QStringLiteral("probe"));
    QLocalServer server;
    ASSERT_TRUE(server.listen(probe));
    QLocalSocket client;
    client.connectToServer(probe);
    ASSERT_TRUE(client.waitForConnected(test::expectedWaitMs));
    ASSERT_TRUE(server.waitForNewConnection(test::expectedWaitMs));
    // peerUser reads the user of the other end of a connected socket; an unconnected socket gives
    // no user.
    EXPECT_EQ(KestovaApplication::peerUser(*server.nextPendingConnection()), ::geteuid());
    EXPECT_EQ(KestovaApplication::peerUser(QLocalSocket()), std::nullopt);

    const QString own = package(QStringLiteral("Own"));
    const QString name = QDir(m_folder.path()).filePath(QStringLiteral("hand-over"));
    KestovaApplication app(&m_settings);
    int peers = 0;
    // The check passed to listen is asked once for each connection; here it reports the first as
    // another user's, so that start is turned away.
    ASSERT_TRUE(app.listen(name, [&peers](const QLocalSocket &socket) {
        // The first start belongs to another user.
        return ++peers == 1 ? std::optional<uid_t>(::geteuid() + 1)
                            : KestovaApplication::peerUser(socket);
    }));
    // Taken, the first start would open a new deck at once, before the
    // second start's package is read.
    QFuture<void> starts = QtConcurrent::run([name, own] {
        KestovaApplication::handOver(name, {});
        KestovaApplication::handOver(name, {own});
    });
    ASSERT_TRUE(waitForWindows(app, 1));
    // Waiting for both starts to return before counting makes sure the first one opened nothing,
    // not merely not yet.
    starts.waitForFinished();
    EXPECT_EQ(titles(app), QStringList{QStringLiteral("Own[*]")});
    // Both connections reached the check, so the turned-away one was seen, not missed.
    EXPECT_EQ(peers, 2);
}

// The variables that place the hand-off, set for one test and put back.
class HandOffPlaces
{
public:
    // Each variable's presence and value are saved first, then the run-time folder is unset and
    // the temporary and data folders point into the test's own folder.
    HandOffPlaces(const QString &temporary, const QString &data)
    {
        for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_DATA_HOME"})
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temporary));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    }
    ~HandOffPlaces()
    {
        // A variable that was unset before is unset again rather than set to an empty value.
        for (const auto &[name, set, value] : m_saved) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

private:
    // Each entry is the variable's name, whether it was set, and its value.
    QList<std::tuple<const char *, bool, QByteArray>> m_saved;
};

TEST_F(KestovaApplicationTest, WithoutARunTimeFolderTheHandOffIsInAFolderOfTheUsersAlone)
{
    const QDir root(m_folder.path());
    const QString temporary = root.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    // The stand-in Qt would take for the run-time folder, made by another
    // user first: Qt gives none.
    QFile taken(QDir(temporary).filePath(QStringLiteral("runtime-") +
                                         QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name)));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const QString data = root.filePath(QStringLiteral("data"));
    const HandOffPlaces places(temporary, data);
    // With no run-time folder from the environment or Qt, the hand-off has to fall back to the
    // data folder.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QString());
    // The expected folder is run under the organization and application names inside the data
    // folder.
    const QString folder =
        QDir(data).filePath(QCoreApplication::organizationName() + u'/' +
                            QCoreApplication::applicationName() + QStringLiteral("/run"));
    const QByteArray folderName = QFile::encodeName(folder);
    // lstat does not follow a link, so a link reads as a link; the mask keeps the permission bits,
    // and a missing folder gives 0.
    const auto mode = [&] {
        struct stat status;
        return ::lstat(folderName.constData(), &status) == 0 ? status.st_mode & 07777 : 0;
    };

    const QString socket = QDir(folder).filePath(QStringLiteral("kestova.socket"));
    EXPECT_EQ(KestovaApplication::defaultServerName(), socket);
    // Asking for the name makes the folder, readable and writable by the owner alone.
    EXPECT_EQ(mode(), 0700u);
    // Opened to others since, it is closed again.
    ASSERT_EQ(::chmod(folderName.constData(), 0777), 0);
    // Asking again puts the mode back to 0700 after chmod opened it to everyone.
    EXPECT_EQ(KestovaApplication::defaultServerName(), socket);
    EXPECT_EQ(mode(), 0700u);

    // A link in its place, even to a folder of the user's, is no such folder.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    // The link is refused though it points to a folder of this user's with mode 0700, so the name
    // is empty.
    EXPECT_EQ(KestovaApplication::defaultServerName(), QString());

    // Nor is a folder of another user's, where the test may give one away.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The check runs only when the ownership change succeeds, which needs privileges an ordinary
    // run lacks; otherwise the case is skipped.
    if (::chown(folderName.constData(), 65534, 65534) == 0) {
        EXPECT_EQ(KestovaApplication::defaultServerName(), QString());
    }
}

} // namespace
