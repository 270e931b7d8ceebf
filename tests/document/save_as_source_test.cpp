// Save As reads its source as a save does: through the source's folder,
// held, taking what the document holds wherever the disk lost a file, and
// failing in words where an image its deck names can be found nowhere.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "save_fixture.h"

#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Runs `change` once, at the first step of the next save that changes the
// disk (of the kind `at`, where one is given), after the save has read what
// it saves; `changed` tells that it ran.
void changeAtTheFirstStep(std::function<void()> change, bool &changed,
                          std::optional<DiskStep> at = std::nullopt)
{
    changed = false;
    injectDiskFault([change = std::move(change), &changed, at](DiskStep step, const QString &) {
        if ((!at || step == *at) && !std::exchange(changed, true))
            change();
        return 0;
    });
}

} // namespace

// At the first step of a Save As, the source is renamed away (as a file
// manager would) or loses images, or it loses them once the images found
// there are being copied: the copy holds every image its deck names, from
// the source's folder or from what the document holds, and the files the
// source holds of the user's. An image the document could not read, lost
// so, fails the Save As in words and leaves nothing behind.
TEST_F(SaveSafetyTest, ASaveAsTakesWhatTheDocumentHoldsWhereverItsSourceLostIt)
{
    const QByteArray green = imageBytes(Qt::green);
    struct Case
    {
        const char *name;
        // What happens to the source at the first step.
        std::function<void(const QString &source)> change;
        // An image the document could not read is the one lost.
        bool unreadable = false;
        // The change comes at the first step of this kind; of any kind
        // where none is given.
        std::optional<DiskStep> at;
    };
    const auto removeImage = [](const QString &source, const QByteArray &bytes) {
        ASSERT_TRUE(QFile::remove(source + "/media/" + mediaFileName(bytes)));
    };
    const QList<Case> cases{
        {"the source renamed away",
         [&](const QString &source) {
             ASSERT_TRUE(QDir().rename(source, QFileInfo(source).path() + "/Renamed.kestova"));
         }},
        {"an image removed from the source",
         [&](const QString &source) { removeImage(source, m_blue); }},
        {"every image removed from the source",
         [&](const QString &source) {
             for (const QByteArray &bytes : {m_red, m_blue, green})
                 removeImage(source, bytes);
         }},
        {"an image the document could not read removed from the source",
         [&](const QString &source) { removeImage(source, green); }, true},
        {"every image removed from the source as the copy is written",
         [&](const QString &source) {
             for (const QByteArray &bytes : {m_red, m_blue, green})
                 removeImage(source, bytes);
         },
         false, DiskStep::write},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = path(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(root));
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red), imageSlide(m_blue), imageSlide(green)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        writeFile(talk + "/notes.txt", "notes");
        if (test.unreadable) {
            // Sparse: no disk space used.
            ASSERT_TRUE(
                QFile::resize(talk + "/media/" + mediaFileName(green), maximumMediaFileBytes + 1));
        }
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Copied");

        bool changed = false;
        changeAtTheFirstStep([&] { test.change(talk); }, changed, test.at);
        const QString copy = root + "/Copy.kestova";
        const auto error = document->saveAs(copy);
        injectDiskFault({});
        ASSERT_TRUE(changed);

        if (test.unreadable) {
            ASSERT_TRUE(error) << "saved without the image";
            EXPECT_EQ(error->message,
                      QStringLiteral("The image of slide 3 could not be read. The file doesn’t "
                                     "exist."));
            EXPECT_FALSE(QFileInfo::exists(copy));
            EXPECT_EQ(entries(root), QStringList{"Talk.kestova"});
            EXPECT_EQ(document->path(), talk);
            EXPECT_TRUE(document->isModified());
            continue;
        }
        ASSERT_FALSE(error) << error->message.toStdString();
        expectEveryNamedImagePresent(copy);
        EXPECT_EQ(sorted(entries(copy + "/media")),
                  sorted({mediaFileName(m_red), mediaFileName(m_blue), mediaFileName(green)}));
        EXPECT_EQ(readFile(copy + "/notes.txt"), QByteArray("notes"));
        EXPECT_EQ(open(copy)->deck().title, QStringLiteral("Copied"));
    }
}

