// What saves keep of each file and folder: a copy keeps modes, times, the
// group and extended attributes; what a save writes anew is as open as what
// it replaces, or as its package; nothing is ever more open than before.
#include "document/deck_document.h"
#include "file_access_fixtures.h"
#include "save_fixture.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

// The files and folders of a package keep their permission bits and times
// through a Save As, as `cp -a` keeps them, and through a save in place:
// private ones stay private, scripts stay runnable, read-only ones stay
// read-only, and the deck file the save writes anew is as open as the one
// it replaces.
TEST_F(SaveSafetyTest, ModesAndTimesOfFilesAndFoldersAreKeptThroughEverySave)
{
    struct Row
    {
        QString path;
        mode_t mode;
        // Its times are the user's: a copy keeps them, a save in place
        // leaves them. The deck file is written anew by every save.
        bool keepsTimes = true;
    };
    Deck deck = newDeck();
    // The last slide is one for the other program to drop.
    deck.slides = {imageSlide(m_red), newSlide(SlideLayout::regular)};
    const QString talk = saveNew(deck, path("Talk.kestova"));
    const QString image = "media/" + mediaFileName(m_red);
    const QList<Row> files{
        {"notes/secret.txt", 0600}, {"private/key.txt", 0600},
        {"page/build.sh", 0755},    {"page/index.html", 0644},
        {"shared.txt", 0664},       {"readonly/a.txt", 0444},
        {"deck.json", 0600, false}, {image, 0640},
    };
    const QList<Row> folders{
        {"notes", 0750}, {"private", 0700}, {"page", 0755}, {"readonly", 0555}, {"media", 0710},
    };
    qint64 seconds = 1000000000;
    QHash<QString, qint64> times;
    for (const Row &file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(talk + '/' + file.path).path()));
        if (!QFileInfo::exists(talk + '/' + file.path))
            writeFile(talk + '/' + file.path, file.path.toUtf8());
        setMode(talk + '/' + file.path, file.mode);
        times[file.path] = seconds += 86400;
        setTimes(talk + '/' + file.path, seconds);
    }
    for (const Row &folder : folders) {
        setMode(talk + '/' + folder.path, folder.mode);
        times[folder.path] = seconds += 86400;
        setTimes(talk + '/' + folder.path, seconds);
    }
    const auto expectKept = [&](const QString &package, const Row &row) {
        SCOPED_TRACE(row.path.toStdString());
        const struct stat info = statOf(package + '/' + row.path);
        EXPECT_EQ(modeText(info.st_mode & 07777), modeText(row.mode));
        if (row.keepsTimes) {
            EXPECT_EQ(info.st_mtim.tv_sec, times[row.path]);
            EXPECT_EQ(info.st_mtim.tv_nsec, 987654321);
        }
    };

    auto document = open(talk);
    ASSERT_TRUE(document);
    retitle(*document, "Copied");
    const QString copy = path("Copy.kestova");
    const auto copied = document->saveAs(copy);
    ASSERT_FALSE(copied) << copied->message.toStdString();
    for (const QList<Row> &rows : {files, folders}) {
        for (const Row &row : rows)
            expectKept(copy, row);
    }

    auto inPlace = open(talk);
    ASSERT_TRUE(inPlace);
    retitle(*inPlace, "Saved in place");
    const auto saved = inPlace->save();
    ASSERT_FALSE(saved) << saved->message.toStdString();
    for (const Row &row : files)
        expectKept(talk, row);

    // An ordinary user, whom permissions stop where they stop root not,
    // copies read-only folders too.
    QProcess saveAs;
    runAsAnotherUser(saveAs);
    const QString theirs = path("Theirs.kestova");
    saveAs.start(QStringLiteral(SAVE_LOOP_PROGRAM),
                 {"--saves", "1", "--drop-last-slide", talk, theirs});
    ASSERT_TRUE(saveAs.waitForFinished(test::expectedWaitMs));
    ASSERT_EQ(saveAs.exitCode(), 0) << saveAs.readAllStandardError().toStdString();
    for (const QList<Row> &rows : {files, folders}) {
        for (const Row &row : rows)
            expectKept(theirs, row);
    }
}

