// What the deck window does when the user saves: where it asks, which keys
// save, and how it tells of a save that failed or a copy that lacks a file.
#include "app/deck_window.h"
#include "app/package_file_dialog.h"
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "document/package_entry.h"

#include "deck_window_fixture.h"
#include "support/private_desktop.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::testing;

namespace {

// Sorts a copy, so lists such as button labels can be compared without caring about their order.
QStringList sorted(QStringList texts)
{
    texts.sort();
    return texts;
}

// Every file and folder below `path`, with each file's bytes, so that a test
// can tell that nothing changed.
QStringList treeOf(const QString &path)
{
    QStringList lines;
    // QDir::Hidden is needed so that dot-named entries, such as a save's work folder, appear in
    // the listing.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString item = it.next();
        QFile file(item);
        // An entry QFile cannot open for reading is listed by its path with no bytes.
        lines.append(item + ' ' +
                     (file.open(QIODevice::ReadOnly) ? file.readAll().toHex() : QByteArray()));
    }
    // The iterator's order is not fixed, so the lines are sorted before two listings are compared.
    lines.sort();
    return lines;
}

TEST_F(DeckWindowTest, SavingAnUntitledDeckAsksWhereInAPackageDialog)
{
    m_window = new DeckWindow(std::make_unique<DeckDocument>(numberedDeck(2)));
    m_window->show();
    // The optional tells a callback that was never called apart from one that reported false.
    std::optional<bool> saved;
    m_window->save([&saved](bool done) { saved = done; });
    PackageFileDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = m_window->findChild<PackageFileDialog *>();
            return dialog && dialog->isVisible();
        },
        test::expectedWaitMs));
    // The dialog is window-modal, so it blocks only this deck window, and it opens for a Save As
    // even though the plain save command was used.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->purpose(), PackageFileDialog::Purpose::saveAs);
    dialog->setDirectory(m_folder.path());
    dialog->selectFile(QStringLiteral("Fresh"));
    dialog->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
    EXPECT_TRUE(*saved);
    // The dialog appends the .kestova suffix to the name "Fresh" typed by the user.
    m_path = QDir(m_folder.path()).filePath(QStringLiteral("Fresh.kestova"));
    EXPECT_EQ(m_window->document()->path(), m_path);
    // "[*]" is Qt's placeholder for the modified mark, and the title takes the package's name
    // without its suffix.
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Fresh[*]"));
    EXPECT_EQ(savedDeck().slides.size(), 2);
}

