// Who may reach what a save writes: what it makes anew is as open as its
// package folder gives what is made in it, access control lists included;
// a disk that keeps no modes, groups, times or extended attributes saves
// all the same, and nothing is left more open than it was.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "file_access_fixtures.h"
#include "save_fixture.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Whether the user `user`, in the group `group` alone, may read the file at
// `path`.
bool readsAs(uid_t user, gid_t group, const QString &path)
{
    QProcess cat;
    cat.setChildProcessModifier([user, group] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(5);
    });
    cat.setStandardOutputFile(QProcess::nullDevice());
    cat.start(QStringLiteral("cat"), {path});
    return cat.waitForFinished(test::expectedWaitMs) && cat.exitStatus() == QProcess::NormalExit &&
           cat.exitCode() == 0;
}

// Every file and folder below `root`, itself first.
QStringList everythingIn(const QString &root)
{
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    return paths;
}

// Makes the disk refuse `attribute` with `error` for as long as it lives.
class RefusingDisk
{
public:
    RefusingDisk(DiskAttribute attribute, int error)
    {
        injectAttributeFault(
            [=](DiskAttribute given, const QString &) { return given == attribute ? error : 0; });
    }
    ~RefusingDisk() { injectAttributeFault({}); }
    RefusingDisk(const RefusingDisk &) = delete;
    RefusingDisk &operator=(const RefusingDisk &) = delete;
};

constexpr gid_t users = 100;

} // namespace

