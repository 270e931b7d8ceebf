#pragma once

// The fixture of the tests that save packages into a temporary folder and
// open them again.

#include "document/deck_document.h"
#include "document/work_folder.h"
#include "package_fixtures.h"

#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova::fixtures {

// Moves the folder `folder` to a name that this program gives a folder of
// work beside `beside`, in the same folder, as a killed save leaves it;
// returns where it is now.
inline QString leftAsWork(const QString &folder, const QString &beside)
{
    const QString named = workPathBeside(beside, *folderIdentity(folder));
    EXPECT_TRUE(QDir().rename(folder, named)) << named.toStdString();
    return named;
}

// Moves the folder `folder` to the name of a package that a killed save set
// aside from `place`, in the same folder, for the one now at `replacement`'s
// identity; returns where it is now.
inline QString leftAside(const QString &folder, const QString &place,
                         const FileIdentity &replacement)
{
    const QString named = asidePathBeside(place, *folderIdentity(folder), replacement);
    EXPECT_TRUE(QDir().rename(folder, named)) << named.toStdString();
    return named;
}

// A file system that tells no folder's time of making, as ext4 with
// 128-byte inodes does (older systems, some network homes), in a file of
// the test's, mounted through a loop device for one test and unmounted
// after it.
class LoopDisk
{
public:
    explicit LoopDisk(const QString &where) : m_path(where)
    {
        QDir().mkpath(where);
        const QString image = where + ".img";
        QFile file(image);
        const auto quietly = [](const QString &program, const QStringList &arguments) {
            QProcess process;
            process.start(program, arguments);
            return process.waitForFinished(test::expectedWaitMs) &&
                   process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        };
        m_mounted = file.open(QIODevice::WriteOnly) && file.resize(32 * 1024 * 1024) &&
                    quietly("mkfs.ext4", {"-q", "-F", "-I", "128", image}) &&
                    quietly("mount", {"-o", "loop", image, where});
    }
    ~LoopDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    LoopDisk(const LoopDisk &) = delete;
    LoopDisk &operator=(const LoopDisk &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

// A small tmpfs mounted for one test and unmounted after it.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &where, const char *size) : m_path(where)
    {
        QDir().mkpath(where);
        m_mounted = ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }

    // Fills the disk to the last byte, but for `spare` bytes freed again.
    void fill(qint64 spare = 0)
    {
        const QString spareFile = m_path + "/spare-" + QString::number(m_fills);
        if (spare > 0)
            writeFile(spareFile, QByteArray(spare, 's'));
        const QByteArray filler =
            QFile::encodeName(m_path + "/filler-" + QString::number(m_fills++));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const QByteArray chunk(4096, 'f');
        while (::write(fd, chunk.constData(), chunk.size()) > 0) {
        }
        ::close(fd);
        if (spare > 0)
            QFile::remove(spareFile);
    }

    void empty()
    {
        for (const QString &name : entries(m_path)) {
            if (name.startsWith("filler-"))
                QFile::remove(m_path + '/' + name);
        }
    }

private:
    QString m_path;
    bool m_mounted = false;
    int m_fills = 0;
};

class SaveSafetyTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A folder of its own for the case `index` of a table.
    QString caseFolder(qsizetype index) const
    {
        const QString folder = path(QString::number(index));
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder;
    }

    // A deck whose first slide shows the page "page/index.html" of its
    // package and whose second shows an image.
    Deck deckShowingItsPage() const
    {
        Deck deck = newDeck();
        deck.slides = {newSlide(SlideLayout::web), imageSlide(m_red)};
        deck.slides[0].url = StoredUrl(QUrl(QStringLiteral("file:page/index.html")));
        return deck;
    }

    QString saveNew(const Deck &deck, const QString &where)
    {
        DeckDocument document(deck);
        const auto error = document.saveAs(where);
        EXPECT_FALSE(error) << error->message.toStdString();
        return where;
    }

    std::unique_ptr<DeckDocument> open(const QString &package)
    {
        PackageError error;
        auto document = DeckDocument::open(package, &error);
        EXPECT_TRUE(document) << package.toStdString() << ": " << error.message.toStdString();
        return document;
    }

    static void retitle(DeckDocument &document, const QString &title)
    {
        Deck edited = document.deck();
        edited.title = title;
        document.setDeck(edited);
    }