// Qt's generic key scheme, the one of desktops other than GNOME (openbox,
// Xfce, i3 and the like), has no key for Save As; the window gives it the
// one users know.
TEST_F(DeckWindowTest, SaveAsTakesCtrlShiftSWhereThePlatformGivesNoKey)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(test::DesktopSpec{.windowManager = false});
    // If the platform did give Save As a key, the fallback binding would never be tested, so the
    // test stops here.
    ASSERT_TRUE(QKeySequence::keyBindings(QKeySequence::SaveAs).isEmpty());
    DeckWindow *window = openTalk();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, test::expectedWaitMs));
    EXPECT_EQ(fileMenuItem(window, QStringLiteral("Save As…"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    // The key goes to the focused widget, or to the window itself when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_S,
                    Qt::ControlModifier | Qt::ShiftModifier);
    PackageFileDialog *dialog = nullptr;
    KESTOVA_WAIT_TRUE((dialog = window->findChild<PackageFileDialog *>()) && dialog->isVisible(),
                      test::expectedWaitMs);
    EXPECT_EQ(dialog->purpose(), PackageFileDialog::Purpose::saveAs);
    dialog->reject();
}

TEST_F(DeckWindowTest, AnEditDuringASaveLeavesTheDeckModified)
{
    DeckWindow *window = openTalk();
    editTitle(QStringLiteral("Saved"));
    std::optional<bool> saved;
    window->save([&saved](bool done) { saved = done; });
    // This second edit is made after save() has been called but before its callback has run.
    editTitle(QStringLiteral("Typed during the save"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
    EXPECT_TRUE(*saved);
    EXPECT_TRUE(window->isWindowModified());
    // The file holds the title from the time save() was called, and the later edit keeps the
    // window marked as modified.
    EXPECT_EQ(savedDeck().slides.first().title, QStringLiteral("Saved"));

    // Closing now asks about the later edit.
    window->close();
    QMessageBox *ask = waitForAlert(window);
    ASSERT_TRUE(ask);
    // Cancel keeps the window open, so TearDown can delete it.
    clickButton(ask, QStringLiteral("Cancel"));
}

TEST_F(DeckWindowTest, AFailedSaveIsShownWithItsReason)
{
    DeckWindow *window = openTalk();
    editTitle(QStringLiteral("Changed"));
    // A file where the package's folder should be makes the save fail.
    const QString blocked = QDir(m_folder.path()).filePath(QStringLiteral("Blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    std::optional<bool> saved;
    // The target path runs through a plain file, so the package folder cannot be created there.
    window->saveAsTo(QDir(blocked).filePath(QStringLiteral("Inside.kestova")),
                     [&saved](bool done) { saved = done; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, test::expectedWaitMs));
    EXPECT_FALSE(*saved);
    QMessageBox *error = waitForAlert(window);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("The document “Inside.kestova” could not be saved."));
    EXPECT_FALSE(error->informativeText().isEmpty());
    EXPECT_TRUE(window->isWindowModified());
    // A Save As that fails keeps the document on its old path, and the edit stays unsaved.
    EXPECT_EQ(window->document()->path(), m_path);
}

// What a save could not write is told in the deck's words: the slide whose
// image it was, the preview pictures, never a file of the package.
TEST_F(DeckWindowTest, SaveProblemsAreToldInTheDecksWords)
{
    // The bytes need not be a picture for the save to store them.
    const QByteArray image("image bytes");
    // failingPath is a substring of the path that the injected fault matches, and saved is what
    // the callback should report.
    struct Case
    {
        const char *name;
        DiskStep step;
        QString failingPath;
        bool saved;
        QString text;
        QString informativeText; // a pattern
    };
    // Failing to write an image fails the whole save. Failing to write the preview, or to remove
    // the replaced deck file, still counts as saved, with a notice.
    const QList<Case> cases{
        {"an image", DiskStep::write, QStringLiteral(".jpg"), false,
         QStringLiteral("The document “Talk.kestova” could not be saved."),
         QStringLiteral("The image of slide 2 could not be saved\\. The disk is full\\.")},
        {"the preview", DiskStep::write, QStringLiteral("/Preview.pdf"), true,
         QStringLiteral("The document “Talk.kestova” was saved without its preview pictures."),
         QStringLiteral("The preview pictures could not be saved\\. The disk is full\\.")},
        // Its work folder, which holds the deck file it replaced.
        {"what the save replaced", DiskStep::remove, QStringLiteral("/.kestova-saving-deck.json-"),
         true,
         QStringLiteral("The document “Talk.kestova” was saved, but not all that it replaced "
                        "could be removed."),
         QStringLiteral("What the save replaced could not be removed: it is in “.*/Talk\\.kestova/"
                        "\\.kestova-saving-deck\\.json-[0-9a-z]{26}”\\. The disk is full\\.")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        DeckWindow *window = openTalk();
        DeckDocument *document = window->document();
        document->editSlide(
            document->deck().slides[1].id,
            [&image](Slide &slide) {
                slide.layout = SlideLayout::image;
                slide.imageData = image;
            },
            QStringLiteral("Image"));
        // The fault hook returns ENOSPC for the matching step and path, and 0 for every other disk
        // operation.
        injectDiskFault([&test](DiskStep step, const QString &path) {
            return step == test.step && path.contains(test.failingPath) ? ENOSPC : 0;
        });
        std::optional<bool> saved;
        window->save([&saved](bool done) { saved = done; });
        KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
        // The hook is cleared before the checks, so a failed expectation cannot leave faults in
        // place for the next case.
        injectDiskFault({});
        EXPECT_EQ(*saved, test.saved);
        QMessageBox *alert = waitForAlert(window);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), test.text);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(test.informativeText))
                        .match(alert->informativeText())
                        .hasMatch())
            << alert->informativeText().toStdString();
        // The window stays modified only when the save as a whole failed.
        EXPECT_EQ(window->isWindowModified(), !test.saved);
        alert->accept();
        // openTalk makes a new window for each case, so each window is deleted here, and the
        // QPointer makes TearDown's delete a no-op afterwards.
        delete m_window;
    }
}

// A Save As whose copy lacks a file the deck names (its page was missing
// from the package) saves, and the window says what the copy lacks.
TEST_F(DeckWindowTest, ASaveAsTellsWhatItsCopyLacks)
{
    Deck deck = numberedDeck(3);
    deck.slides[1].layout = SlideLayout::web;
    // The package is written without a page folder, so the file named by this web slide does not
    // exist on disk.
    deck.slides[1].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
    m_path = writeDeckPackage(m_folder.path(), QStringLiteral("Talk"), deck);
    auto document = DeckDocument::open(m_path);
    ASSERT_TRUE(document);
    m_window = new DeckWindow(std::move(document));
    m_window->show();
    editTitle(QStringLiteral("Changed"));

    const QString copy = QDir(m_folder.path()).filePath(QStringLiteral("Copy.kestova"));
    std::optional<bool> saved;
    m_window->saveAsTo(copy, [&saved](bool done) { saved = done; });
    KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
    EXPECT_TRUE(*saved);
    QMessageBox *alert = waitForAlert(m_window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("The document “Copy.kestova” was saved without some of "
                                            "the files of its package."));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("page/index.html")))
        << alert->informativeText().toStdString();
    // The copy lacking a file still counts as a full save, so the window is no longer modified.
    EXPECT_FALSE(m_window->isWindowModified());
    alert->accept();
}