namespace {

// The package's page (index.html), the files beside it and a folder of the
// user's, with what each file holds.
const QList<std::pair<QString, QByteArray>> pageFiles{
    {"page/index.html", "<h1>Talk</h1>"},
    {"page/style.css", "h1 { color: red }"},
    {"page/sub/a.txt", "a"},
    {"notes/todo.txt", "rehearse"},
};

} // namespace

// Once a Save As has listed its source, or before it began, the source
// goes, whole or in part (another program removes it, moves it or saves
// another package in its place): the copy holds the page its deck names,
// from what the document holds, and the Save As names each file the copy
// lacks. Where nothing is lost (a source only renamed in its folder is
// found there), nothing is named. A page the deck names that was missing
// already when the deck was opened is named too.
TEST_F(SaveSafetyTest, ASaveAsNamesWhatItsSourceLostBeforeItWasCopied)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &source)> change;
        QStringList lacking;
        // The change comes before the Save As, not at its first step.
        bool before = false;
        // The package is saved in place, made anew where it went away.
        bool inPlace = false;
        // Files the package never held.
        QStringList absent = {};
        // Why the copy lacks them.
        Lacked why = Lacked::notFound;
    };
    const QStringList everyFile{"notes/todo.txt", "page/style.css", "page/sub/a.txt"};
    const QList<Case> cases{
        {"the source removed",
         [](const QString &source) { ASSERT_TRUE(QDir(source).removeRecursively()); },
         {"notes/todo.txt", "page/style.css", "page/sub/a.txt"}},
        {"the source's pages removed",
         [](const QString &source) { ASSERT_TRUE(QDir(source + "/page").removeRecursively()); },
         {"page/style.css", "page/sub/a.txt"}},
        {"a file of the user's removed from the source",
         [](const QString &source) { ASSERT_TRUE(QFile::remove(source + "/notes/todo.txt")); },
         {"notes/todo.txt"}},
        {"the source renamed away",
         [](const QString &source) {
             ASSERT_TRUE(QDir().rename(source, QFileInfo(source).path() + "/Renamed.kestova"));
         },
         {}},
        {"the page missing since before the open",
         [](const QString &) {},
         {"page/index.html"},
         false,
         false,
         {"page/index.html"}},
        {"the source removed before the Save As",
         [](const QString &source) { ASSERT_TRUE(QDir(source).removeRecursively()); }, everyFile,
         true},
        {"the source moved to another folder before the Save As",
         [](const QString &source) {
             ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path() + "/elsewhere"));
             ASSERT_TRUE(
                 QDir().rename(source, QFileInfo(source).path() + "/elsewhere/Talk.kestova"));
         },
         everyFile, true},
        {"the source renamed in its folder before the Save As",
         [](const QString &source) {
             ASSERT_TRUE(QDir().rename(source, QFileInfo(source).path() + "/Renamed.kestova"));
         },
         {},
         true},
        {"another folder put in the source's place before the Save As",
         [](const QString &source) {
             ASSERT_TRUE(QDir(source).removeRecursively());
             ASSERT_TRUE(QDir().mkpath(source + "/notes"));
         },
         everyFile,
         true,
         false,
         {},
         Lacked::inAnotherFolder},
        {"the source removed before it is saved in place",
         [](const QString &source) { ASSERT_TRUE(QDir(source).removeRecursively()); }, everyFile,
         true, true},
        {"a link put in the source's place before the Save As",
         [](const QString &source) {
             const QString moved = QFileInfo(source).path() + "/elsewhere/Talk.kestova";
             ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).path()));
             ASSERT_TRUE(QDir().rename(source, moved));
             ASSERT_TRUE(QFile::link(moved, source));
         },
         everyFile, true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = path(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(root));
        Deck deck = newDeck();
        deck.slides = {newSlide(SlideLayout::web), imageSlide(m_red)};
        deck.slides[0].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        for (const auto &[file, bytes] : pageFiles) {
            if (test.absent.contains(file))
                continue;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(talk + '/' + file).path()));
            writeFile(talk + '/' + file, bytes);
        }
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Copied");

        bool changed = false;
        if (test.before)
            test.change(talk);
        else
            changeAtTheFirstStep([&] { test.change(talk); }, changed);
        QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
        const QString copy = test.inPlace ? talk : root + "/Copy.kestova";
        document->saveAsAsync(copy);
        document->waitForSave();
        injectDiskFault({});
        ASSERT_NE(changed, test.before);

        ASSERT_EQ(finished.size(), 1);
        ASSERT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
        EXPECT_EQ(finished[0].value(3).toString(),
                  test.lacking.isEmpty()
                      ? QString()
                      : lackingText(test.lacking, test.why, QStringLiteral("Talk.kestova")));
        EXPECT_EQ(document->path(), copy);
        for (const auto &[file, bytes] : pageFiles) {
            if (!test.lacking.contains(file)) {
                EXPECT_EQ(readFile(copy + '/' + file), bytes) << file.toStdString();
            }
        }
        const auto stored = readDeck(readFile(copy + "/deck.json"));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->title, QStringLiteral("Copied"));
        EXPECT_EQ(stored->slides[0].url->text(), QStringLiteral("file:page/index.html"));
        expectEveryNamedImagePresent(copy);
        EXPECT_EQ(namesStarting(root, ".kestova-"), QStringList());
    }
}

