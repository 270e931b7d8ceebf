// A deck's package is its own wherever it goes: told by who its folder is
// and by its deck file, never by its name. A Save As onto the package under
// the name or in the folder it took while the deck was open (a file
// manager's rename, a sync program's conflicted copy) is a save in place
// there, which keeps every file of the user's; a save that does not find
// the package at its name copies it from where it went in its folder; and
// another deck put at its name is asked about also where the file system
// gives that folder the package's identity (a share's client that names
// folders by their paths).
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "save_fixture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// The files of the user's in the package beside the deck and its images: a
// site that the deck's page is part of, notes, a hidden file and a folder
// of extras.
QList<std::pair<QString, QByteArray>> usersFiles()
{
    return {
        {"page/index.html", "<link rel=stylesheet href=style.css><script src=js/app.js></script>"},
        {"page/style.css", "h1 { color: teal }"},
        {"page/js/app.js", "fetch('../data.json').then(reply => reply.json());"},
        {"page/data.json", "{\"talk\": 1}"},
        {"notes.txt", "what to say on the second slide"},
        {".hidden", "kept by the user's tools"},
        {"extras/plan.txt", "the plan"},
        {"extras/deep/figures.csv", "a,b\n1,2\n"},
    };
}

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The package at `package` is whole: every file of the user's with its
// bytes (by their digests), and a deck file holding the deck titled
// `title`, whose page is named within its package and whose every image
// is there.
void expectWholePackage(const QString &package, const QString &title)
{
    for (const auto &[file, bytes] : usersFiles()) {
        EXPECT_EQ(digestOf(readFile(package + '/' + file)), digestOf(bytes))
            << (package + '/' + file).toStdString();
    }
    const auto deck = readDeck(readFile(package + "/deck.json"));
    ASSERT_TRUE(deck) << package.toStdString();
    EXPECT_EQ(deck->title, title) << package.toStdString();
    ASSERT_EQ(deck->slides.size(), 2);
    EXPECT_EQ(deck->slides[0].url, StoredUrl(QUrl(QStringLiteral("file:page/index.html"))));
    EXPECT_TRUE(deck->slides[1].imageFile);
    expectEveryNamedImagePresent(package);
    EXPECT_EQ(namesStarting(package, ".kestova-"), QStringList());
}

// Puts the deck "Other" of one slide, with notes of its own, at `path`.
void putAnotherDeckAt(const QString &path, const QByteArray &image)
{
    Deck other = newDeck();
    other.title = QStringLiteral("Other");
    other.slides = {imageSlide(image)};
    DeckDocument document(other);
    ASSERT_FALSE(document.saveAs(path));
    writeFile(path + "/notes.txt", "the other deck's");
}

const QString changedMessage = QStringLiteral(
    "The deck could not be saved: the deck file in “Talk.kestova” has been changed by another "
    "program since it was opened, and nothing is saved over it unless you choose to.");

} // namespace

// Packages of the user's, opened with an edit not yet saved.
class OwnFolderTest : public SaveSafetyTest
{
protected:
    // Saves `deck` at `talk` with the files of the user's beside it, and
    // opens it, retitled "Ours".
    std::unique_ptr<DeckDocument> openOurs(const Deck &deck, const QString &talk)
    {
        saveNew(deck, talk);
        writeFiles(talk, usersFiles());
        auto document = open(talk);
        if (document)
            retitle(*document, "Ours");
        return document;
    }
};

