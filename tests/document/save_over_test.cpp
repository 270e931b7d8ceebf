// A deck whose package was replaced while it was open (a sync program put a
// copy of it at its name, another deck was saved there) is saved there on
// the user's word, into the folder found as into its own: the deck, its
// images and previews written anew, every other file kept. Without that
// word nothing is written there, also where the file system tells no
// birth times and gives the new folder the old one's number.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "save_fixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// The files of a site that the deck's page is part of.
QList<std::pair<QString, QByteArray>> siteFiles()
{
    return {
        {"page/index.html", "<link rel=stylesheet href=style.css><script src=js/app.js></script>"},
        {"page/style.css", "h1 { color: teal }"},
        {"page/js/app.js", "import { loading } from './util.js';"},
        {"page/js/util.js", "export const loading = 'loading…';"},
        {"page/data.json", "{\"talk\": 1}"},
        {"page/img/logo.png", imageBytes(Qt::yellow)},
    };
}

// Puts a copy of the package at its own name, as a sync or backup program
// does: `cp -a Talk.kestova x && rm -rf Talk.kestova && mv x Talk.kestova`.
void replaceByACopyOfItself(const QString &package)
{
    const QString copy = package + ".copy";
    ASSERT_EQ(QProcess::execute("cp", {"-a", package, copy}), 0);
    ASSERT_TRUE(QDir(package).removeRecursively());
    ASSERT_TRUE(QDir().rename(copy, package));
}

quint64 inodeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

const QString replacedMessage = QStringLiteral(
    "The deck could not be saved: “Talk.kestova” has been replaced by another folder "
    "since it was opened, and nothing is saved in it unless you choose to save "
    "over it.");

} // namespace

