// Each failure to open or save a package, and each file a copy lacks, is
// told with its own reason: no permission, no regular file, kept changing,
// missing; and the whole list of what a copy lacks can be had.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "save_fixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// Makes a socket at `path`: bound at a short name first (a socket's name
// has a short limit), then moved there.
bool makeSocketAt(const QString &path)
{
    const QByteArray name = QFile::encodeName(QDir::tempPath()) + "/kestova-test-socket-" +
                            QByteArray::number(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound && ::rename(name.constData(), QFile::encodeName(path).constData()) == 0;
}

// Puts a fifo, a socket, a folder or a link (to a regular file: the deck
// file of a package, for a file in a folder of it) in the place of the file
// at `path`.
using Replacement = std::function<bool(const QString &path)>;
const QList<std::pair<const char *, Replacement>> replacements{
    {"a fifo", [](const QString &path) { return QFile::remove(path) && makeFifo(path); }},
    {"a socket", [](const QString &path) { return QFile::remove(path) && makeSocketAt(path); }},
    {"a folder", [](const QString &path) { return QFile::remove(path) && QDir().mkdir(path); }},
    {"a link",
     [](const QString &path) { return QFile::remove(path) && QFile::link("../deck.json", path); }},
};

} // namespace

// A package that cannot be opened says why: its deck file or its folder may
// not be read (no permission), or its deck file is no regular file; only
// one without a deck file is no deck. Opened by another program, as an
// ordinary user where the test runs as root (whom permissions do not stop).
TEST_F(SaveSafetyTest, OpeningTellsWhyAPackageCannotBeRead)
{
    struct Case
    {
        const char *name;
        std::function<bool(const QString &package)> spoil;
        QString said;
    };
    const QString notRegular = QStringLiteral(
        "The file “Talk.kestova” couldn’t be opened because its deck.json is not a regular file.");
    const auto replaced = [](const Replacement &replace) {
        return [replace](const QString &package) { return replace(package + "/deck.json"); };
    };
    const QList<Case> cases{
        {"a deck file that may not be read",
         [](const QString &package) {
             return QFile::setPermissions(package + "/deck.json", QFileDevice::WriteOwner);
         },
         "The file “Talk.kestova” couldn’t be opened because you don’t have permission to read "
         "its deck.json."},
        {"a folder that may not be read",
         [](const QString &package) { return QFile::setPermissions(package, {}); },
         "The file “Talk.kestova” couldn’t be opened because you don’t have permission to view "
         "it."},
        {"a folder that may be listed but not entered",
         [](const QString &package) {
             return QFile::setPermissions(package,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         "The file “Talk.kestova” couldn’t be opened because you don’t have permission to view "
         "it."},
        {"a folder that may be entered but not listed",
         [](const QString &package) {
             return QFile::setPermissions(package, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
         },
         "The file “Talk.kestova” couldn’t be opened because you don’t have permission to view "
         "it."},
        {"a deck file that is a fifo", replaced(replacements[0].second), notRegular},
        {"a deck file that is a socket", replaced(replacements[1].second), notRegular},
        {"a deck file that is a folder", replaced(replacements[2].second), notRegular},
        {"no deck file",
         [](const QString &package) { return QFile::remove(package + "/deck.json"); },
         "“Talk.kestova” is not a Kestova deck (it has no deck.json)."},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = caseFolder(i);
        const QString talk = saveNew(newDeck(), root + "/Talk.kestova");
        QProcess program;
        runAsAnotherUser(program);
        ASSERT_TRUE(test.spoil(talk));
        program.start(QStringLiteral(OPEN_SAVE_PROGRAM), {talk});
        ASSERT_TRUE(program.waitForFinished(test::expectedWaitMs));
        EXPECT_EQ(program.exitCode(), 3);
        // Only the last line: the program's own, after what Qt may say.
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardError().trimmed()).split('\n').last(),
                  test.said);
        QFile::setPermissions(talk, QFile::permissions(talk) | QFileDevice::ReadOwner |
                                        QFileDevice::ExeOwner);
    }
}

// A file of the package that turns into a fifo, a socket, a folder or a
// link just as a Save As copies it is never read: the copy lacks it and
// says that it is not a regular file, as links and special files are, and
// saves everything else. An image that turns into one while a save in
// place runs fails that save, which says so of the image.
TEST_F(SaveSafetyTest, AFileThatTurnsIntoAnotherKindWhileItIsCopiedIsNamedAsNoRegularFile)
{
    for (qsizetype i = 0; i < replacements.size(); ++i) {
        const auto &[kind, replace] = replacements[i];
        SCOPED_TRACE(kind);
        const QString root = caseFolder(i);
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
        writeFile(talk + "/notes/todo.txt", "rehearse");
        writeFile(talk + "/notes/kept.txt", "kept");
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Copied");

        // The copy has opened the file when it writes where it goes.
        bool replaced = false;
        injectDiskFault([&](DiskStep step, const QString &at) {
            if (step == DiskStep::write && at.endsWith("/notes/todo.txt") && !replaced)
                replaced = replace(talk + "/notes/todo.txt");
            return 0;
        });
        QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
        const QString copy = root + "/Copy.kestova";
        document->saveAsAsync(copy);
        document->waitForSave();
        injectDiskFault({});
        ASSERT_TRUE(replaced);
        ASSERT_EQ(finished.size(), 1);
        ASSERT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
        EXPECT_EQ(finished[0].value(3).toString(),
                  lackingText({"notes/todo.txt"}, Lacked::special));
        EXPECT_EQ(kindAt(copy + "/notes/todo.txt"), QStringLiteral("nothing"));
        EXPECT_EQ(readFile(copy + "/notes/kept.txt"), QByteArray("kept"));

        // In place, once the save has put its images in place, as its deck
        // takes its place.
        auto inPlace = open(talk);
        ASSERT_TRUE(inPlace);
        retitle(*inPlace, "Saved");
        const QString image = talk + "/media/" + mediaFileName(m_red);
        replaced = false;
        injectDiskFault([&](DiskStep step, const QString &at) {
            if (step == DiskStep::place && at.endsWith("/deck.json") && !replaced)
                replaced = replace(image);
            return 0;
        });
        const auto error = inPlace->save();
        injectDiskFault({});
        ASSERT_TRUE(replaced);
        ASSERT_TRUE(error) << "saved without its image";
        EXPECT_EQ(error->message,
                  QStringLiteral("The image of slide 1 could not be read. It is not a regular "
                                 "file."));
    }
}

// A copy that lacks files for several reasons tells each with its reason,
// naming a few of each; the whole list, a line each under its reason, is
// told beside it, for the window to show on request. A copy that lacks few
// names them all, and has no list beside.
TEST_F(SaveSafetyTest, WhatACopyLacksIsToldByReasonAndListedWhole)
{
    const QString talk = saveNew(newDeck(), path("Talk.kestova"));
    ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
    QStringList removed;
    for (int i = 0; i < 12; ++i) {
        removed.append(QStringLiteral("notes/%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        writeFile(talk + '/' + removed.last(), "note");
    }
    const QStringList specials{"fifo", "notes/fifo"};
    for (const QString &special : specials)
        ASSERT_TRUE(makeFifo(talk + '/' + special));
    auto document = open(talk);
    ASSERT_TRUE(document);
    for (const QString &file : std::as_const(removed))
        ASSERT_TRUE(QFile::remove(talk + '/' + file));

    QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
    document->saveAsAsync(path("Copy.kestova"));
    document->waitForSave();
    ASSERT_EQ(finished.size(), 1);
    ASSERT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
    const QString someNamed = QLocale().createSeparatedList(
        {"“notes/00.txt”", "“notes/01.txt”", "“notes/02.txt”", "“notes/03.txt”", "8 more"});
    EXPECT_EQ(finished[0].value(3).toString(),
              "The saved package lacks what could not be found when the deck was saved: " +
                  someNamed + ". " + lackingText(specials, Lacked::special));
    QStringList lines{"Could not be found when the deck was saved:"};
    for (const QString &file : std::as_const(removed))
        lines.append("“" + file + "”");
    lines += {"", "Not a regular file (links and special files are never copied):", "“fifo”",
              "“notes/fifo”"};
    EXPECT_EQ(finished[0].value(4).toString(), lines.join('\n'));

    // Few: all named, no list beside.
    auto again = open(path("Copy.kestova"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(makeFifo(path("Copy.kestova/fifo")));
    auto reopened = open(path("Copy.kestova"));
    ASSERT_TRUE(reopened);
    QSignalSpy told(reopened.get(), &DeckDocument::saveFinished);
    reopened->saveAsAsync(path("Again.kestova"));
    reopened->waitForSave();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].value(3).toString(), lackingText({"fifo"}, Lacked::special));
    EXPECT_EQ(told[0].value(4).toString(), QString());
}

// A folder of work that a save leaves and that may not be read (old
// previews, kept unreadable, that a save set aside; what a killed save
// left so) is removed by the save itself, or by the next open. Run by
// another program, as an ordinary user where the test runs as root.
TEST_F(SaveSafetyTest, AFolderOfWorkThatMayNotBeReadIsRemovedAllTheSame)
{
    const QString config = path("config");
    ASSERT_TRUE(QDir().mkpath(config));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config);
    const QString previews = saveNew(newDeck(), path("Previews.kestova"));
    const QString killed = saveNew(newDeck(), path("Killed.kestova"));
    ASSERT_TRUE(QDir().mkpath(killed + "/old/deep"));
    writeFile(killed + "/old/deep/Thumbnail.png", "old");
    QProcess names;
    runAsAnotherUser(names);
    names.setProcessEnvironment(environment);
    // What this user's program would name such work, with its secret.
    names.start(QStringLiteral(WORK_NAMES_PROGRAM), {killed + "/QuickLook", killed + "/old"});
    ASSERT_TRUE(names.waitForFinished(test::expectedWaitMs));
    ASSERT_EQ(names.exitCode(), 0);
    const QString work = decodedFileName(names.readAllStandardOutput().trimmed());
    ASSERT_TRUE(QDir().rename(killed + "/old", work));

    for (const QString &sealed : {previews + "/QuickLook", work + "/deep", work})
        ASSERT_TRUE(QFile::setPermissions(sealed, {}));
    for (const QString &package : {previews, killed}) {
        SCOPED_TRACE(package.toStdString());
        QProcess program;
        runAsNobody(program);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(OPEN_SAVE_PROGRAM), {package});
        ASSERT_TRUE(program.waitForFinished(test::expectedWaitMs));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_EQ(entries(package), QStringList({"QuickLook", "deck.json", "media"}));
    }
}