namespace {

// The package Talk.kestova in `root`: a web slide showing its page, with the
// files of pageFiles; opened, and retitled "Copied".
std::unique_ptr<DeckDocument> openTalkWithPage(const QString &root)
{
    Deck deck = newDeck();
    deck.slides = {newSlide(SlideLayout::web)};
    deck.slides[0].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
    DeckDocument made(deck);
    if (made.saveAs(root + "/Talk.kestova"))
        return nullptr;
    for (const auto &[file, bytes] : pageFiles) {
        QDir().mkpath(QFileInfo(root + "/Talk.kestova/" + file).path());
        writeFile(root + "/Talk.kestova/" + file, bytes);
    }
    auto document = DeckDocument::open(root + "/Talk.kestova");
    if (document) {
        Deck edited = document->deck();
        edited.title = QStringLiteral("Copied");
        document->setDeck(edited);
    }
    return document;
}

// While armed, the file of that name goes away (as another program removes
// it) just as the program opens it to read it: after any look at it. Once.
class VanishingFile
{
public:
    explicit VanishingFile(const char *name)
    {
        std::strncpy(s_name, name, sizeof s_name - 1);
        s_armed.store(true);
    }
    ~VanishingFile() { s_armed.store(false); }
    VanishingFile(const VanishingFile &) = delete;
    VanishingFile &operator=(const VanishingFile &) = delete;

    static bool hasGone() { return !s_armed.load(); }
    // Removes the file at `path` in `folder` first when it is the one armed.
    static void goIfArmed(int folder, const char *path)
    {
        const QByteArrayView opened(path);
        const QByteArrayView name(s_name);
        if (s_armed.load() && (opened == name || opened.endsWith('/' + name.toByteArray())) &&
            s_armed.exchange(false)) {
            ::unlinkat(folder, path, 0);
        }
    }

private:
    static inline char s_name[256] = {};
    static inline std::atomic<bool> s_armed = false;
};

} // namespace

// Every open of a file in this program goes through here; only a read of the
// armed file makes it go first.
extern "C" int openat(int folder, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if ((flags & (O_ACCMODE | O_PATH | O_DIRECTORY | O_CREAT)) == O_RDONLY)
        VanishingFile::goIfArmed(folder, path);
    return int(::syscall(SYS_openat, folder, path, flags, mode));
}

// A file the package lists that another program removes just as the Save As
// copies it, after the Save As found it there, is named among what the copy
// lacks; the Save As saves everything else.
TEST_F(SaveSafetyTest, AFileThatGoesAsASaveAsCopiesItIsNamedAsLacking)
{
    for (const char *gone : {"notes/todo.txt", "page/style.css"}) {
        SCOPED_TRACE(gone);
        const QString root = path(QString::fromLatin1(gone).section('/', 0, 0));
        ASSERT_TRUE(QDir().mkpath(root));
        auto document = openTalkWithPage(root);
        ASSERT_TRUE(document);
        QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
        const QString copy = root + "/Copy.kestova";
        {
            const VanishingFile vanishing(std::strchr(gone, '/') + 1);
            document->saveAsAsync(copy);
            document->waitForSave();
            EXPECT_TRUE(VanishingFile::hasGone()) << "never opened";
        }
        ASSERT_EQ(finished.size(), 1);
        ASSERT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
        EXPECT_EQ(finished[0].value(3).toString(), lackingText({QString::fromLatin1(gone)}));
        EXPECT_EQ(document->path(), copy);
        for (const auto &[file, bytes] : pageFiles) {
            if (file != QLatin1String(gone)) {
                EXPECT_EQ(readFile(copy + '/' + file), bytes) << file.toStdString();
            }
        }
        EXPECT_EQ(open(copy)->deck().title, QStringLiteral("Copied"));
    }
}

