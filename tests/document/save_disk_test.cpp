// Saves onto disks that keep less than a Linux one does (FAT and exFAT
// sticks, often mounted through FUSE): a copy makes its files as `cp` does,
// a disk that loses what a renamed folder holds is told of in words about
// the disk, and names that the disk cannot keep are named before anything
// is written. Nothing is left half made.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "file_access_fixtures.h"
#include "save_fixture.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Makes a disk that loses what a folder holds once a rename puts it at a
// path that `losing` picks, for as long as it lives.
class LosingDisk
{
public:
    explicit LosingDisk(std::function<bool(const QString &path)> losing)
    {
        injectRenameLoss(std::move(losing));
    }
    ~LosingDisk() { injectRenameLoss({}); }
    LosingDisk(const LosingDisk &) = delete;
    LosingDisk &operator=(const LosingDisk &) = delete;
};

// Makes a disk that makes no file of a name holding a character that
// `refused` picks (EINVAL), and, where `foldsCase`, none beside one whose
// name differs only by letter case (EEXIST, as FAT and exFAT find that
// one), for as long as it lives. The paths of the files that a save writes
// go to `written`.
class NamingDisk
{
public:
    NamingDisk(bool foldsCase, std::function<bool(QChar)> refused, QStringList &written)
    {
        injectDiskFault([=, &written](DiskStep step, const QString &path) {
            const QFileInfo file(path);
            const QString name = file.fileName();
            if (step != DiskStep::write)
                return 0;
            written.append(path);
            if (refused && std::any_of(name.cbegin(), name.cend(), refused))
                return EINVAL;
            const QStringList there = entries(file.path());
            const bool taken = std::any_of(there.cbegin(), there.cend(), [&](const QString &other) {
                return other != name && other.compare(name, Qt::CaseInsensitive) == 0;
            });
            return foldsCase && taken ? EEXIST : 0;
        });
    }
    ~NamingDisk() { injectDiskFault({}); }
    NamingDisk(const NamingDisk &) = delete;
    NamingDisk &operator=(const NamingDisk &) = delete;
};

// Makes every file and folder below `root` (itself included) its owner's
// alone, as a package on a private disk is.
void makePrivate(const QString &root)
{
    setMode(root, 0700);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString item = it.next();
        setMode(item, QFileInfo(item).isDir() ? 0700 : 0600);
    }
}

// Writes a file of `size` bytes that holds "sparse" and, after it, a hole
// up to its end.
void writeEndingInAHole(const QString &path, qint64 size)
{
    writeFile(path, "sparse");
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
}

// The names quoted and listed as the messages list them.
QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted.append("“" + name + "”");
    return QLocale().createSeparatedList(quoted);
}

} // namespace