// The package open in the window is replaced by a copy of itself, as a
// sync or backup program does (`cp -a Talk.kestova x && rm -rf
// Talk.kestova && mv x Talk.kestova`). A save, by the Save command, by a
// Save As onto its name or on closing, asks what to do, as editors do of a
// file changed on disk, naming the deck that saving over replaces: Save
// Over It saves the edit into the folder found, every page file kept with
// its bytes; Save As… saves elsewhere, naming what the copy lacks and why,
// also on closing, where the window goes only once the user has read it;
// Cancel saves nothing. Those who asked for the save learn how it ended
// once the user answered.
TEST_F(DeckWindowTest, ASaveFindingThePackageReplacedAsksWhatToDo)
{
    // These files sit under the package's page folder, so a later check can see whether saving
    // kept every one of them byte for byte.
    const QList<std::pair<QString, QByteArray>> site{
        {"page/index.html", "<link rel=stylesheet href=style.css><script src=js/app.js></script>"},
        {"page/style.css", "h1 { color: teal }"},
        {"page/js/app.js", "import { loading } from './util.js';"},
        {"page/js/util.js", "export const loading = 'loading…';"},
        {"page/data.json", "{\"talk\": 1}"},
        {"page/img/logo.png", QByteArray("\x89PNG\r\n\x1a\n not quite a picture")},
    };
    enum class Route { save, saveAsOntoItsName, closing };
    struct Case
    {
        const char *name;
        Route route;
        QString answer;
    };
    const QList<Case> cases{
        {"saved over", Route::save, QStringLiteral("Save Over It")},
        {"saved elsewhere", Route::save, QStringLiteral("Save As…")},
        {"not saved", Route::save, QStringLiteral("Cancel")},
        {"a Save As onto its name, saved over", Route::saveAsOntoItsName,
         QStringLiteral("Save Over It")},
        {"on closing, saved over", Route::closing, QStringLiteral("Save Over It")},
        {"on closing, saved elsewhere", Route::closing, QStringLiteral("Save As…")},
    };
    // Each case gets its own numbered folder, so the packages of different cases never collide.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString folder = QDir(m_folder.path()).filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        Deck deck = numberedDeck(3);
        deck.slides[1].layout = SlideLayout::web;
        deck.slides[1].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
        m_path = writeDeckPackage(folder, QStringLiteral("Talk"), deck);
        for (const auto &[file, bytes] : site) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(m_path + '/' + file).path()));
            QFile written(m_path + '/' + file);
            ASSERT_TRUE(written.open(QIODevice::WriteOnly));
            written.write(bytes);
        }
        auto document = DeckDocument::open(m_path);
        ASSERT_TRUE(document);
        m_window = new DeckWindow(std::move(document));
        m_window->show();
        editTitle(QStringLiteral("Changed"));

        // The package is copied, removed and renamed back. Its contents stay the same, but a
        // different folder now stands at its path.
        ASSERT_EQ(QProcess::execute("cp", {"-a", m_path, m_path + ".copy"}), 0);
        ASSERT_TRUE(QDir(m_path).removeRecursively());
        ASSERT_TRUE(QDir().rename(m_path + ".copy", m_path));

        std::optional<bool> saved;
        const auto answered = [&saved](bool done) { saved = done; };
        switch (test.route) {
        case Route::save:
            m_window->save(answered);
            break;
        case Route::saveAsOntoItsName:
            m_window->saveAsTo(m_path, answered);
            break;
        case Route::closing: {
            // On closing, the window first asks about the unsaved edit, and choosing Save leads on
            // to the replaced-package question.
            m_window->closeAsking(answered);
            QMessageBox *ask = waitForAlert(m_window);
            ASSERT_TRUE(ask);
            clickButton(ask, QStringLiteral("Save"));
            break;
        }
        }
        QMessageBox *question = nullptr;
        KESTOVA_WAIT_TRUE((question = waitForAlert(m_window)) &&
                              question->text().contains(QStringLiteral("another folder")),
                          test::expectedWaitMs);
        // None of the three routes may report its result before the user has answered.
        EXPECT_FALSE(saved.has_value());
        EXPECT_EQ(question->text(), QStringLiteral("“Talk.kestova” has been replaced by another "
                                                   "folder since the document was opened."));
        // The copy holds the deck as first written (untitled, 3 slides), not the edited title.
        EXPECT_EQ(question->informativeText(),
                  QStringLiteral("The folder now at “Talk.kestova” holds an untitled deck of 3 "
                                 "slides. Saving over it replaces that deck file: its slides give "
                                 "way to the 3 slides of this deck, whose images and previews are "
                                 "written there too; every other file there stays. To leave that "
                                 "folder as it is, choose Save As… and another name."));
        QStringList buttons;
        for (QAbstractButton *button : question->buttons())
            buttons.append(button->text());
        EXPECT_EQ(sorted(buttons), sorted({"Save Over It", "Save As…", "Cancel"}));
        // Cancel is the default button, so pressing Enter saves nothing.
        EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(question->windowModality(), Qt::WindowModal);
        // The folder is recorded before the answer, so the cases that write nothing can be checked
        // against it.
        const QStringList found = treeOf(m_path);
        clickButton(question, test.answer);

        if (test.answer == QStringLiteral("Save As…")) {
            PackageFileDialog *dialog = nullptr;
            KESTOVA_WAIT_TRUE((dialog = m_window->findChild<PackageFileDialog *>()) &&
                                  dialog->isVisible(),
                              test::expectedWaitMs);
            dialog->setDirectory(folder);
            dialog->selectFile(QStringLiteral("Kept"));
            dialog->accept();
            QMessageBox *notice = nullptr;
            KESTOVA_WAIT_TRUE((notice = waitForAlert(m_window)) &&
                                  notice->text().contains(QStringLiteral("was saved without")),
                              test::expectedWaitMs);
            ASSERT_TRUE(notice);
            EXPECT_EQ(notice->text(), QStringLiteral("The document “Kept.kestova” was saved "
                                                     "without some of the files of its package."));
            // The list names five of the six site files, sorted and joined with the locale's list
            // separator. "page/index.html" is not among them.
            EXPECT_EQ(notice->informativeText(),
                      "The saved package lacks what was in “Talk.kestova” before another folder "
                      "was put at its name (nothing is copied from another folder): " +
                          QLocale().createSeparatedList({"“page/data.json”", "“page/img/logo.png”",
                                                         "“page/js/app.js”", "“page/js/util.js”",
                                                         "“page/style.css”"}) +
                          '.')
                << notice->informativeText().toStdString();
            EXPECT_EQ(m_window->document()->path(), QDir(folder).filePath("Kept.kestova"));
            EXPECT_FALSE(m_window->isWindowModified());
            // Closing waits for the user to read it.
            if (test.route == Route::closing) {
                // When closing, the callback waits until the notice is dismissed, and the window
                // stays visible until then.
                EXPECT_FALSE(saved.has_value());
                EXPECT_TRUE(m_window->isVisible());
            }
            notice->accept();
        }
        KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
        // Both Save Over It and Save As… report true, and only Cancel reports false.
        EXPECT_EQ(*saved, test.answer != QStringLiteral("Cancel"));
        if (test.answer == QStringLiteral("Save Over It")) {
            EXPECT_EQ(savedDeck().slides.first().title, QStringLiteral("Changed"));
            for (const auto &[file, bytes] : site) {
                QFile kept(m_path + '/' + file);
                // Saving over replaces the deck file but leaves every page file with its original
                // bytes.
                EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes)
                    << file.toStdString();
            }
        } else {
            // After Save As… or Cancel, the folder at the old name is exactly as it was found.
            EXPECT_EQ(treeOf(m_path), found);
        }
        // A closing window may already have been destroyed, so the check accepts either a null
        // pointer or a hidden window.
        if (test.route == Route::closing)
            EXPECT_TRUE(m_window.isNull() || !m_window->isVisible());
        else
            EXPECT_EQ(m_window->isWindowModified(), test.answer == QStringLiteral("Cancel"));
        delete m_window;
    }
}