// A page of the package that another program rewrote since the deck was
// opened (in place, or by putting a new file at its name) is copied by a
// Save As as it is now: the document's older bytes of it never take its
// place.
TEST_F(SaveSafetyTest, ASaveAsCopiesAPageAsAnotherProgramLeftIt)
{
    const QString rewritten = QStringLiteral("<h1>New</h1>");
    const QList<std::pair<const char *, std::function<void(const QString &page)>>> rewrites{
        {"in place",
         [&](const QString &page) {
             QFile file(page);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
             file.write(rewritten.toUtf8());
         }},
        {"a new file put at its name",
         [&](const QString &page) {
             writeFile(page + ".new", rewritten.toUtf8());
             ASSERT_EQ(::rename(QFile::encodeName(page + ".new").constData(),
                                QFile::encodeName(page).constData()),
                       0);
         }},
    };
    for (qsizetype i = 0; i < rewrites.size(); ++i) {
        const auto &[name, rewrite] = rewrites[i];
        SCOPED_TRACE(name);
        const QString root = path(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(root));
        auto document = openTalkWithPage(root);
        ASSERT_TRUE(document);
        rewrite(root + "/Talk.kestova/page/index.html");
        const QString copy = root + "/Copy.kestova";
        const auto error = document->saveAs(copy);
        ASSERT_FALSE(error) << error->message.toStdString();
        EXPECT_EQ(QString::fromUtf8(readFile(copy + "/page/index.html")), rewritten);
        EXPECT_EQ(QString::fromUtf8(readFile(root + "/Talk.kestova/page/index.html")), rewritten);
    }
}

namespace {

// The room the file at `path` takes on disk, in bytes.
qint64 diskBytes(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512
                                                                   : -1;
}

// Makes a file of `size` bytes at `path` of which only `data` at `offset`
// is written: the rest is a hole where the file system makes holes.
void writeSparse(const QString &path, qint64 size, qint64 offset, const QByteArray &data)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray readAt(const QString &path, qint64 offset, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.read(size);
}

constexpr qint64 megabyte = 1024 * 1024;

} // namespace

// A file of the package with holes (a sparse file of hundreds of megabytes
// that takes a few kilobytes, as a received package may hold) keeps its
// holes in the copy a Save As makes: the copy takes no more room on disk
// than the source, and reads the same.
TEST_F(SaveSafetyTest, ASaveAsCopiesTheHolesOfASparseFileAsHoles)
{
    const QString talk = saveNew(newDeck(), path("Talk.kestova"));
    const QString big = talk + "/page/big.bin";
    const QByteArray data = QByteArray("written data ").repeated(5000);
    writeSparse(big, 300 * megabyte, 100 * megabyte, data);
    if (diskBytes(big) > 4 * megabyte)
        GTEST_SKIP() << "the file system here makes no holes";
    auto document = open(talk);
    ASSERT_TRUE(document);
    retitle(*document, "Copied");

    const QString copy = path("Copy.kestova");
    const auto error = document->saveAs(copy);
    ASSERT_FALSE(error) << error->message.toStdString();
    const QString copied = copy + "/page/big.bin";
    EXPECT_EQ(QFileInfo(copied).size(), 300 * megabyte);
    EXPECT_LE(diskBytes(copied), diskBytes(big));
    EXPECT_EQ(readAt(copied, 100 * megabyte, data.size()), data);
    EXPECT_EQ(readAt(copied, 0, 4096), QByteArray(4096, 0));
    EXPECT_EQ(readAt(copied, 300 * megabyte - 4096, 4096), QByteArray(4096, 0));
}

