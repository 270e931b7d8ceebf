// What a Save As does with folders of the package that cannot be listed:
// never copied as empty ones, named among what the copy lacks, and left as
// they are by a save in place.
#include "save_fixture.h"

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
    EXPECT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    return QString::fromUtf8(program.readAllStandardOutput());
}

} // namespace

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
