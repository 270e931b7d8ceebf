// Faults met while working: a broken package opened, the server gone in the
// middle of a talk, a package that can no longer be written.

#include "e2e_harness.h"

#include "app/app_fixture.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "document/deck_package.h"
#include "model/deck_json.h"
#include "stage/growing_text_field.h"
#include "web/web_pane.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QWebEngineView>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::e2e;

namespace {

const QByteArray brokenJson = R"({"id": "not an identifier", "slides": []})";

const QString editedTitle = QStringLiteral("Edited before the save");

// The visible label of `window` that reads `text`, once it shows.
QLabel *labelReading(DeckWindow *window, const QString &text)
{
    return waitForVisible<QLabel>(
        [&](QLabel *label) { return window->isAncestorOf(label) && label->text() == text; });
}

// Gives `folder` and everything in it the permissions `permissions` has
// (folders may also be entered).
void setPermissionsOfAll(const QString &folder, QFile::Permissions permissions)
{
    const QFile::Permissions enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile::setPermissions(path, entries.fileInfo().isDir() ? permissions | enter : permissions);
    }
    QFile::setPermissions(folder, permissions | enter);
}

QList<DeckWindow *> deckWindows()
{
    QList<DeckWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<DeckWindow *>(widget))
            windows.append(window);
    }
    return windows;
}

} // namespace

// arguments: the sample deck, the broken package.
KESTOVA_E2E_SESSION(BrokenDeck_openFromWindow)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Welcome"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Open…")}));
    ASSERT_TRUE(chooseFile(arguments.at(1)));

    QMessageBox *error = waitForAlert(QStringLiteral("“Broken.kestova” could not be opened"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->informativeText(), readDeck(brokenJson).error().message());
    EXPECT_EQ(error->parentWidget(), window);
    // Nothing of the broken deck was built: the one window is the sample's.
    EXPECT_EQ(deckWindows(), QList<DeckWindow *>{window});
    ASSERT_TRUE(clickButton(error, QStringLiteral("OK")));
    ASSERT_TRUE(program.quit(window));
}

// arguments: the broken package.
KESTOVA_E2E_SESSION(BrokenDeck_openAlone)
{
    RunningProgram program({arguments.at(0)});
    QMessageBox *error = waitForAlert(QStringLiteral("“Broken.kestova” could not be opened"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->informativeText(), readDeck(brokenJson).error().message());
    EXPECT_TRUE(deckWindows().isEmpty());
    // With nothing else open, answering the error ends the program.
    ASSERT_TRUE(clickButton(error, QStringLiteral("OK")));
    ASSERT_TRUE(program.waitForEnd());
    EXPECT_TRUE(deckWindows().isEmpty());
}

TEST_F(EndToEndTest, BrokenDeckShowsItsErrorAndBuildsNoWindow)
{
    const QString welcome =
        copyPackage(QStringLiteral(KESTOVA_WELCOME_DECK), QStringLiteral("Welcome"));
    const QString broken = QDir(documents()).filePath(QStringLiteral("Broken.kestova"));
    ASSERT_TRUE(QDir().mkpath(broken));
    QFile json(QDir(broken).filePath(QStringLiteral("deck.json")));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(brokenJson);
    json.close();

    ASSERT_TRUE(runSession("BrokenDeck_openFromWindow", {welcome, broken}));
    ASSERT_TRUE(runSession("BrokenDeck_openAlone", {broken}));
}

// arguments: the name of the deck that opens (empty when none does), then
// the packages the command line names; none of the others can be opened.
KESTOVA_E2E_SESSION(OpenFailures_start)
{
    const QString opens = arguments.at(0);
    const QStringList packages = arguments.mid(1);
    RunningProgram program(packages);
    DeckWindow *window = nullptr;
    if (!opens.isEmpty()) {
        window = program.waitForWindow(opens);
        ASSERT_TRUE(window);
    }

    // Every one that cannot be opened stands in the one alert, with why, in
    // the order the command line names them.
    auto *alert = waitForVisible<QMessageBox>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->parentWidget(), window);
    const QString shown = alert->text() + u'\n' + alert->informativeText();
    qsizetype previous = -1;
    for (const QString &package : packages) {
        const QFileInfo info(package);
        if (info.completeBaseName() == opens)
            continue;
        SCOPED_TRACE(package.toStdString());
        const qsizetype named = shown.indexOf(u'“' + info.fileName() + u'”');
        EXPECT_GT(named, previous) << shown.toStdString();
        previous = named;
        QFile json(QDir(package).filePath(QStringLiteral("deck.json")));
        const QString reason = json.open(QIODevice::ReadOnly)
                                   ? readDeck(json.readAll()).error().message()
                                   : QStringLiteral("No such file or folder");
        EXPECT_TRUE(shown.contains(reason)) << shown.toStdString();
    }
    ASSERT_TRUE(clickButton(alert, QStringLiteral("OK")));
    if (window)
        ASSERT_TRUE(program.quit(window));
    else
        ASSERT_TRUE(program.waitForEnd());
    EXPECT_TRUE(deckWindows().isEmpty());
}