// A Save As onto a small disk of a package holding a sparse file far larger
// than the disk fits, since its holes take no room, also from another disk;
// one whose files do not fit fails with the disk full, and leaves nothing
// behind.
TEST_F(SaveSafetyTest, ASaveAsFitsWhereItsFilesDoAndFailsInWordsWhereTheyDoNot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs for a full disk needs root";
    SmallDisk disk(path("disk"), "size=8m");
    if (!disk.isMounted())
        GTEST_SKIP() << "tmpfs could not be mounted here: " << std::strerror(errno);
    const QString root = path("disk");
    const QString talk = saveNew(newDeck(), path("Talk.kestova"));
    const QByteArray data = QByteArray("written data ").repeated(5000);
    writeSparse(talk + "/page/big.bin", 300 * megabyte, 100 * megabyte, data);
    auto document = open(talk);
    ASSERT_TRUE(document);

    const QString copy = root + "/Copy.kestova";
    auto error = document->saveAs(copy);
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(readAt(copy + "/page/big.bin", 100 * megabyte, data.size()), data);
    EXPECT_LE(diskBytes(copy + "/page/big.bin"), megabyte);

    // Five megabytes of data, which the disk has no room for twice.
    QByteArray full(5 * megabyte, Qt::Uninitialized);
    for (qsizetype i = 0; i < full.size(); ++i)
        full[i] = char(i * 7919 >> 3);
    writeFile(copy + "/page/full.bin", full);
    const QStringList before = entries(root);
    error = document->saveAs(root + "/Again.kestova");
    ASSERT_TRUE(error) << "saved on a full disk";
    EXPECT_EQ(error->message, QStringLiteral("The file “page/full.bin” in the package could not "
                                             "be saved. The disk is full."));
    EXPECT_EQ(entries(root), before);
    EXPECT_EQ(document->path(), copy);
}

namespace {

bool makeSocket(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}

} // namespace

// Links and special files in a package (a link to a folder of it or to a
// file, a fifo, a socket), at the top and deep, are never copied: a Save
// As names each among what its copy lacks, and a save in place leaves each
// where it stands.
TEST_F(SaveSafetyTest, ASaveAsNamesTheLinksAndSpecialFilesItNeverCopies)
{
    const QString talk = saveNew(newDeck(), path("Talk.kestova"));
    ASSERT_TRUE(QDir().mkpath(talk + "/notes/deep"));
    writeFile(talk + "/notes/todo.txt", "rehearse");
    const auto link = [](const char *target) {
        return [target](const QByteArray &at) { return ::symlink(target, at.constData()) == 0; };
    };
    const auto fifo = [](const QByteArray &at) { return ::mkfifo(at.constData(), 0644) == 0; };
    const QList<std::pair<QString, std::function<bool(const QByteArray &)>>> specials{
        {"link", link("notes")},
        {"notes/deep/link", link("../todo.txt")},
        {"fifo", fifo},
        {"notes/deep/fifo", fifo},
        {"notes/socket", makeSocket},
    };
    QStringList names;
    QStringList kinds;
    for (const auto &[name, make] : specials) {
        ASSERT_TRUE(make(QFile::encodeName(talk + '/' + name))) << name.toStdString();
        names.append(name);
        kinds.append(kindAt(talk + '/' + name));
    }
    auto document = open(talk);
    ASSERT_TRUE(document);
    retitle(*document, "Copied");

    const QString copy = path("Copy.kestova");
    EXPECT_EQ(lackingOfSaveAs(*document, copy), lackingText(sorted(names), Lacked::special));
    EXPECT_EQ(readFile(copy + "/notes/todo.txt"), QByteArray("rehearse"));
    for (const QString &name : std::as_const(names))
        EXPECT_EQ(kindAt(copy + '/' + name), QStringLiteral("nothing")) << name.toStdString();

    auto inPlace = open(talk);
    ASSERT_TRUE(inPlace);
    retitle(*inPlace, "Saved in place");
    ASSERT_FALSE(inPlace->save());
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(kindAt(talk + '/' + names[i]), kinds[i]) << names[i].toStdString();
}