// A copy makes each file as `cp` does: a length that a new file has already
// (an empty file, a file without a hole at its end) is not set again, and
// a mode that it has already is not given again, so that a disk that
// refuses such a formality (FAT through fusefat refuses every truncate)
// fails no save. A file that ends in a hole gets its length all the same
// where setting it is refused. What the disk refuses where it matters
// still fails the save: a file that would be more open than its original.
TEST_F(SaveSafetyTest, ACopyIsMadeAsCpMakesItWhereTheDiskRefusesAFormality)
{
    struct Row
    {
        const char *name;
        // Makes the disk refuse, until the guard goes.
        std::function<void()> refuse;
        // The mode of the user's notes in the package.
        mode_t notesMode;
        // What the Save As tells; empty where it saves.
        QString failure;
    };
    const QList<Row> rows{
        {"a length refused",
         [] {
             injectDiskFault([](DiskStep step, const QString &) {
                 return step == DiskStep::truncate ? EPERM : 0;
             });
         },
         0600},
        {"a mode refused where it is the one made",
         [] {
             injectAttributeFault([](DiskAttribute attribute, const QString &) {
                 return attribute == DiskAttribute::mode ? EACCES : 0;
             });
         },
         0600},
        {"a mode refused where the notes are more closed than a new file",
         [] {
             injectAttributeFault([](DiskAttribute attribute, const QString &) {
                 return attribute == DiskAttribute::mode ? EACCES : 0;
             });
         },
         0400,
         "The file “notes.txt” in the package could not be saved. You don’t have permission."},
    };
    constexpr qint64 sparseSize = 3 * 1024 * 1024 + 5;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        const QString root = caseFolder(i);
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        ASSERT_TRUE(QDir().mkpath(talk + "/page"));
        writeFile(talk + "/notes.txt", "rehearse");
        writeFile(talk + "/empty.txt", "");
        writeFile(talk + "/page/index.html", "<h1>Talk</h1>");
        writeEndingInAHole(talk + "/page/sparse.bin", sparseSize);
        makePrivate(talk);
        setMode(talk + "/notes.txt", row.notesMode);
        const QStringList userFiles{"notes.txt", "empty.txt", "page/index.html", "page/sparse.bin"};
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Saved");
        Deck edited = document->deck();
        edited.slides.append(imageSlide(m_blue));
        document->setDeck(edited);

        const QString copy = root + "/Copy.kestova";
        std::optional<PackageError> inPlace;
        std::optional<PackageError> savedAs;
        {
            row.refuse();
            const auto healed = qScopeGuard([] {
                injectDiskFault({});
                injectAttributeFault({});
            });
            inPlace = document->save();
            savedAs = document->saveAs(copy);
        }
        EXPECT_FALSE(inPlace) << inPlace->message.toStdString();
        EXPECT_EQ(open(talk)->deck().title, QStringLiteral("Saved"));
        if (!row.failure.isEmpty()) {
            ASSERT_TRUE(savedAs) << "saved";
            EXPECT_EQ(savedAs->message, row.failure);
            EXPECT_EQ(sorted(entries(root)), QStringList{"Talk.kestova"});
            continue;
        }
        ASSERT_FALSE(savedAs) << savedAs->message.toStdString();
        EXPECT_EQ(open(copy)->deck().title, QStringLiteral("Saved"));
        expectEveryNamedImagePresent(copy);
        for (const QString &file : userFiles) {
            SCOPED_TRACE(file.toStdString());
            EXPECT_EQ(readFile(copy + '/' + file), readFile(talk + '/' + file));
            EXPECT_EQ(modeText(modeOf(copy + '/' + file)), modeText(0600));
        }
        EXPECT_EQ(QFileInfo(copy + "/page/sparse.bin").size(), sparseSize);
        EXPECT_EQ(modeText(modeOf(copy + "/page")), modeText(0700));
        EXPECT_EQ(modeText(modeOf(talk + "/media/" + mediaFileName(m_blue))), modeText(0600));
    }
}