// Started from a file manager, nobody reads standard error: each package
// that cannot be opened is also on the screen, beside a deck that opens or
// with none that does.
TEST_F(EndToEndTest, EveryPackageThatCannotBeOpenedIsShownAtTheStart)
{
    const QString welcome =
        copyPackage(QStringLiteral(KESTOVA_WELCOME_DECK), QStringLiteral("Welcome"));
    const QString good = kestova::testing::writeDeckPackage(documents(), QStringLiteral("Good"),
                                                            kestova::testing::numberedDeck(1));
    // Half a deck.json, as a copy cut short leaves it.
    const QString bad = kestova::testing::writeDeckPackage(documents(), QStringLiteral("Bad"),
                                                           kestova::testing::numberedDeck(1));
    QFile json(QDir(bad).filePath(QStringLiteral("deck.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadWrite));
    ASSERT_TRUE(json.resize(json.size() / 2));
    json.close();
    const QString missing = QDir(documents()).filePath(QStringLiteral("Missing.kestova"));

    const QStringList starts[] = {
        {QStringLiteral("Good"), good, missing},
        {QStringLiteral("Welcome"), welcome, bad, missing},
        {QString(), bad, missing},
        {QStringLiteral("Good"), missing, good, bad},
    };
    for (const QStringList &arguments : starts) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        EXPECT_TRUE(runSession("OpenFailures_start", arguments));
    }
}

// arguments: the deck open first, then the packages a later start hands
// over: "Good", a missing package and a folder that is no package.
KESTOVA_E2E_SESSION(OpenFailures_handedOver)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *first = program.waitForWindow(QStringLiteral("Welcome"));
    ASSERT_TRUE(first);
    // The later start blocks on its socket, as a process of its own would.
    QFuture<KestovaApplication::HandOver> handing = QtConcurrent::run(
        &KestovaApplication::handOver, KestovaApplication::defaultServerName(), arguments.mid(1));
    DeckWindow *handed = program.waitForWindow(QStringLiteral("Good"));
    ASSERT_TRUE(handed);
    auto *alert = waitForVisible<QMessageBox>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(handing.result(), KestovaApplication::HandOver::taken);
    // On the deck handed over, in front, in the words of a first start.
    EXPECT_EQ(alert->parentWidget(), handed);
    KESTOVA_WAIT_TRUE(QApplication::activeWindow() == alert, waitMilliseconds);
    EXPECT_EQ(alert->text(), QStringLiteral("2 documents could not be opened."));
    EXPECT_EQ(alert->informativeText().toStdString(),
              "“Missing.kestova”: No such file or folder\n\n“Photos”: Not a Kestova deck "
              "package (a folder holding deck.json)");
    ASSERT_TRUE(clickButton(alert, QStringLiteral("OK")));
    EXPECT_TRUE(first->isVisible());
    ASSERT_TRUE(program.quit(handed));
}

TEST_F(EndToEndTest, PackagesHandedToTheRunningProgramComeToTheFront)
{
    const QString welcome =
        copyPackage(QStringLiteral(KESTOVA_WELCOME_DECK), QStringLiteral("Welcome"));
    const QString good = kestova::testing::writeDeckPackage(documents(), QStringLiteral("Good"),
                                                            kestova::testing::numberedDeck(1));
    const QString photos = QDir(documents()).filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    const QString missing = QDir(documents()).filePath(QStringLiteral("Missing.kestova"));
    EXPECT_TRUE(runSession("OpenFailures_handedOver", {welcome, good, missing, photos}));
}

// arguments: the deck.
KESTOVA_E2E_SESSION(ServerGone_present)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Talk"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("Presentation"), QStringLiteral("Present")}));
    ASSERT_TRUE(labelReading(window, QStringLiteral("Slide 1")));

    // The live page came before the server went down.
    pressKey(window, Qt::Key_Right);
    auto *pane = waitForVisible<WebPane>([&](WebPane *pane) { return window->isAncestorOf(pane); });
    ASSERT_TRUE(pane);
    KESTOVA_WAIT_TRUE(pane->status().state == WebLoadStatus::State::loaded, waitMilliseconds);
    EXPECT_EQ(pane->view()->title(), QStringLiteral("First page"));

    // The next live page finds no server: its slide says so.
    pressKey(window, Qt::Key_Right);
    ASSERT_TRUE(labelReading(window, QStringLiteral("Slide 3")));
    pressKey(window, Qt::Key_Right);
    ASSERT_TRUE(labelReading(window, QStringLiteral("Slide 4")));
    pressKey(window, Qt::Key_Right);
    ASSERT_TRUE(labelReading(window, QStringLiteral("Couldn’t load page")));
    auto *failed = waitForVisible<WebPane>([&](WebPane *pane) {
        return window->isAncestorOf(pane) && pane->status().state == WebLoadStatus::State::failed;
    });
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->status().message.isEmpty());
    kestova::testing::saveForReview(*window, QStringLiteral("server-gone"), QStringLiteral("e2e"));

    // The talk goes on: back a slide, out of the presentation, and Quit.
    pressKey(window, Qt::Key_Left);
    ASSERT_TRUE(labelReading(window, QStringLiteral("Slide 4")));
    pressKey(window, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    KESTOVA_WAIT_TRUE(window->menuBar()->isVisible(), waitMilliseconds);
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, ServerGoneMidTalkShowsOnItsSlideAndTheTalkGoesOn)
{
    Deck deck = kestova::testing::numberedDeck(5);
    deck.slides[1].layout = SlideLayout::web;
    deck.slides[1].url = server().url(QStringLiteral("/first"));
    deck.slides[4].layout = SlideLayout::web;
    deck.slides[4].url = server().url(QStringLiteral("/second"));
    const QString path =
        kestova::testing::writeDeckPackage(documents(), QStringLiteral("Talk"), deck);
    const QByteArray page = "<html><head><title>%1</title></head><body>%1</body></html>";
    server().setRoute("/first", QByteArray(page).replace("%1", "First page"), "text/html");
    server().setRoute("/second", QByteArray(page).replace("%1", "Second page"), "text/html");
    // The server goes down once the first page is on its way.
    QObject::connect(&server(), &test::LocalHttpServer::requestReceived,
                     [this](const test::LocalHttpServer::Request &request) {
                         if (request.target == "/first")
                             server().stop();
                     });

    ASSERT_TRUE(runSession("ServerGone_present", {path}));
    EXPECT_EQ(server().lastRequestTo("/first").method, "GET");
    EXPECT_TRUE(server().lastRequestTo("/second").method.isEmpty());
}