// Another program rewrites a file of the package while a Save As copies it
// (once the copy has opened it): shorter, longer, as a new file put in its
// place, or a sparse one cut short. The copy is made again and holds what
// the file holds then, never the new bytes filled up to the old size with
// zeros; a file rewritten again while it is copied once more is left out of
// the copy and named among what it lacks.
TEST_F(SaveSafetyTest, AFileRewrittenWhileASaveAsCopiesItIsCopiedAgainOrNamed)
{
    QByteArray pattern(4 * megabyte, Qt::Uninitialized);
    for (qsizetype i = 0; i < pattern.size(); ++i)
        pattern[i] = char('a' + i % 23);
    struct Case
    {
        const char *name;
        // Makes the file at first.
        std::function<void(const QString &file)> make;
        // Rewrites it, the `round`-th time.
        std::function<void(const QString &file, int round)> rewrite;
    };
    const auto makeWhole = [&](const QString &file) { writeFile(file, pattern); };
    const QList<Case> cases{
        {"shorter", makeWhole,
         [](const QString &file, int round) {
             writeFile(file, "shorter " + QByteArray::number(round));
         }},
        {"longer", makeWhole,
         [&](const QString &file, int round) {
             writeFile(file, pattern + pattern + QByteArray::number(round));
         }},
        {"a new file in its place", makeWhole,
         [](const QString &file, int round) {
             writeFile(file + ".new", "new " + QByteArray::number(round));
             ASSERT_EQ(::rename(QFile::encodeName(file + ".new").constData(),
                                QFile::encodeName(file).constData()),
                       0);
         }},
        {"a sparse file cut short",
         [](const QString &file) { writeSparse(file, 64 * megabyte, 32 * megabyte, "data"); },
         [](const QString &file, int round) {
             ASSERT_TRUE(QFile::resize(file, (48 - round) * megabyte));
         }},
    };
    for (const int rewrites : {1, 2}) {
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case &test = cases[i];
            SCOPED_TRACE(std::string(test.name) + ", rewritten " + std::to_string(rewrites));
            const QString root = path(QStringLiteral("%1-%2").arg(rewrites).arg(i));
            ASSERT_TRUE(QDir().mkpath(root));
            const QString talk = saveNew(newDeck(), root + "/Talk.kestova");
            const QString file = talk + "/notes/big.bin";
            ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
            test.make(file);
            auto document = open(talk);
            ASSERT_TRUE(document);

            // The copy has opened the file when it writes where it goes.
            int rounds = 0;
            injectDiskFault([&](DiskStep step, const QString &at) {
                if (step == DiskStep::write && at.endsWith("/notes/big.bin") && rounds < rewrites)
                    test.rewrite(file, ++rounds);
                return 0;
            });
            const QString copy = root + "/Copy.kestova";
            const QString lacking = lackingOfSaveAs(*document, copy);
            injectDiskFault({});
            ASSERT_EQ(rounds, rewrites);

            const QString copied = copy + "/notes/big.bin";
            if (rewrites == 2) {
                EXPECT_EQ(lacking, lackingText({"notes/big.bin"}, Lacked::changing));
                EXPECT_FALSE(QFileInfo::exists(copied));
                continue;
            }
            EXPECT_EQ(lacking, QString());
            EXPECT_EQ(QFileInfo(copied).size(), QFileInfo(file).size());
            EXPECT_TRUE(readFile(copied) == readFile(file)) << "the copy holds other bytes";
            EXPECT_LE(diskBytes(copied), diskBytes(file) + megabyte);
        }
    }
}

// A save whose work could not be removed leaves it in the package, as a
// killed save does. Copied elsewhere with the package (`cp -a`), where
// nothing proves it this program's any more, it is known as work all the
// same: a Save As of the copy leaves it out, and names nothing as lacking.
TEST_F(SaveSafetyTest, TheWorkASaveLeftInAPackageCopiedElsewhereStaysOutOfASaveAs)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red)};
    const QString talk = saveNew(deck, path("Talk.kestova"));
    auto document = open(talk);
    ASSERT_TRUE(document);
    retitle(*document, "Saved");
    injectDiskFault([](DiskStep step, const QString &at) {
        return step == DiskStep::remove && at.contains("/.kestova-saving-deck.json-") ? EIO : 0;
    });
    const auto error = document->save();
    injectDiskFault({});
    ASSERT_FALSE(error) << error->message.toStdString();
    const QStringList work = namesStarting(talk, ".kestova-saving-");
    ASSERT_EQ(work.size(), 1) << "the save left no work in the package";

    ASSERT_TRUE(QDir().mkpath(path("Elsewhere")));
    const QString copied = path("Elsewhere/Talk.kestova");
    ASSERT_EQ(QProcess::execute("cp", {"-a", talk, copied}), 0);
    auto fromCopy = open(copied);
    ASSERT_TRUE(fromCopy);
    EXPECT_EQ(namesStarting(copied, ".kestova-saving-"), work);
    const QString copy = path("Elsewhere/Copy.kestova");
    EXPECT_EQ(lackingOfSaveAs(*fromCopy, copy), QString());
    EXPECT_EQ(namesStarting(copy, ".kestova-"), QStringList());
    EXPECT_EQ(open(copy)->deck().title, QStringLiteral("Saved"));
}