    // Runs `program` as an ordinary user where the test runs as root (whom
    // permissions do not stop), the temporary folder made that user's.
    void runAsAnotherUser(QProcess &program)
    {
        if (::geteuid() != 0)
            return;
        QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        ASSERT_EQ(::chown(QFile::encodeName(m_dir.path()).constData(), nobody, nobody), 0);
        while (it.hasNext())
            ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), nobody, nobody), 0);
        runAsNobody(program);
    }

    // Runs `program` as the ordinary user "nobody"; the test runs as root.
    static void runAsNobody(QProcess &program)
    {
        program.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(5);
        });
    }

    static constexpr uid_t nobody = 65534;
    const QByteArray m_red = imageBytes(Qt::red);
    const QByteArray m_blue = imageBytes(Qt::blue, "JPG");
    QTemporaryDir m_dir;
};

// Why a copy lacks files.
enum class Lacked { notFound, special, changing, unreadable, inAnotherFolder };

// What a Save As tells of the files its copy lacks for one reason (`why`,
// and where they could not be read, the system's `reason` in words; where
// they stayed in the package's folder, which another has replaced, its
// name).
inline QString lackingText(const QStringList &files, Lacked why = Lacked::notFound,
                           const QString &reason = {})
{
    QStringList quoted;
    for (const QString &file : files)
        quoted.append("“" + file + "”");
    const QString names = QLocale().createSeparatedList(quoted);
    switch (why) {
    case Lacked::notFound:
        return "The saved package lacks what could not be found when the deck was saved: " + names +
               '.';
    case Lacked::special:
        return "The saved package lacks what is not a regular file (links and special files "
               "are never copied): " +
               names + '.';
    case Lacked::changing:
        return "The saved package lacks what kept changing while it was copied: " + names + '.';
    case Lacked::unreadable:
        return "The saved package lacks what could not be read: " + names + ". " + reason;
    case Lacked::inAnotherFolder:
        return "The saved package lacks what was in “" + reason +
               "” before another folder was put at its name (nothing is copied from another "
               "folder): " +
               names + '.';
    }
    return {};
}

// What a save of `document` told: whether it saved, its message and what
// its copy lacks.
struct Told
{
    bool saved = false;
    QString message;
    QString lacking;
};

// What the save that `start` asks `document` for tells, run as the window
// runs it.
inline Told toldOfSave(DeckDocument &document, const std::function<void()> &start)
{
    QSignalSpy finished(&document, &DeckDocument::saveFinished);
    start();
    document.waitForSave();
    EXPECT_EQ(finished.size(), 1);
    if (finished.size() != 1)
        return {};
    return {finished[0][0].toBool(), finished[0][1].toString(), finished[0].value(3).toString()};
}

// What a save of `document`, in place or as `target`, told.
inline Told saveAsTheWindowDoes(DeckDocument &document, const QString &target = QString())
{
    return toldOfSave(document, [&] {
        if (target.isEmpty())
            document.saveAsync();
        else
            document.saveAsAsync(target);
    });
}

// What a save of `document` over the folder that its last save found at
// its package's name told.
inline Told saveOverWhatWasFound(DeckDocument &document)
{
    const std::optional<FoundFolder> found = document.anotherFolderFound();
    EXPECT_TRUE(found) << "the last save found no other folder";
    if (!found)
        return {};
    return toldOfSave(document, [&] { document.saveOverAsync(*found); });
}

// What a Save As of `document` as `copy` told of what its copy lacks; empty
// when it failed (the test then fails too).
inline QString lackingOfSaveAs(DeckDocument &document, const QString &copy)
{
    QSignalSpy finished(&document, &DeckDocument::saveFinished);
    document.saveAsAsync(copy);
    document.waitForSave();
    EXPECT_EQ(finished.size(), 1);
    if (finished.size() != 1)
        return {};
    EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
    return finished[0].value(3).toString();
}

// The kind of what stands at `path` (a link itself), and where a link leads.
inline QString kindAt(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(info.st_mode))
        return "link to " + QFile::symLinkTarget(path);
    return S_ISFIFO(info.st_mode)   ? QStringLiteral("fifo")
           : S_ISSOCK(info.st_mode) ? QStringLiteral("socket")
           : S_ISDIR(info.st_mode)  ? QStringLiteral("folder")
                                    : QStringLiteral("file");
}

} // namespace kestova::fixtures