// arguments: the deck, where to save it instead.
KESTOVA_E2E_SESSION(ReadOnly_save)
{
    RunningProgram program({arguments.at(0)});
    DeckWindow *window = program.waitForWindow(QStringLiteral("Notes"));
    ASSERT_TRUE(window);
    auto *title = waitForVisible<GrowingTextField>([&](GrowingTextField *field) {
        return window->isAncestorOf(field) && field->toPlainText() == QStringLiteral("Slide 1");
    });
    ASSERT_TRUE(title);
    typeInto(title, editedTitle);
    KESTOVA_WAIT_TRUE(window->isWindowModified(), waitMilliseconds);

    // Meanwhile the package is made read-only, as a person does in the file
    // manager.
    setPermissionsOfAll(arguments.at(0), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Save")}));
    QMessageBox *error = waitForAlert(QStringLiteral("“Notes.kestova” could not be saved."));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->informativeText().contains(QStringLiteral("You don’t have permission.")))
        << error->informativeText().toStdString();
    ASSERT_TRUE(clickButton(error, QStringLiteral("OK")));
    // Nothing is lost: the edit stands, still to be saved.
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(title->toPlainText(), editedTitle);

    ASSERT_TRUE(chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Save As…")}));
    ASSERT_TRUE(chooseFile(arguments.at(1)));
    KESTOVA_WAIT_EQ(window->displayName(), QStringLiteral("Elsewhere"), waitMilliseconds);
    KESTOVA_WAIT_TRUE(!window->isWindowModified(), waitMilliseconds);
    ASSERT_TRUE(program.quit(window));
}

TEST_F(EndToEndTest, ReadOnlyPackageRefusesTheSaveAndSaveAsElsewhereKeepsTheWork)
{
    const QString path = kestova::testing::writeDeckPackage(documents(), QStringLiteral("Notes"),
                                                            kestova::testing::numberedDeck(2));
    QFile json(QDir(path).filePath(QStringLiteral("deck.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray before = json.readAll();
    json.close();
    const QString elsewhere = QDir(documents()).filePath(QStringLiteral("Elsewhere.kestova"));

    runSessionsAsOrdinaryUser();
    ASSERT_TRUE(runSession("ReadOnly_save", {path, elsewhere}));

    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(json.readAll(), before);
    json.close();
    const auto saved = readPackage(elsewhere);
    ASSERT_TRUE(std::holds_alternative<OpenedPackage>(saved));
    EXPECT_EQ(std::get<OpenedPackage>(saved).deck.slides.first().title, editedTitle);
    // Left as found, so that the folder can go.
    setPermissionsOfAll(path, QFile::ReadOwner | QFile::WriteOwner);
}