// The package is renamed or moved while the deck is open, and the user
// saves the deck as that folder: a save in place there, which keeps every
// file of the user's and names nothing as lacking, from then on the
// document's package. So it is after a save that made the package anew at
// its name (a whole copy where the package only took another name in its
// folder), and from the question that another deck put at its name asks.
TEST_F(OwnFolderTest, ASaveAsOntoThePackageWhereverItWentIsASaveInPlaceThere)
{
    struct Case
    {
        const char *name;
        // Where the package goes, from the case's folder.
        QString movedTo;
        // A save in place comes first.
        bool savedBefore;
        // Another deck is put at the package's name: the save before asks.
        bool anotherAtItsName;
    };
    const QString renamed = QStringLiteral("Talk (conflicted copy).kestova");
    const QString elsewhere = QStringLiteral("elsewhere/Moved.kestova");
    const QList<Case> cases{
        {"renamed", renamed, false, false},
        {"renamed, then saved", renamed, true, false},
        {"moved to another folder", elsewhere, false, false},
        {"moved to another folder, then saved", elsewhere, true, false},
        {"renamed, another deck put at its name, saved", renamed, true, true},
        {"moved, another deck put at its name, saved", elsewhere, true, true},
    };
    const QByteArray green = imageBytes(Qt::green);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = caseFolder(i);
        const QString talk = root + "/Talk.kestova";
        auto document = openOurs(deckShowingItsPage(), talk);
        ASSERT_TRUE(document);

        const QString moved = root + '/' + test.movedTo;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).path()));
        ASSERT_TRUE(QDir().rename(talk, moved));
        if (test.anotherAtItsName)
            putAnotherDeckAt(talk, green);
        const QStringList atItsName = treeText(talk);
        if (test.savedBefore) {
            const Told before = saveAsTheWindowDoes(*document);
            if (test.anotherAtItsName) {
                EXPECT_FALSE(before.saved);
                EXPECT_TRUE(document->anotherFolderFound());
            } else if (test.movedTo == renamed) {
                // Made anew as a whole copy of the package where it went.
                EXPECT_TRUE(before.saved) << before.message.toStdString();
                EXPECT_EQ(before.lacking, QString());
                expectWholePackage(talk, "Ours");
            } else {
                EXPECT_TRUE(before.saved) << before.message.toStdString();
                EXPECT_TRUE(before.lacking.contains("could not be found"))
                    << before.lacking.toStdString();
            }
        }
        const QStringList remade = treeText(talk);

        const Told told = saveAsTheWindowDoes(*document, moved);
        ASSERT_TRUE(told.saved) << told.message.toStdString();
        EXPECT_EQ(told.lacking, QString());
        expectWholePackage(moved, "Ours");
        EXPECT_EQ(document->path(), moved);
        EXPECT_FALSE(document->isModified());
        EXPECT_EQ(treeText(talk), remade);
        if (!test.savedBefore || test.anotherAtItsName) {
            EXPECT_EQ(treeText(talk), atItsName);
        }
        EXPECT_EQ(namesStarting(QFileInfo(moved).path(), ".kestova-"), QStringList());

        // The folder is the document's package now: saved in place, asked
        // nothing.
        retitle(*document, "Ours again");
        const Told again = saveAsTheWindowDoes(*document);
        EXPECT_TRUE(again.saved) << again.message.toStdString();
        expectWholePackage(moved, "Ours again");
    }
}

// A Save As to a new name from a package that is not at its name any more
// carries every file of the package from where it went in its folder, also
// where another deck was put at its name; what is found nowhere (the
// package removed, or moved to another folder) is named as lacking.
TEST_F(OwnFolderTest, ASaveAsOfAPackageNotAtItsNameCarriesItFromWhereItWent)
{
    struct Case
    {
        const char *name;
        // Where the package goes, from the case's folder; nowhere if empty.
        QString movedTo;
        bool anotherAtItsName;
        // The copy is whole; otherwise it lacks the user's files.
        bool whole;
    };
    const QList<Case> cases{
        {"renamed", "Talk (conflicted copy).kestova", false, true},
        {"renamed, another deck put at its name", "Talk (conflicted copy).kestova", true, true},
        {"moved to another folder", "elsewhere/Talk.kestova", false, false},
        {"removed", "", false, false},
    };
    const QByteArray green = imageBytes(Qt::green);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = caseFolder(i);
        const QString talk = root + "/Talk.kestova";
        auto document = openOurs(deckShowingItsPage(), talk);
        ASSERT_TRUE(document);

        const QString moved = root + '/' + test.movedTo;
        if (test.movedTo.isEmpty()) {
            ASSERT_TRUE(QDir(talk).removeRecursively());
        } else {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).path()));
            ASSERT_TRUE(QDir().rename(talk, moved));
        }
        if (test.anotherAtItsName)
            putAnotherDeckAt(talk, green);
        const QStringList atItsName = treeText(talk);
        const QStringList went = test.movedTo.isEmpty() ? QStringList() : treeText(moved);

        const QString copy = root + "/Copy.kestova";
        const Told told = saveAsTheWindowDoes(*document, copy);
        ASSERT_TRUE(told.saved) << told.message.toStdString();
        if (test.whole) {
            EXPECT_EQ(told.lacking, QString());
            expectWholePackage(copy, "Ours");
        } else {
            EXPECT_TRUE(told.lacking.startsWith("The saved package lacks what could not be found"))
                << told.lacking.toStdString();
            EXPECT_TRUE(told.lacking.contains("notes.txt")) << told.lacking.toStdString();
        }
        EXPECT_EQ(treeText(talk), atItsName);
        if (!test.movedTo.isEmpty()) {
            EXPECT_EQ(treeText(moved), went);
        }
        EXPECT_EQ(document->path(), copy);
    }
}

