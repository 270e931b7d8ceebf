// What a Save As does with folders of the package that cannot be listed:
// never copied as empty ones, nor as what was listed of them, named among
// what the copy lacks, and left as they are by a save in place; and with a
// package that cannot be listed: never copied.
#include "save_fixture.h"

#include "document/disk_faults.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Runs the save loop program (see save_loop_main.cpp) for one save, in
// place or as `target`, to its end; what it said.
QString saveOnceWith(QProcess &program, const QString &package, const QString &target = {})
{
    QStringList arguments{"--saves", "1", package};
    if (!target.isEmpty())
        arguments.append(target);
    program.start(QStringLiteral(SAVE_LOOP_PROGRAM), arguments);
    EXPECT_TRUE(program.waitForFinished(test::expectedWaitMs));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    return QString::fromUtf8(program.readAllStandardOutput());
}

// While it lives, each listing of the folder at `folder`, however it is
// reached (by its path, or through a folder held open), fails with `error`
// once it has read `namesRead` names, as a listing on a failing disk may.
class FailingListing
{
public:
    FailingListing(const QString &folder, int error, qsizetype namesRead)
    {
        struct stat failing
        {
        };
        EXPECT_EQ(::stat(QFile::encodeName(folder).constData(), &failing), 0);
        injectListingFault([=](const QString &listed, qsizetype read) {
            struct stat info
            {
            };
            const bool same = ::stat(QFile::encodeName(listed).constData(), &info) == 0 &&
                              info.st_dev == failing.st_dev && info.st_ino == failing.st_ino;
            return same && read >= namesRead ? error : 0;
        });
    }
    ~FailingListing() { injectListingFault({}); }
    FailingListing(const FailingListing &) = delete;
    FailingListing &operator=(const FailingListing &) = delete;
};

} // namespace

// A folder of the package whose listing fails, at once or partway through
// (a failing disk), is never taken for one that holds only what was listed:
// a Save As copies what was listed and names the folder among what its copy
// lacks, with the reason.
TEST_F(SaveSafetyTest, AFolderWhoseListingFailsIsNamedByASaveAsBesideWhatWasListed)
{
    const QStringList notes{"a.txt", "b.txt", "c.txt", "d.txt"};
    for (const qsizetype listed : {0, 1}) {
        SCOPED_TRACE("the listing fails after " + std::to_string(listed) + " names");
        const QString root = caseFolder(listed);
        const QString talk = saveNew(newDeck(), root + "/Talk.kestova");
        ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
        for (const QString &note : notes)
            writeFile(talk + "/notes/" + note, "note " + note.toUtf8());
        // The disk fails the document's own reading of it too.
        const FailingListing failing(talk + "/notes", EIO, listed);
        auto document = open(talk);
        ASSERT_TRUE(document);

        const QString copy = root + "/Copy.kestova";
        EXPECT_EQ(lackingOfSaveAs(*document, copy),
                  lackingText({"notes"}, Lacked::unreadable, "Input/output error."));
        const QStringList copied = entries(copy + "/notes");
        EXPECT_EQ(copied.size(), listed) << copied.join(", ").toStdString();
        for (const QString &note : copied)
            EXPECT_EQ(readFile(copy + "/notes/" + note), "note " + note.toUtf8());
        EXPECT_EQ(kindAt(copy + "/notes"),
                  listed > 0 ? QStringLiteral("folder") : QStringLiteral("nothing"));
    }
}

// A package that can no longer be listed once the deck is open (its
// permissions taken away, a disk failing partway through) is never copied
// as what was listed of it, nor as what the document knew of it: a Save As
// saves nothing and says why. Once it can be listed again, a Save As
// copies it whole.
TEST_F(SaveSafetyTest, ASaveAsOfAPackageThatCanNoLongerBeListedSavesNothing)
{
    const struct
    {
        const char *name;
        int error;
        qsizetype listed;
        QString reason;
    } cases[] = {
        {"its permissions taken away", EACCES, 0, "You don’t have permission."},
        {"a disk failing partway through", EIO, 1, "Input/output error."},
    };
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const auto &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = caseFolder(i);
        const QString talk = saveNew(newDeck(), root + "/Talk.kestova");
        ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
        writeFile(talk + "/notes/todo.txt", "rehearse");
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Copied");
        writeFile(talk + "/notes/later.txt", "added since the open");

        const QString copy = root + "/Copy.kestova";
        {
            const FailingListing failing(talk, test.error, test.listed);
            const auto error = document->saveAs(copy);
            ASSERT_TRUE(error) << "saved";
            EXPECT_EQ(error->message, "The document could not be saved: its package "
                                      "“Talk.kestova” could not be read. " +
                                          test.reason);
        }
        EXPECT_EQ(entries(root), QStringList{"Talk.kestova"});
        EXPECT_EQ(document->path(), talk);

        const auto error = document->saveAs(copy);
        ASSERT_FALSE(error) << error->message.toStdString();
        EXPECT_EQ(readFile(copy + "/notes/todo.txt"), QByteArray("rehearse"));
        EXPECT_EQ(readFile(copy + "/notes/later.txt"), QByteArray("added since the open"));
        EXPECT_EQ(readDeck(readFile(copy + "/deck.json"))->title, QStringLiteral("Copied"));
    }
}