// A package kept private (its folders open to the user alone, its files
// too) stays so through every save: in place, with a new image; made anew
// where it went away; and as the copy a Save As makes, at a new place or
// in the place of another package.
TEST_F(SaveSafetyTest, APrivatePackageStaysPrivateThroughEverySave)
{
    struct Case
    {
        const char *name;
        // Saves the opened document; where it saved.
        std::function<QString(DeckDocument &document, const QString &root)> save;
    };
    const QList<Case> cases{
        {"saved in place",
         [](DeckDocument &document, const QString &) {
             EXPECT_FALSE(document.save());
             return document.path();
         }},
        {"saved in place after it went away",
         [](DeckDocument &document, const QString &) {
             EXPECT_TRUE(QDir(document.path()).removeRecursively());
             EXPECT_FALSE(document.save());
             return document.path();
         }},
        {"saved as a new package",
         [](DeckDocument &document, const QString &root) {
             EXPECT_FALSE(document.saveAs(root + "/Copy.kestova"));
             return root + "/Copy.kestova";
         }},
        {"saved in the place of another package",
         [this](DeckDocument &document, const QString &root) {
             saveNew(newDeck(), root + "/Other.kestova");
             EXPECT_FALSE(document.saveAs(root + "/Other.kestova"));
             return root + "/Other.kestova";
         }},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = caseFolder(i);
        const QString talk = saveNew(deckShowingItsPage(), root + "/Talk.kestova");
        ASSERT_TRUE(QDir().mkpath(talk + "/page"));
        writeFile(talk + "/page/index.html", "<h1>Talk</h1>");
        ASSERT_TRUE(QDir().mkpath(talk + "/notes/deep"));
        writeFile(talk + "/notes/deep/todo.txt", "rehearse");
        QDirIterator it(talk, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString item = it.next();
            setMode(item, QFileInfo(item).isDir() ? 0700 : 0600);
        }
        setMode(talk, 0700);
        auto document = open(talk);
        ASSERT_TRUE(document);
        Deck edited = document->deck();
        edited.title = QStringLiteral("Private");
        edited.slides.append(imageSlide(m_blue));
        document->setDeck(edited);

        const QString saved = test.save(*document, root);
        EXPECT_EQ(readFile(saved + "/page/index.html"), QByteArray("<h1>Talk</h1>"));
        EXPECT_TRUE(QFileInfo::exists(saved + "/media/" + mediaFileName(m_blue)));
        EXPECT_EQ(openToOthers(saved), QStringList());
    }
}

// A copy keeps the group of each file and folder, its access control list
// and the user's own extended attributes (a tag), and so the access they
// give; so does the deck file written anew in place. Where the user may not
// give the copy the group (it is not one of the user's), the copy gives its
// group nothing. Run as root (who may give any group), then as an ordinary
// user by another program.
TEST_F(SaveSafetyTest, ACopyKeepsTheGroupAndExtendedAttributesItMayGive)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files groups the test user is not in needs root";
    constexpr gid_t users = 100;
    const QString talk = saveNew(newDeck(), path("Talk.kestova"));
    ASSERT_TRUE(QDir().mkpath(talk + "/team"));
    writeFile(talk + "/team/plan.txt", "plan");
    for (const char *item : {"/team", "/team/plan.txt", "/deck.json"}) {
        ASSERT_EQ(::lchown(QFile::encodeName(talk + item).constData(), uid_t(-1), users), 0);
        if (!setAttribute(talk + item, "system.posix_acl_access", accessListFor(nobody)) ||
            !setAttribute(talk + item, "user.tag", "kept")) {
            GTEST_SKIP() << "the file system here keeps no access control lists";
        }
    }
    auto document = open(talk);
    ASSERT_TRUE(document);
    retitle(*document, "Copied");
    const QString copy = path("Copy.kestova");
    ASSERT_FALSE(document->saveAs(copy));
    auto inPlace = open(talk);
    ASSERT_TRUE(inPlace);
    retitle(*inPlace, "Saved in place");
    ASSERT_FALSE(inPlace->save());
    struct Row
    {
        QString path;
        bool tagged;
    };
    const QList<Row> rows{{copy + "/team", true},
                          {copy + "/team/plan.txt", true},
                          {copy + "/deck.json", false},
                          {talk + "/deck.json", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(statOf(row.path).st_gid, users);
        EXPECT_EQ(attributeOf(row.path, "system.posix_acl_access"), accessListFor(nobody));
        EXPECT_EQ(attributeOf(row.path, "user.tag"),
                  row.tagged ? QByteArray("kept") : QByteArray());
    }

    // Another user's program, whose files' group is root's.
    const QString theirs = saveNew(newDeck(), path("Theirs.kestova"));
    ASSERT_TRUE(QDir().mkpath(theirs + "/team"));
    writeFile(theirs + "/team/plan.txt", "plan");
    writeFile(theirs + "/team/listed.txt", "listed");
    QProcess saveAs;
    runAsAnotherUser(saveAs);
    for (const char *item : {"/team", "/team/plan.txt", "/team/listed.txt"}) {
        ASSERT_EQ(::lchown(QFile::encodeName(theirs + item).constData(), uid_t(-1), 0), 0);
        setMode(theirs + item, QFileInfo(theirs + item).isDir() ? 0750 : 0640);
    }
    // A list that gives the owning group access gives the copy's, another
    // group, none of it; the user it names keeps theirs.
    ASSERT_TRUE(
        setAttribute(theirs + "/team/listed.txt", "system.posix_acl_access", accessListFor(0, 4)));
    const QString theirCopy = path("Their copy.kestova");
    saveAs.start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--saves", "1", theirs, theirCopy});
    ASSERT_TRUE(saveAs.waitForFinished(test::expectedWaitMs));
    ASSERT_EQ(saveAs.exitCode(), 0) << saveAs.readAllStandardError().toStdString();
    EXPECT_EQ(statOf(theirCopy + "/team").st_gid, nobody);
    EXPECT_EQ(modeText(modeOf(theirCopy + "/team")), modeText(0700));
    EXPECT_EQ(modeText(modeOf(theirCopy + "/team/plan.txt")), modeText(0600));
    EXPECT_EQ(statOf(theirCopy + "/team/listed.txt").st_gid, nobody);
    EXPECT_EQ(attributeOf(theirCopy + "/team/listed.txt", "system.posix_acl_access"),
              accessListFor(0, 0));
}