// Where the file system tells a folder by its path (a share's client that
// gives each path a number and a handle of its own, and file times in
// whole seconds), another deck put at the package's name on the share's
// server, or its deck file rewritten there, takes the package's identity:
// its deck file tells it, by its identity or by its bytes. The save writes
// nothing there and asks, naming the deck that saving over it replaces;
// saved over on the user's word, that folder keeps every file of its own.
// An unchanged package is saved without a question.
TEST_F(OwnFolderTest, ADeckPutAtThePackagesNameIsAskedAboutWhereItsFolderIsToldByItsPath)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &talk, const QString &root)> change;
        // What the folder found at the name holds; nothing for a package
        // saved without a question.
        std::optional<DeckSummary> found;
    };
    const QByteArray green = imageBytes(Qt::green);
    const QList<Case> cases{
        {"another deck put at its name",
         [&green](const QString &talk, const QString &root) {
             // `mv Talk.kestova Away.kestova; mv Other.kestova Talk.kestova`
             putAnotherDeckAt(root + "/Other.kestova", green);
             ASSERT_TRUE(QDir().rename(talk, root + "/Away.kestova"));
             ASSERT_TRUE(QDir().rename(root + "/Other.kestova", talk));
         },
         DeckSummary{"Other", 1}},
        {"its deck file rewritten in the same second",
         [](const QString &talk, const QString &) {
             const QString deckFile = talk + "/deck.json";
             struct stat before
             {
             };
             ASSERT_EQ(::stat(QFile::encodeName(deckFile).constData(), &before), 0);
             QByteArray bytes = readFile(deckFile);
             const qsizetype title = bytes.indexOf("\"Then\"");
             ASSERT_GE(title, 0);
             bytes.replace(title, 6, "\"Thus\"");
             QFile file(deckFile);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_EQ(file.write(bytes), bytes.size());
             file.close();
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(deckFile).constData(), times, 0), 0);
         },
         DeckSummary{"Thus", 2}},
        {"nothing changed", [](const QString &, const QString &) {}, std::nullopt},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        injectFoldersToldByPath(true);
        const auto seeing = qScopeGuard([] { injectFoldersToldByPath(false); });
        const QString root = caseFolder(i);
        Deck deck = deckShowingItsPage();
        deck.title = QStringLiteral("Then");
        const QString talk = root + "/Talk.kestova";
        auto document = openOurs(deck, talk);
        ASSERT_TRUE(document);

        test.change(talk, root);
        const QStringList found = treeText(talk);
        const Told told = saveAsTheWindowDoes(*document);
        if (!test.found) {
            EXPECT_TRUE(told.saved) << told.message.toStdString();
            expectWholePackage(talk, "Ours");
            continue;
        }
        EXPECT_FALSE(told.saved);
        EXPECT_EQ(told.message, changedMessage);
        EXPECT_EQ(treeText(talk), found);
        ASSERT_TRUE(document->anotherFolderFound());
        EXPECT_FALSE(document->anotherFolderFound()->another);
        EXPECT_EQ(document->anotherFolderFound()->deck, test.found);
        EXPECT_TRUE(document->isModified());

        const Told over = saveOverWhatWasFound(*document);
        ASSERT_TRUE(over.saved) << over.message.toStdString();
        EXPECT_EQ(open(talk)->deck().title, QStringLiteral("Ours"));
        expectEveryNamedImagePresent(talk);
        if (test.found->title == QStringLiteral("Other")) {
            // The other deck's own files stay, the image its deck file named
            // among them; the package went away whole.
            EXPECT_EQ(readFile(talk + "/notes.txt"), QByteArray("the other deck's"));
            EXPECT_TRUE(QFileInfo::exists(talk + "/media/" + mediaFileName(green)));
            expectWholePackage(root + "/Away.kestova", "Then");
        } else {
            expectWholePackage(talk, "Ours");
        }
    }
}