// The package is replaced by a copy of itself, or by another deck, while
// it is open. A save in place, or a Save As onto its name, saves nothing
// and tells why; saved over on the user's word, the folder found holds the
// edit, and keeps every other file with its bytes: the page's site, the
// notes, and the images that the deck file found there names. The folder
// is the document's own from then on: the next save asks nothing.
TEST_F(SaveSafetyTest, APackageReplacedWhileOpenIsSavedOverOnTheUsersWord)
{
    const QByteArray green = imageBytes(Qt::green);
    struct Case
    {
        const char *name;
        // Asks for the save that finds the folder at the name.
        bool saveAsOntoItsName;
        // Another deck is put at the name, not a copy of this one.
        bool anotherDeck;
    };
    const QList<Case> cases{
        {"a copy of itself, saved", false, false},
        {"a copy of itself, a Save As onto its name", true, false},
        {"another deck, saved", false, true},
        {"another deck, a Save As onto its name", true, true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = caseFolder(i);
        const QString talk = saveNew(deckShowingItsPage(), root + "/Talk.kestova");
        writeFiles(talk, siteFiles());
        writeFile(talk + "/notes.txt", "ours");
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Ours");

        if (test.anotherDeck) {
            Deck otherDeck = newDeck();
            otherDeck.title = QStringLiteral("Other");
            otherDeck.slides = {imageSlide(green)};
            const QString other = saveNew(otherDeck, root + "/Other.kestova");
            writeFile(other + "/notes.txt", "the other deck's");
            ASSERT_TRUE(QDir(talk).removeRecursively());
            ASSERT_TRUE(QDir().rename(other, talk));
        } else {
            replaceByACopyOfItself(talk);
        }
        const QStringList found = treeText(talk);

        const Told refused = saveAsTheWindowDoes(*document, test.saveAsOntoItsName ? talk : "");
        EXPECT_FALSE(refused.saved);
        EXPECT_EQ(refused.message, replacedMessage);
        EXPECT_EQ(treeText(talk), found);
        EXPECT_TRUE(document->isModified());
        ASSERT_TRUE(document->anotherFolderFound());
        EXPECT_TRUE(document->anotherFolderFound()->another);

        const Told told = saveOverWhatWasFound(*document);
        ASSERT_TRUE(told.saved) << told.message.toStdString();
        EXPECT_EQ(told.lacking, QString());
        EXPECT_FALSE(document->isModified());
        EXPECT_EQ(open(talk)->deck().title, QStringLiteral("Ours"));
        expectEveryNamedImagePresent(talk);
        EXPECT_TRUE(QFileInfo::exists(talk + "/media/" + mediaFileName(m_red)));
        EXPECT_TRUE(QFileInfo::exists(talk + "/QuickLook/Preview.pdf"));
        if (test.anotherDeck) {
            // Its deck file named the image, and its notes are its own.
            EXPECT_TRUE(QFileInfo::exists(talk + "/media/" + mediaFileName(green)));
            EXPECT_EQ(readFile(talk + "/notes.txt"), QByteArray("the other deck's"));
            // The page whose bytes the document holds comes along.
            EXPECT_EQ(readFile(talk + "/page/index.html"), siteFiles().first().second);
        } else {
            EXPECT_EQ(readFile(talk + "/notes.txt"), QByteArray("ours"));
            for (const auto &[file, bytes] : siteFiles())
                EXPECT_EQ(readFile(talk + '/' + file), bytes) << file.toStdString();
        }
        EXPECT_EQ(namesStarting(root, ".kestova-"), QStringList());
        EXPECT_EQ(namesStarting(talk, ".kestova-"), QStringList());

        retitle(*document, "Ours again");
        const Told again = saveAsTheWindowDoes(*document);
        EXPECT_TRUE(again.saved) << again.message.toStdString();
        EXPECT_FALSE(document->anotherFolderFound());
        EXPECT_EQ(open(talk)->deck().title, QStringLiteral("Ours again"));
    }
}

// The user's word to save over the folder found holds for that folder
// only: one put at the name after it was found is left as it is, and told
// of again.
TEST_F(SaveSafetyTest, TheWordToSaveOverHoldsOnlyForTheFolderFound)
{
    const QString talk = saveNew(deckShowingItsPage(), path("Talk.kestova"));
    auto document = open(talk);
    ASSERT_TRUE(document);
    retitle(*document, "Ours");
    replaceByACopyOfItself(talk);
    ASSERT_FALSE(saveAsTheWindowDoes(*document).saved);
    const std::optional<FoundFolder> first = document->anotherFolderFound();
    ASSERT_TRUE(first);

    replaceByACopyOfItself(talk);
    const QStringList later = treeText(talk);
    const Told told = toldOfSave(*document, [&] { document->saveOverAsync(*first); });
    EXPECT_FALSE(told.saved);
    EXPECT_EQ(told.message, replacedMessage);
    EXPECT_EQ(treeText(talk), later);
    ASSERT_TRUE(document->anotherFolderFound());
    EXPECT_NE(*document->anotherFolderFound(), *first);

    EXPECT_TRUE(saveOverWhatWasFound(*document).saved);
    EXPECT_EQ(open(talk)->deck().title, QStringLiteral("Ours"));
}

// On a file system that tells no birth times (ext4 with 128-byte inodes),
// another deck put at the package's name right after it was removed gets
// the removed folder's number. The save tells it apart all the same: by
// the handle the file system gives, or, where none tells more than the
// number, by its deck file, which is not the one the document knew; it
// saves nothing there. A deck opened there is its own: its saves ask
// nothing.
TEST_F(SaveSafetyTest, AnotherDeckAtTheNameIsToldApartWhereNoBirthTimeIsTold)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a file system needs root";
    LoopDisk disk(path("disk"));
    if (!disk.isMounted())
        GTEST_SKIP() << "no ext4 file system could be made and mounted here";
    const QByteArray green = imageBytes(Qt::green);
    struct Case
    {
        const char *name;
        // Folders are told apart by device and number alone.
        bool blind;
        QString message;
        bool another;
    };
    const QList<Case> cases{
        {"the handle", false, replacedMessage, true},
        {"the deck file", true,
         QStringLiteral("The deck could not be saved: the deck file in “Talk.kestova” has been "
                        "changed by another program since it was opened, and nothing is saved "
                        "over it unless you choose to."),
         false},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        injectBlindFolders(test.blind);
        const auto seeing = qScopeGuard([] { injectBlindFolders(false); });
        const QString root = path("disk/" + QString::number(i));
        ASSERT_TRUE(QDir().mkpath(root));
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        writeFile(talk + "/notes.txt", "ours");
        Deck otherDeck = newDeck();
        otherDeck.title = QStringLiteral("Other");
        otherDeck.slides = {imageSlide(green)};
        const QString other = saveNew(otherDeck, root + "/Other.kestova");
        writeFile(other + "/notes.txt", "the other deck's");
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Ours");

        // `rm -rf Talk.kestova && cp -r Other.kestova Talk.kestova`
        const quint64 number = inodeOf(talk);
        ASSERT_TRUE(QDir(talk).removeRecursively());
        ASSERT_EQ(QProcess::execute("cp", {"-r", other, talk}), 0);
        ASSERT_EQ(inodeOf(talk), number) << "the new folder did not get the old one's number";
        const QStringList found = treeText(talk);

        const Told told = saveAsTheWindowDoes(*document);
        EXPECT_FALSE(told.saved);
        EXPECT_EQ(told.message, test.message);
        EXPECT_EQ(treeText(talk), found);
        ASSERT_TRUE(document->anotherFolderFound());
        EXPECT_EQ(document->anotherFolderFound()->another, test.another);

        auto theirs = open(talk);
        ASSERT_TRUE(theirs);
        for (const char *title : {"Theirs", "Theirs again"}) {
            retitle(*theirs, title);
            const Told saved = saveAsTheWindowDoes(*theirs);
            EXPECT_TRUE(saved.saved) << saved.message.toStdString();
            EXPECT_EQ(open(talk)->deck().title, QString::fromUtf8(title));
        }
        EXPECT_EQ(readFile(talk + "/notes.txt"), QByteArray("the other deck's"));
    }
}