// A disk that loses what a folder holds once a rename puts it in its place
// (FAT through fusefat loses it from every folder renamed) is told of in
// words about the disk, never as a file that could not be found. A Save As
// onto it fails before it writes anything, leaving every package as it
// was: one it would replace too, whose stepping aside (where the disk
// cannot swap two folders in one step) would lose it. A save in place
// keeps the deck and says that the preview pictures were lost, or fails
// where the images were, leaving the package as it was. Where the disk
// loses only the folder that one step puts in place, the step goes back
// and the save fails so.
TEST_F(SaveSafetyTest, ADiskThatLosesWhatARenamedFolderHoldsIsToldOf)
{
    struct Row
    {
        const char *name;
        // Where a folder renamed comes out empty: every path, or the
        // first that ends so.
        QString losing;
        // The package saved to: "Copy.kestova", "Other.kestova" (a
        // package there), or in place where empty.
        QString target;
        bool swaps = true;
        // Its images folder removed while the deck was open.
        bool imagesGone = false;
        // What the save tells, with "%1" for the folder of the packages;
        // whether it saved.
        QString told;
        bool saved = false;
        // A deck of one blank slide in a package of its own files alone,
        // whose copy would have no folder that the loss shows in but that
        // of its previews.
        bool plain = false;
    };
    const QString everything;
    const QString beforeWriting =
        "The disk holding “%1” lost what was in a folder when the save renamed it, as it does "
        "with every folder renamed on it, so no deck can be saved there as a new package. "
        "Nothing was saved there. Save the deck on another disk, then copy it there.";
    const QString packageLost = "The disk holding “%1” lost what was in the package when the "
                                "save renamed its folder into place. Nothing was saved there.";
    const QString imagesLost = "The disk holding “%1” lost the images of the deck when the save "
                               "renamed their folder into place.";
    const QList<Row> rows{
        {"Save As to a new name", everything, "Copy.kestova", true, false, beforeWriting},
        {"Save As onto a package, swapped", everything, "Other.kestova", true, false,
         beforeWriting},
        {"Save As onto a package, without a swap", everything, "Other.kestova", false, false,
         beforeWriting},
        {"Save As of a plain deck onto a package, without a swap", everything, "Other.kestova",
         false, false, beforeWriting, false, true},
        {"in place", everything, QString(), true, false,
         "The disk holding “%1” lost the preview pictures when the save renamed their folder "
         "into place.",
         true},
        {"in place, its images folder made anew", everything, QString(), true, true, imagesLost},
        {"the package put in place at a new name", "/Copy.kestova", "Copy.kestova", true, false,
         packageLost},
        {"the package swapped with the one there", "/Other.kestova", "Other.kestova", true, false,
         packageLost},
        {"the package put in place of the one stepped aside", "/Other.kestova", "Other.kestova",
         false, false, packageLost},
        {"the images of a Save As put in their place", "/media", "Copy.kestova", true, false,
         imagesLost},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        const QString root = caseFolder(i);
        Deck deck = row.plain ? newDeck() : deckShowingItsPage();
        deck.title = QStringLiteral("Before");
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        if (!row.plain) {
            ASSERT_TRUE(QDir().mkpath(talk + "/page"));
            writeFile(talk + "/page/index.html", "<h1>Talk</h1>");
            writeFile(talk + "/notes.txt", "rehearse");
        }
        Deck other = newDeck();
        other.title = QStringLiteral("Other");
        saveNew(other, root + "/Other.kestova");
        writeFile(root + "/Other.kestova/theirs.txt", "the other deck's");
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "After");
        if (!row.plain) {
            Deck edited = document->deck();
            edited.slides.append(imageSlide(m_blue));
            document->setDeck(edited);
        }
        if (row.imagesGone) {
            ASSERT_TRUE(QDir(talk + "/media").removeRecursively());
        }
        const QStringList before = treeText(root);

        Told told;
        {
            const LosingDisk disk([&row, lost = false](const QString &path) mutable {
                if (row.losing.isEmpty())
                    return true;
                return path.endsWith(row.losing) && !std::exchange(lost, true);
            });
            if (!row.swaps) {
                injectDiskFault([](DiskStep step, const QString &) {
                    return step == DiskStep::exchange ? EINVAL : 0;
                });
            }
            const auto healed = qScopeGuard([] { injectDiskFault({}); });
            told = saveAsTheWindowDoes(*document,
                                       row.target.isEmpty() ? QString() : root + '/' + row.target);
        }
        EXPECT_EQ(told.saved, row.saved);
        EXPECT_EQ(told.message, row.told.arg(root));
        if (!row.saved) {
            EXPECT_EQ(treeText(root), before);
            EXPECT_EQ(document->path(), talk);
            EXPECT_TRUE(document->isModified());
            continue;
        }
        // Saved in place, without previews: no picture is one of another
        // deck's.
        const auto saved = open(talk);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->deck().title, QStringLiteral("After"));
        expectEveryNamedImagePresent(talk);
        EXPECT_EQ(readFile(talk + "/notes.txt"), QByteArray("rehearse"));
        EXPECT_EQ(readFile(talk + "/page/index.html"), QByteArray("<h1>Talk</h1>"));
        EXPECT_EQ(entries(talk + "/QuickLook"), QStringList());
        EXPECT_EQ(sorted(entries(root)), sorted({"Other.kestova", "Talk.kestova"}));
    }
}