// The question before a save over what stands at the package's name tells
// what saving over it replaces: the deck there, by its title and number of
// slides, where its deck file can be read, also where another program
// changed the package's own deck file (a new slide and subtitle from the
// user's other machine). Cancel leaves that deck file as it is.
TEST_F(DeckWindowTest, TheQuestionBeforeSavingOverNamesTheDeckItReplaces)
{
    // Every case's informative text ends with this tail, after a sentence naming what now stands
    // at the package's path.
    const QString tail =
        QStringLiteral(" Saving over it replaces that deck file: its slides give way to the 3 "
                       "slides of this deck, whose images and previews are written there too; "
                       "every other file there stays. To leave that folder as it is, choose Save "
                       "As… and another name.");
    const QString replaced = QStringLiteral(
        "“Talk.kestova” has been replaced by another folder since the document was opened.");
    const QString changed = QStringLiteral("The deck file in “Talk.kestova” has been changed by "
                                           "another program since the document was opened.");
    // Puts the deck `deck` at the package's name, in place of the package.
    const auto putAtItsName = [](const Deck &deck) {
        // Moves the package aside, writes the given deck as "Put" in the same parent folder, and
        // renames "Put" to the package's path.
        return [deck](const QString &package) {
            ASSERT_TRUE(QDir().rename(package, package + "-moved"));
            const QString put =
                writeDeckPackage(QFileInfo(package).path(), QStringLiteral("Put"), deck);
            ASSERT_TRUE(QDir().rename(put, package));
        };
    };
    Deck another = numberedDeck(1);
    another.title = QStringLiteral("Another deck");
    struct Case
    {
        const char *name;
        std::function<void(const QString &package)> change;
        QString text;
        QString informative;
    };
    const QList<Case> cases{
        {"another deck put at its name", putAtItsName(another), replaced,
         "The folder now at “Talk.kestova” holds the deck “Another deck” of 1 slide." + tail},
        {"an untitled deck put at its name", putAtItsName(numberedDeck(2)), replaced,
         "The folder now at “Talk.kestova” holds an untitled deck of 2 slides." + tail},
        {"its deck file damaged",
         [](const QString &package) {
             // The damaged text goes into a new file first, and the old deck.json is removed
             // before the rename puts the new file in its place.
             QFile deckFile(package + "/deck.json.new");
             ASSERT_TRUE(deckFile.open(QIODevice::WriteOnly));
             deckFile.write("{\"slides\": [");
             deckFile.close();
             ASSERT_TRUE(QFile::remove(package + "/deck.json"));
             ASSERT_TRUE(QFile::rename(package + "/deck.json.new", package + "/deck.json"));
         },
         changed,
         "The folder may hold another deck now. The folder now at “Talk.kestova” holds a deck "
         "file that cannot be read." +
             tail},
        {"its deck changed by another program",
         [](const QString &package) {
             auto theirs = DeckDocument::open(package);
             ASSERT_TRUE(theirs);
             Deck deck = theirs->deck();
             deck.title = QStringLiteral("Roadmap");
             deck.slides[0].subtitle = QStringLiteral("From the other machine");
             // One slide is appended to the 3 already there, so the question speaks of "Roadmap"
             // with 4 slides.
             deck.slides.append(newSlide());
             theirs->setDeck(deck);
             ASSERT_FALSE(theirs->save());
         },
         changed,
         "The folder may hold another deck now. The folder now at “Talk.kestova” holds the deck "
         "“Roadmap” of 4 slides." +
             tail},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString folder = QDir(m_folder.path()).filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        m_path = writeDeckPackage(folder, QStringLiteral("Talk"), numberedDeck(3));
        auto document = DeckDocument::open(m_path);
        ASSERT_TRUE(document);
        m_window = new DeckWindow(std::move(document));
        m_window->show();
        editTitle(QStringLiteral("Changed"));
        test.change(m_path);
        // The snapshot is taken after the outside change, so Cancel must leave exactly that state
        // behind.
        const QStringList there = treeOf(m_path);

        std::optional<bool> saved;
        m_window->save([&saved](bool done) { saved = done; });
        QMessageBox *question = nullptr;
        KESTOVA_WAIT_TRUE((question = waitForAlert(m_window)) && question->text() == test.text,
                          test::expectedWaitMs);
        EXPECT_EQ(question->informativeText(), test.informative);
        clickButton(question, QStringLiteral("Cancel"));
        KESTOVA_WAIT_TRUE(saved.has_value(), test::expectedWaitMs);
        EXPECT_FALSE(*saved);
        // Cancel writes nothing into the folder and keeps the edit unsaved.
        EXPECT_EQ(treeOf(m_path), there);
        EXPECT_TRUE(m_window->isWindowModified());
        delete m_window;
    }
}

} // namespace