// A copy keeps the set-user-ID, set-group-ID and sticky bits where they are
// sound: a team folder's set-group-ID where its group is kept, a shared
// folder's sticky bit, a program of the user's own that runs as them. A
// program of another user's does not become one that runs as the user who
// copies it (as root, one that runs as root); and where the group cannot be
// kept, neither the set-group-ID bit nor the entry of a folder's default
// list for the group stays, or what is made later in the copy would give
// the copier's group what the original's had. Copied by root, then by an
// ordinary user in another program.
TEST_F(SaveSafetyTest, ACopyKeepsSpecialBitsOnlyWhereTheyAreSound)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "copying as another user needs root";
    constexpr uid_t root = 0;
    constexpr gid_t users = 100;
    // A folder's default list that gives its group everything.
    const QString teamDefaults = QStringLiteral("u::rwx,g::rwx,o::---,d:u::rwx,d:g::rwx,d:o::---");
    struct Item
    {
        const char *path; // a folder ends with '/'
        uid_t owner;
        gid_t group;
        mode_t mode;
        mode_t copied;
        // Where the folder has the default list above, what getfacl tells
        // of the copy.
        QString copiedAccess = QString();
    };
    struct Copier
    {
        const char *name;
        bool anotherUser;
        QList<Item> items;
    };
    const QList<Copier> copiers{
        {"root",
         false,
         {{"mine/run.sh", root, root, 04755, 04755},
          {"theirs/run.sh", nobody, nobody, 04755, 0755},
          {"team/", root, users, 02770, 02770,
           "user::rwx\ngroup::rwx\nother::---\ndefault:user::rwx\ndefault:group::rwx\n"
           "default:other::---"},
          {"drop/", root, root, 01777, 01777}}},
        {"an ordinary user",
         true,
         {{"mine/run.sh", nobody, nobody, 04755, 04755},
          {"roots/run.sh", root, root, 04755, 0705},
          {"own team/", nobody, nobody, 02770, 02770},
          {"team/", nobody, root, 02770, 0700,
           "user::rwx\ngroup::---\nother::---\ndefault:user::rwx\ndefault:group::---\n"
           "default:other::---"},
          {"drop/", nobody, nobody, 01777, 01777}}},
    };
    for (qsizetype i = 0; i < copiers.size(); ++i) {
        const Copier &copier = copiers[i];
        SCOPED_TRACE(copier.name);
        const QString root = caseFolder(i);
        const QString talk = saveNew(newDeck(), root + "/Talk.kestova");
        for (const Item &item : copier.items) {
            const QString at = talk + '/' + item.path;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(at).path()));
            if (!at.endsWith('/'))
                writeFile(at, "#!/bin/sh\n");
        }
        QProcess saveAs;
        if (copier.anotherUser)
            runAsAnotherUser(saveAs);
        for (const Item &item : copier.items) {
            const QString at = talk + '/' + item.path;
            ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), item.owner, item.group), 0);
            if (!item.copiedAccess.isEmpty())
                setAccess(at, teamDefaults);
            setMode(at, item.mode);
        }
        const QString copy = root + "/Copy.kestova";
        if (copier.anotherUser) {
            saveAs.start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--saves", "1", talk, copy});
            ASSERT_TRUE(saveAs.waitForFinished(test::expectedWaitMs));
            ASSERT_EQ(saveAs.exitCode(), 0) << saveAs.readAllStandardError().toStdString();
        } else {
            auto document = open(talk);
            ASSERT_TRUE(document);
            const auto failed = document->saveAs(copy);
            ASSERT_FALSE(failed) << failed->message.toStdString();
        }
        for (const Item &item : copier.items) {
            SCOPED_TRACE(item.path);
            const QString at = copy + '/' + item.path;
            EXPECT_EQ(modeText(modeOf(at)), modeText(item.copied));
            if (!item.copiedAccess.isEmpty()) {
                EXPECT_EQ(accessOf(at), item.copiedAccess);
            }
        }
    }
}