// A package shared through access control lists (a colleague may read
// every file, the group may only pass through its folders), one open to
// everybody, and one whose folder has a default list for what is made in
// it: each file and folder a save makes anew (an image added, the images
// and previews folders made again, an image in a copy, also one in a folder
// with a default list of its own) gives the users and groups the lists name
// the access the package folder gives what is made in it, the owning group
// and others no more than the folder, and a file no execute bit. Told by
// getfacl and by reading as each of them.
TEST_F(SaveSafetyTest, WhatASaveMakesAnewIsAsOpenAsItsPackageFolderGivesIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "reading as other users needs root";
    const uid_t colleague = nobody;
    // A member of the package's group, and somebody else.
    const std::pair<uid_t, gid_t> member{1, users};
    const std::pair<uid_t, gid_t> stranger{2, 2};
    struct Package
    {
        const char *name;
        // Gives the package at its path its access.
        std::function<void(const QString &package)> share;
        // What getfacl tells of a file and a folder made anew in it.
        QString file;
        QString folder;
        // Whether the colleague, a member of the group, and a stranger
        // may read a file made anew.
        std::array<bool, 3> readers;
    };
    const QList<Package> packages{
        {"shared through access lists",
         [](const QString &package) {
             for (const QString &item : everythingIn(package)) {
                 setAccess(item, QFileInfo(item).isDir()
                                     ? "u::rwx,u:65534:r-x,g::--x,m::r-x,o::---"
                                     : "u::rw-,u:65534:r--,g::---,m::r--,o::---");
             }
         },
         "user::rw-\nuser:65534:r--\ngroup::---\nmask::r--\nother::---",
         "user::rwx\nuser:65534:r-x\ngroup::--x\nmask::r-x\nother::---",
         {true, false, false}},
        {"open to everybody",
         [](const QString &package) {
             for (const QString &item : everythingIn(package))
                 setMode(item, QFileInfo(item).isDir() ? 0755 : 0644);
         },
         "user::rw-\ngroup::r--\nother::r--",
         "user::rwx\ngroup::r-x\nother::r-x",
         {true, true, true}},
        {"with a default list for what is made in it",
         [](const QString &package) {
             setAccess(package, "u::rwx,u:65534:r-x,g::r-x,m::r-x,o::---,d:u::rwx,d:u:65534:rwx,"
                                "d:g::rwx,d:m::rwx,d:o::r-x");
         },
         "user::rw-\nuser:65534:rw-\ngroup::r--\nmask::rw-\nother::---",
         "user::rwx\nuser:65534:rwx\ngroup::r-x\nmask::rwx\nother::---\ndefault:user::rwx\n"
         "default:user:65534:rwx\ndefault:group::rwx\ndefault:mask::rwx\ndefault:other::r-x",
         {true, true, false}},
    };
    const QString blue = "media/" + mediaFileName(m_blue);
    struct Save
    {
        const char *name;
        // Saves the document of the package at `talk`, which now shows a
        // new image; where it saved.
        std::function<QString(DeckDocument &document, const QString &talk)> save;
        // What it made anew there, folders with a '/' at their end.
        QStringList made;
    };
    const QList<Save> saves{
        {"an image added, saved in place",
         [](DeckDocument &document, const QString &talk) {
             EXPECT_FALSE(document.save());
             return talk;
         },
         {blue}},
        {"its images and previews removed while it was open, saved in place",
         [](DeckDocument &document, const QString &talk) {
             EXPECT_TRUE(QDir(talk + "/media").removeRecursively());
             EXPECT_TRUE(QDir(talk + "/QuickLook").removeRecursively());
             EXPECT_FALSE(document.save());
             return talk;
         },
         {"media/", "media/" + mediaFileName(m_red), blue, "QuickLook/", "QuickLook/Preview.pdf",
          "QuickLook/Thumbnail.png"}},
        {"saved as a new package",
         [](DeckDocument &document, const QString &talk) {
             const QString copy = QFileInfo(talk).path() + "/Copy.kestova";
             EXPECT_FALSE(document.saveAs(copy));
             return copy;
         },
         {blue}},
        // Whose default list gives a stranger everything: not what the
        // package gives.
        {"saved as a new package in a folder with a default list of its own",
         [](DeckDocument &document, const QString &talk) {
             const QString team = QFileInfo(talk).path() + "/Team";
             EXPECT_TRUE(QDir().mkpath(team));
             setAccess(team, "u::rwx,g::r-x,o::r-x,d:u::rwx,d:u:2:rwx,d:g::rwx,d:m::rwx,d:o::rwx");
             EXPECT_FALSE(document.saveAs(team + "/Copy.kestova"));
             return team + "/Copy.kestova";
         },
         {blue}},
    };
    setMode(m_dir.path(), 0755);
    int index = 0;
    for (const Package &package : packages) {
        for (const Save &save : saves) {
            SCOPED_TRACE(std::string(package.name) + ", " + save.name);
            Deck deck = newDeck();
            deck.slides = {imageSlide(m_red)};
            const QString talk = saveNew(deck, caseFolder(index++) + "/Talk.kestova");
            for (const QString &item : everythingIn(talk))
                ASSERT_EQ(::lchown(QFile::encodeName(item).constData(), 0, users), 0);
            package.share(talk);
            auto document = open(talk);
            ASSERT_TRUE(document);
            Deck edited = document->deck();
            edited.slides.append(imageSlide(m_blue));
            document->setDeck(edited);

            const QString saved = save.save(*document, talk);
            for (const QString &made : save.made) {
                SCOPED_TRACE(made.toStdString());
                const QString item = saved + '/' + made;
                EXPECT_EQ(accessOf(item), made.endsWith('/') ? package.folder : package.file);
                if (made.endsWith('/'))
                    continue;
                EXPECT_EQ(readsAs(colleague, colleague, item), package.readers[0]);
                EXPECT_EQ(readsAs(member.first, member.second, item), package.readers[1]);
                EXPECT_EQ(readsAs(stranger.first, stranger.second, item), package.readers[2]);
            }
        }
    }
}