// A folder of the package that the user may not read (received in an
// archive, or made by another account) is never taken for an empty one: a
// Save As names it among what its copy lacks, at the top and deep, and a
// save in place leaves it as it was. Run by another program, as an
// ordinary user where the test runs as root (whom permissions do not stop).
TEST_F(SaveSafetyTest, AFolderThatCannotBeReadIsNamedByASaveAsAndLeftAsItIsInPlace)
{
    const QString talk = saveNew(newDeck(), path("Talk.kestova"));
    const QStringList sealed{"Sealed", "notes/deep/sealed"};
    for (const QString &folder : sealed) {
        ASSERT_TRUE(QDir().mkpath(talk + '/' + folder + "/inside"));
        writeFile(talk + '/' + folder + "/inside/kept.txt", "kept");
    }
    writeFile(talk + "/notes/todo.txt", "rehearse");
    QProcess saveAs;
    runAsAnotherUser(saveAs);
    QList<QStringList> before;
    for (const QString &folder : sealed) {
        before.append(treeText(talk + '/' + folder));
        ASSERT_TRUE(QFile::setPermissions(talk + '/' + folder, {}));
    }

    const QString copy = path("Copy.kestova");
    const QString said = saveOnceWith(saveAs, talk, copy);
    EXPECT_TRUE(said.contains(
        "lacking " + lackingText(sealed, Lacked::unreadable, "You don’t have permission.") + '\n'))
        << said.toStdString();
    EXPECT_EQ(readFile(copy + "/notes/todo.txt"), QByteArray("rehearse"));
    for (const QString &folder : sealed)
        EXPECT_EQ(kindAt(copy + '/' + folder), QStringLiteral("nothing")) << folder.toStdString();

    QProcess inPlace;
    runAsNobody(inPlace);
    saveOnceWith(inPlace, talk);
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        const QString folder = talk + '/' + sealed[i];
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0u);
        EXPECT_EQ(treeText(folder), before[i]);
    }
}

// A folder deeper than can be listed with the files the program may hold
// open at once (a limit the test sets on the program that saves) is named
// by a Save As among what its copy lacks, never copied as an empty one;
// every folder above it comes whole. A save in place leaves the whole tree
// as it was.
TEST_F(SaveSafetyTest, AFolderTooDeepToListIsNamedByASaveAsAndLeftAsItIsInPlace)
{
    const QString talk = saveNew(newDeck(), path("Talk.kestova"));
    QString deepest = "notes";
    for (int depth = 0; depth < 150; ++depth)
        deepest += "/d";
    ASSERT_TRUE(QDir().mkpath(talk + '/' + deepest));
    writeFile(talk + '/' + deepest + "/end.txt", "the end");
    const QStringList notesBefore = treeText(talk + "/notes");
    const auto fewFilesOpen = [](QProcess &program) {
        program.setChildProcessModifier([] {
            const rlimit files{96, 96};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    };

    QProcess saveAs;
    fewFilesOpen(saveAs);
    const QString copy = path("Copy.kestova");
    const QString said = saveOnceWith(saveAs, talk, copy);
    const QRegularExpressionMatch named =
        QRegularExpression("lacking .*: “(notes(/d)+)”\\.").match(said);
    ASSERT_TRUE(named.hasMatch()) << said.toStdString();
    const QString folder = named.captured(1);
    EXPECT_EQ(said.mid(said.indexOf("lacking ")),
              "lacking " + lackingText({folder}, Lacked::unreadable, "Too many open files.") +
                  '\n');
    EXPECT_EQ(kindAt(copy + '/' + folder), QStringLiteral("nothing"));
    EXPECT_EQ(kindAt(copy + '/' + QFileInfo(folder).path()), QStringLiteral("folder"));
    EXPECT_EQ(readFile(talk + '/' + deepest + "/end.txt"), QByteArray("the end"));

    QProcess inPlace;
    fewFilesOpen(inPlace);
    saveOnceWith(inPlace, talk);
    EXPECT_EQ(treeText(talk + "/notes"), notesBefore);
}