// Names that the disk of a Save As cannot keep apart (names that differ
// only by letter case, on FAT and exFAT) or refuses (signs and control
// characters that FAT and exFAT refuse, letters beyond ASCII where a disk
// refuses them) are named with why before anything of the package is
// written, the package's own name among them and the names the save gives
// what it writes; nothing is left there. Names that differ otherwise, or
// by their case on a disk that tells it apart, are saved.
TEST_F(SaveSafetyTest, NamesTheDiskCannotKeepAreNamedBeforeAnythingIsWritten)
{
    struct Row
    {
        const char *name;
        bool foldsCase;
        std::function<bool(QChar)> refused;
        // The user's files in the package.
        QStringList files;
        // The name of the copy.
        QString copy;
        // What the Save As tells, with "%1" for the folder of the copy;
        // empty where it saves.
        QString told;
    };
    const auto colon = [](QChar c) { return c == u':'; };
    const auto beyondAscii = [](QChar c) { return c.unicode() > 0x7f; };
    const QString rename = " Rename them, then save again.";
    const QString sameButForCase = "The disk holding “%1” doesn’t tell letter case apart in "
                                   "names, and the package holds names that differ only by it: ";
    const QString signs = "The disk holding “%1” takes no names with the sign :, and the package "
                          "holds such names: ";
    const QList<Row> rows{
        {"names that differ only by their case",
         true,
         {},
         {"Notes.txt", "notes.txt"},
         "Copy.kestova",
         sameButForCase + quotedList({"Notes.txt", "notes.txt"}) + '.' + rename},
        {"in a folder of the user's",
         true,
         {},
         {"page/A.html", "page/a.html", "page/b.html"},
         "Copy.kestova",
         sameButForCase + quotedList({"page/A.html", "page/a.html"}) + '.' + rename},
        {"a name that differs from the deck file's only by its case",
         true,
         {},
         {"Deck.json"},
         "Copy.kestova",
         sameButForCase + quotedList({"Deck.json", "deck.json"}) + '.' + rename},
        {"a sign refused",
         false,
         colon,
         {"notes:1.txt"},
         "Copy.kestova",
         signs + "“notes:1.txt”." + rename},
        {"a sign refused in the package's own name",
         false,
         colon,
         {},
         "Copy:2.kestova",
         signs + "“Copy:2.kestova”." + rename},
        {"a letter beyond ASCII refused",
         false,
         beyondAscii,
         {"page/café.html"},
         "Copy.kestova",
         "The disk holding “%1” takes no names with letters or signs beyond those of ASCII (such "
         "as “é”), and the package holds such names: “page/café.html”." +
             rename},
        {"names apart otherwise, where case is not told apart",
         true,
         {},
         {"notes.txt", "notes-2.txt"},
         "Copy.kestova"},
        {"names apart by their case, where it is told apart",
         false,
         {},
         {"Notes.txt", "notes.txt"},
         "Copy.kestova"},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        const QString root = caseFolder(i);
        const QString talk = saveNew(deckShowingItsPage(), root + "/Talk.kestova");
        ASSERT_TRUE(QDir().mkpath(talk + "/page"));
        writeFile(talk + "/page/index.html", "<h1>Talk</h1>");
        for (const QString &file : row.files)
            writeFile(talk + '/' + file, file.toUtf8());
        auto document = open(talk);
        ASSERT_TRUE(document);
        const QStringList before = treeText(root);

        const QString copy = root + '/' + row.copy;
        std::optional<PackageError> error;
        QStringList written;
        {
            const NamingDisk disk(row.foldsCase, row.refused, written);
            error = document->saveAs(copy);
        }
        if (!row.told.isEmpty()) {
            ASSERT_TRUE(error) << "saved";
            EXPECT_EQ(error->message, row.told.arg(root));
            EXPECT_EQ(treeText(root), before);
            const QStringList package = row.files + QStringList{"deck.json", "index.html"};
            for (const QString &file : package) {
                EXPECT_FALSE(std::any_of(written.cbegin(), written.cend(),
                                         [&](const QString &path) {
                                             return path.endsWith('/' + QFileInfo(file).fileName());
                                         }))
                    << file.toStdString() << " written";
            }
            continue;
        }
        ASSERT_FALSE(error) << error->message.toStdString();
        for (const QString &file : row.files)
            EXPECT_EQ(readFile(copy + '/' + file), file.toUtf8()) << file.toStdString();
        expectEveryNamedImagePresent(copy);
    }
}