// A disk that keeps no modes (FAT through FUSE, which has no such call, or
// one that answers that it supports none), or no groups, times, access
// control lists or tags, or that refuses them even to the owner of the
// file, fails no save: a save in place with a new image and a Save As
// go on with what the disk keeps, as `cp -a` does, and leave nothing more
// open than it was: where a mode cannot be given the file stays open to
// its owner alone, as it was made; where the group or the list cannot be,
// the group gets nothing.
TEST_F(SaveSafetyTest, ASaveGoesOnWhereTheDiskKeepsNoSuchAttribute)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files groups the test user is not in needs root";
    struct Row
    {
        const char *name;
        DiskAttribute refused;
        int error;
        // The modes of the copy's notes folder, its secret, its page, its
        // file shared through a list, and in the package the deck file and
        // the image added.
        std::array<mode_t, 6> modes;
        bool tagKept = true;
        bool timesKept = true;
    };
    const QList<Row> rows{
        {"no modes", DiskAttribute::mode, ENOSYS, {0700, 0600, 0600, 0660, 0600, 0600}},
        {"modes refused to the owner",
         DiskAttribute::mode,
         EPERM,
         {0700, 0600, 0600, 0660, 0600, 0600}},
        {"modes not supported",
         DiskAttribute::mode,
         EOPNOTSUPP,
         {0700, 0600, 0600, 0660, 0600, 0600}},
        {"no groups", DiskAttribute::group, EPERM, {0700, 0600, 0604, 0660, 0604, 0604}},
        {"no times",
         DiskAttribute::times,
         ENOSYS,
         {0750, 0600, 0644, 0660, 0644, 0644},
         true,
         false},
        {"no access lists",
         DiskAttribute::accessList,
         EOPNOTSUPP,
         {0750, 0600, 0644, 0600, 0644, 0644}},
        {"no tags",
         DiskAttribute::userAttribute,
         EOPNOTSUPP,
         {0750, 0600, 0644, 0660, 0644, 0644},
         false},
    };
    const QStringList copied{"notes", "notes/secret.txt", "page.html", "shared.txt"};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        const QString root = caseFolder(i);
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
        writeFile(talk + "/notes/secret.txt", "secret");
        writeFile(talk + "/page.html", "<h1>Talk</h1>");
        writeFile(talk + "/shared.txt", "shared");
        for (const QString &item : everythingIn(talk))
            ASSERT_EQ(::lchown(QFile::encodeName(item).constData(), 0, users), 0);
        setMode(talk + "/notes", 0750);
        setMode(talk + "/notes/secret.txt", 0600);
        // The owning group may read it, the colleague also write: the
        // mode's group bits are the list's mask.
        ASSERT_TRUE(setAttribute(talk + "/shared.txt", "system.posix_acl_access",
                                 accessListFor(nobody, 4)));
        setMode(talk + "/shared.txt", 0660);
        ASSERT_TRUE(setAttribute(talk + "/page.html", "user.tag", "kept"));
        setTimes(talk + "/page.html", 1000000000);
        auto document = open(talk);
        ASSERT_TRUE(document);
        Deck edited = document->deck();
        edited.title = QStringLiteral("Saved");
        edited.slides.append(imageSlide(m_blue));
        document->setDeck(edited);

        const QString copy = root + "/Copy.kestova";
        std::optional<PackageError> failed;
        {
            const RefusingDisk disk(row.refused, row.error);
            failed = document->save();
            if (!failed)
                failed = document->saveAs(copy);
        }
        EXPECT_FALSE(failed) << failed->message.toStdString();
        if (failed)
            continue;
        EXPECT_EQ(open(copy)->deck().title, QStringLiteral("Saved"));
        const QStringList paths{copy + "/notes",     copy + "/notes/secret.txt",
                                copy + "/page.html", copy + "/shared.txt",
                                talk + "/deck.json", talk + "/media/" + mediaFileName(m_blue)};
        for (qsizetype at = 0; at < paths.size(); ++at) {
            SCOPED_TRACE(paths[at].toStdString());
            EXPECT_EQ(modeText(modeOf(paths[at])), modeText(row.modes[size_t(at)]));
        }
        EXPECT_EQ(attributeOf(copy + "/page.html", "user.tag"),
                  row.tagKept ? QByteArray("kept") : QByteArray());
        EXPECT_EQ(statOf(copy + "/page.html").st_mtim.tv_sec == 1000000000, row.timesKept);
    }
}

// A Save As keeps the package folder's own tags as it keeps those of the
// folders and files in it.
TEST_F(SaveSafetyTest, ASaveAsKeepsThePackageFoldersOwnTags)
{
    const QString talk = saveNew(newDeck(), path("Talk.kestova"));
    ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
    writeFile(talk + "/notes/todo.txt", "rehearse");
    for (const QString &item : {talk, talk + "/notes", talk + "/notes/todo.txt"}) {
        if (!setAttribute(item, "user.tag", "Talks"))
            GTEST_SKIP() << "the file system here keeps no tags";
    }
    auto document = open(talk);
    ASSERT_TRUE(document);
    const QString copy = path("Copy.kestova");
    ASSERT_FALSE(document->saveAs(copy));
    for (const QString &item : {copy, copy + "/notes", copy + "/notes/todo.txt"})
        EXPECT_EQ(attributeOf(item, "user.tag"), QByteArray("Talks")) << item.toStdString();
}
