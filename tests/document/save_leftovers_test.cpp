// What a save removes and what it leaves: files that come into a package
// while it runs, the work of killed saves beside and inside packages,
// packages set aside, and what a save cannot remove.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "document/work_folder.h"
#include "model/deck_json.h"
#include "save_fixture.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

// Files that come into the package while a save runs stay, wherever they
// are: at the top, in a folder of their own, in the images folder under any
// name, an image the deck names among them. The save drops the image the
// deck no longer shows all the same.
TEST_F(SaveSafetyTest, FilesAddedWhileASaveRunsAreKept)
{
    const QByteArray green = imageBytes(Qt::green);
    const QByteArray yellow = imageBytes(Qt::yellow);
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
    const QString package = saveNew(deck, path("Deck.kestova"));
    auto document = open(package);
    ASSERT_TRUE(document);
    Deck edited = document->deck();
    edited.slides.last() = imageSlide(green);
    document->setDeck(edited);

    const QList<std::pair<QString, QByteArray>> added{
        {"notes.txt", "notes"},
        {"photos/a.jpg", "a"},
        {"photos/b.jpg", "b"},
        {"photos/c.jpg", "c"},
        {"media/Holiday.JPG", "holiday"},
        // Never read by the save, though named as it names images.
        {"media/" + mediaFileName(yellow), yellow},
        // Named by the deck saved.
        {"media/" + mediaFileName(green), green},
    };
    bool full = false;
    // The work folder is full once its first piece takes its place.
    injectDiskFault([&](DiskStep step, const QString &) {
        if (step == DiskStep::place && !std::exchange(full, true)) {
            QDir().mkpath(package + "/photos");
            for (const auto &[name, bytes] : added)
                writeFile(package + '/' + name, bytes);
        }
        return 0;
    });
    const auto error = document->save();
    injectDiskFault({});
    ASSERT_FALSE(error) << error->message.toStdString();
    ASSERT_TRUE(full);

    for (const auto &[name, bytes] : added)
        EXPECT_EQ(readFile(package + '/' + name), bytes) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(package + "/media/" + mediaFileName(m_blue)));
    EXPECT_EQ(open(package)->deck().slides[1].imageData, green);
    expectEveryNamedImagePresent(package);
    EXPECT_EQ(sorted(entries(package)),
              sorted({"QuickLook", "deck.json", "media", "notes.txt", "photos"}));
}

// What killed saves leave goes with the next open or save of a package in
// its folder, and only what this program can prove it made:
// a folder of this user's under a name it makes, the name's check and all,
// that is the very folder the name was given to, in the folder it was
// given in, held by no running save; or an empty folder of work killed
// before it took such a name. A package set aside goes back to its own
// place alone. Anything else is left as it is, whatever its name suggests
// (a folder of the user's put at a name that was seen, above all); no link
// is followed.
TEST_F(SaveSafetyTest, OnlyWorkThisProgramMadeIsCleanedAway)
{
    const QString package = saveNew(newDeck(), path("Deck.kestova"));
    const QString gone = saveNew(newDeck(), path("Gone.kestova"));
    // Names that share their first 40 characters.
    const QString longA =
        saveNew(newDeck(), path("Quarterly review 2025 - board meeting draft A.kestova"));
    const QString longB =
        saveNew(newDeck(), path("Quarterly review 2025 - board meeting draft B.kestova"));
    ASSERT_TRUE(QDir().mkpath(path("Outside")));
    writeFile(path("outside.txt"), "outside");
    // An identity of something that stands in no package's place.
    const FileIdentity elsewhere = *diskIdentity(path("outside.txt"));
    // Set aside by killed Save As whose new packages never came.
    leftAside(gone, gone, elsewhere);
    const QString longAside = leftAside(longA, longA, elsewhere);

    enum Goes { never, withOpen, withSave };
    struct Leftover
    {
        QString what;
        QString path;
        Goes goes;
    };
    QList<Leftover> leftovers;
    // A folder with files in it at `where`.
    const auto filled = [](const QString &where) {
        EXPECT_TRUE(QDir().mkpath(where + "/inner"));
        writeFile(where + "/inner/work.txt", "work");
        return where;
    };
    const auto folder = [&](const QString &what, const QString &where, Goes goes) {
        leftovers.append({what, filled(where), goes});
        return where;
    };
    // A folder made beside `beside`, ready to take a name there.
    int made = 0;
    const auto madeBeside = [&](const QString &beside) {
        return filled(QFileInfo(beside).path() + QStringLiteral("/made-%1").arg(++made));
    };
    const auto work = [&](const QString &what, const QString &beside, Goes goes) {
        return folder(what, leftAsWork(madeBeside(beside), beside), goes);
    };
    const auto aside = [&](const QString &what, const FileIdentity &replacement, Goes goes) {
        return folder(what, leftAside(madeBeside(package), package, replacement), goes);
    };
    work("work beside the package", package, withOpen);
    work("work inside the package", package + "/deck.json", withOpen);
    work("work beside another package", path("Other.kestova"), withOpen);
    aside("the package set aside, its replacement in its place", *diskIdentity(package), withOpen);
    aside("the package set aside, another in its place", elsewhere, never);
    const QString empty = stagingPathBeside(package);
    ASSERT_TRUE(QDir().mkdir(empty));
    leftovers.append({"work killed before it took its proving name", empty, withOpen});
    folder("a folder of the user's at the name of work killed so", stagingPathBeside(package),
           never);
    // Proving names that were seen, with a folder of the user's put there.
    const QStringList seen{work("a folder of the user's at the name of work", package, never),
                           aside("a folder of the user's at the name of a package set aside",
                                 *diskIdentity(package), never)};
    for (const QString &name : seen) {
        ASSERT_EQ(removeFromDisk(name), 0);
        ASSERT_TRUE(QDir().rename(filled(path("Thesis")), name));
        writeFile(name + "/thesis.txt", "mine");
    }
    // Work of a save in another folder, moved here under its own name.
    ASSERT_TRUE(QDir().mkpath(path("Away")));
    const QString away =
        leftAsWork(madeBeside(path("Away/Deck.kestova")), path("Away/Deck.kestova"));
    const QString moved = path(QFileInfo(away).fileName());
    ASSERT_TRUE(QDir().rename(away, moved));
    leftovers.append({"work moved here from another folder", moved, never});
    const QString held = work("work a running save holds", package, never);
    const int heldFolder = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY);
    std::optional<UserLock> holding(std::in_place, heldFolder);
    ASSERT_TRUE(holding->isHeld());
    if (::geteuid() == 0) {
        const QString theirs = work("another user's work", package, never);
        ASSERT_EQ(::lchown(QFile::encodeName(theirs).constData(), nobody, nobody), 0);
    }
    // Names this program makes on what it never makes there.
    const auto madeHere = [&](const QString &what, const QString &where, bool made) {
        ASSERT_TRUE(made) << what.toStdString();
        leftovers.append({what, where, never});
    };
    const QString file = stagingPathBeside(package);
    writeFile(file, "a file");
    madeHere("a file", file, true);
    const QString link = stagingPathBeside(package);
    madeHere("a link", link, QFile::link(path("Outside"), link));
    const QString hardLink = stagingPathBeside(package);
    madeHere("a hard link", hardLink,
             ::link(QFile::encodeName(path("outside.txt")).constData(),
                    QFile::encodeName(hardLink).constData()) == 0);
    // Names that only look alike.
    QString forged = QFileInfo(stagingPathBeside(package)).fileName();
    forged.back() = forged.back() == u'0' ? u'1' : u'0';
    for (const QString &name : {QStringLiteral(".kestova-saving-my-old-presentation"), forged,
                                QStringLiteral(".kestova-saving-Deck.kestova-0a1b2c3d4e5f6"),
                                QStringLiteral(".kestova-saving-Deck.kestova-0a1b2c3d4e5f"),
                                QStringLiteral(".kestova-saving-Deck.kestova-notes"),
                                QStringLiteral(".kestova-saving-Deck.kestova-0a1b2c3d4e5f6a"),
                                QStringLiteral("kestova-saving-Deck.kestova-0a1b2c3d4e5f6"),
                                QStringLiteral(".kestova-saving--0a1b2c3d4e5f6"),
                                QStringLiteral(".kestova-aside-Lost.kestova-backupjanuary"),
                                package + "/.kestova-saving-drafts-2024decemberx",
                                package + "/.kestova-aside-media-oldpictures01"}) {
        folder(name, name.startsWith(u'/') ? name : path(name), never);
    }
    ASSERT_TRUE(QDir().mkpath(path(".kestova-saving-Proj-0123456789xyz")));
    const QString inner =
        saveNew(newDeck(), path(".kestova-saving-Proj-0123456789xyz") + "/Inner.kestova");
    leftovers.append({"a deck in a folder named like work", inner, never});
    writeFile(path(".kestova-saving-notes.txt-0123456789abc"), "notes");
    leftovers.append(
        {"a file named like work", path(".kestova-saving-notes.txt-0123456789abc"), never});

    const auto expectLeft = [&](Goes gone) {
        for (const Leftover &leftover : std::as_const(leftovers)) {
            const bool there =
                QFileInfo(leftover.path).exists() || QFileInfo(leftover.path).isSymLink();
            EXPECT_EQ(there, leftover.goes == never || leftover.goes > gone)
                << leftover.what.toStdString();
        }
        EXPECT_EQ(readFile(path("outside.txt")), QByteArray("outside"));
        EXPECT_TRUE(QFileInfo(path("Outside")).isDir());
        EXPECT_TRUE(open(inner));
        for (const QString &name : seen)
            EXPECT_EQ(readFile(name + "/thesis.txt"), QByteArray("mine"));
    };
    // An open clears the others' work too (a killed Save As's partial copy
    // beside its target among it), and puts back a package set aside that
    // its name shows the place of; so does a save into the folder.
    ASSERT_TRUE(open(package));
    expectLeft(withOpen);
    EXPECT_TRUE(open(gone));
    auto document = open(package);
    ASSERT_TRUE(document);
    retitle(*document, "Saved");
    ASSERT_FALSE(document->save());
    expectLeft(withSave);
    EXPECT_TRUE(open(gone));
    EXPECT_FALSE(QFileInfo::exists(path("Lost.kestova")));

    // A name cut short does not show its place: the package set aside goes
    // back when its own package is opened, never another's.
    EXPECT_TRUE(QFileInfo(longAside).isDir());
    ASSERT_TRUE(open(longB));
    EXPECT_TRUE(QFileInfo(longAside).isDir());
    ASSERT_TRUE(open(longA));
    EXPECT_FALSE(QFileInfo::exists(longAside));

    // Work let go of goes with the next save.
    holding.reset();
    ::close(heldFolder);
    ASSERT_FALSE(document->save());
    EXPECT_FALSE(QFileInfo::exists(held));
}

// A package that a killed Save As had set aside is back in its place before
// anything can take it. A Save As onto that place, chosen while it stood
// empty, is refused, since the user was asked nothing; the next one
// replaces it.
TEST_F(SaveSafetyTest, APackageSetAsideIsReplacedOnlyWhenAskedAgain)
{
    const QString target = saveNew(newDeck(), path("Target.kestova"));
    for (int i = 0; i < 30; ++i)
        writeFile(target + QStringLiteral("/notes-%1.txt").arg(i), QByteArray::number(i));
    const QStringList before = treeText(target);
    // As a killed Save As leaves it: the new package still in its work
    // folder, the old one set aside.
    ASSERT_TRUE(QDir().mkpath(path("staged")));
    const QString staged = leftAsWork(path("staged"), target);
    leftAside(target, target, *diskIdentity(staged));

    Deck other = newDeck();
    other.title = QStringLiteral("Other");
    DeckDocument document(other);
    const auto refused = document.saveAs(target);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message,
              QStringLiteral("“Target.kestova” had been set aside by a save that was cut short "
                             "and is back in its place now. Save again to replace it."));
    EXPECT_EQ(treeText(target), before);
    EXPECT_EQ(entries(m_dir.path()), QStringList{"Target.kestova"});
    EXPECT_TRUE(document.path().isEmpty());

    const auto error = document.saveAs(target);
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(open(target)->deck().title, QStringLiteral("Other"));
    EXPECT_EQ(entries(target), QStringList({"QuickLook", "deck.json", "media"}));
}

// A package that this user may not remove whole is not replaced: Save As
// says why and leaves it as it was, with nothing beside it. So for a package
// that may not be changed, one whose images folder may not be, and one
// holding another user's file in a shared folder with the sticky bit, whose
// files only their owners may remove. Run by another program, as an
// ordinary user where the test runs as root.
TEST_F(SaveSafetyTest, APackageThatCannotBeRemovedIsNotReplaced)
{
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    struct Case
    {
        const char *name;
        std::function<void(const QString &target)> guard;
    };
    const QList<Case> cases{
        {"a read-only package",
         [&](const QString &target) { ASSERT_TRUE(QFile::setPermissions(target, readOnly)); }},
        {"a read-only images folder",
         [&](const QString &target) {
             ASSERT_TRUE(QFile::setPermissions(target + "/media", readOnly));
         }},
        {"another user's file in a shared sticky folder",
         [&](const QString &target) {
             const QByteArray shared = QFile::encodeName(target + "/shared");
             ASSERT_EQ(::mkdir(shared.constData(), 0777), 0);
             ASSERT_EQ(::chmod(shared.constData(), 01777), 0);
             writeFile(target + "/shared/theirs.txt", "theirs");
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Without root the test's own folder is the shared one, which its
        // owner may clear.
        if (::geteuid() != 0 && &test == &cases.last())
            continue;
        const QString root = path(test.name);
        ASSERT_TRUE(QDir().mkpath(root));
        const QString source = saveNew(newDeck(), root + "/Source.kestova");
        const QString target = saveNew(newDeck(), root + "/Target.kestova");
        QProcess program;
        runAsAnotherUser(program);
        // What the test makes now is root's.
        test.guard(target);
        const QStringList before = treeText(root);
        program.start(QStringLiteral(OPEN_SAVE_PROGRAM), {source, target});
        ASSERT_TRUE(program.waitForFinished(test::expectedWaitMs));
        EXPECT_EQ(program.exitCode(), 4);
        // Only the last line: the program's own, after what Qt may say.
        EXPECT_EQ(QString::fromUtf8(program.readAllStandardError().trimmed()).split('\n').last(),
                  QStringLiteral("“Target.kestova” can’t be replaced because you don’t have "
                                 "permission to remove it."));
        EXPECT_EQ(treeText(root), before);
        for (const QString &folder : {target, target + "/media"})
            QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner);
    }
}

// What a save cannot remove of what it replaced is named to the user, where
// it is; the next save into the folder takes it away.
TEST_F(SaveSafetyTest, WhatASaveCannotRemoveIsNamedWhereItIs)
{
    const QString source = saveNew(newDeck(), path("Source.kestova"));
    const QString target = saveNew(newDeck(), path("Target.kestova"));
    auto document = open(source);
    ASSERT_TRUE(document);
    QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
    // The folder of work that holds the package replaced (not the one where
    // the disk was tried first) cannot be removed.
    injectDiskFault([](DiskStep step, const QString &path) {
        const bool replaced =
            QFileInfo(path).fileName().startsWith(".kestova-saving-Target.kestova-") &&
            QFileInfo::exists(path + "/deck.json");
        return step == DiskStep::remove && replaced ? EACCES : 0;
    });
    document->saveAsAsync(target);
    document->waitForSave();
    injectDiskFault({});

    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_EQ(finished[0][1].toString(), QString());
    const QStringList work = entries(m_dir.path()).filter(".kestova-saving-Target.kestova-");
    ASSERT_EQ(work.size(), 1);
    EXPECT_EQ(finished[0][2].toString(),
              QStringLiteral("What the save replaced could not be removed: it is in “%1”. You "
                             "don’t have permission.")
                  .arg(path(work[0])));
    EXPECT_TRUE(QFileInfo::exists(path(work[0]) + "/deck.json"));
    EXPECT_EQ(document->path(), target);

    retitle(*document, "Saved again");
    ASSERT_FALSE(document->save());
    EXPECT_EQ(entries(m_dir.path()), QStringList({"Source.kestova", "Target.kestova"}));
}

namespace {

// Who made a name shaped like those of a save's work.
enum class Maker {
    // This program, with this user's secret.
    here,
    // Another user's Kestova: another configuration folder, another secret.
    anotherUser,
    // Anybody, with the check earlier versions made of the name alone.
    fromTheName,
};

// The check earlier versions made: anybody can make it from the name.
QString checkFromTheName(const QStringList &parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : parts) {
        hash.addData(encodedPath(part));
        hash.addData(QByteArrayView("\0", 1));
    }
    quint64 value = 0;
    for (const char byte : hash.result().first(8))
        value = (value << 8) | quint8(byte);
    QString text(7, u'0');
    for (int i = 6; i >= 0; --i, value /= 36)
        text[i] = QLatin1Char("0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    return text;
}

// Moves the folder `folder` to a name for work beside `path`, or, given the
// path of its replacement, to one for a package set aside from `path`, as
// `maker` makes it for that folder; returns the name.
QString movedToMadeName(Maker maker, const QTemporaryDir &dir, const QString &folder,
                        const QString &path, const QString &replacement = QString())
{
    QString name;
    switch (maker) {
    case Maker::here:
        return replacement.isEmpty() ? leftAsWork(folder, path)
                                     : leftAside(folder, path, *diskIdentity(replacement));
    case Maker::anotherUser: {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", dir.filePath("another-users-config"));
        program.setProcessEnvironment(environment);
        QStringList arguments{path, folder};
        if (!replacement.isEmpty())
            arguments.append(replacement);
        program.start(QStringLiteral(WORK_NAMES_PROGRAM), arguments);
        EXPECT_TRUE(program.waitForFinished(test::expectedWaitMs));
        EXPECT_EQ(program.exitCode(), 0);
        name = decodedFileName(program.readAllStandardOutput().trimmed());
        // The program makes a name of work unless it is given the replacement.
        EXPECT_EQ(QFileInfo(name).fileName().startsWith(".kestova-aside-"), !replacement.isEmpty())
            << name.toStdString();
        break;
    }
    case Maker::fromTheName: {
        const QFileInfo info(path);
        const QString place = info.fileName();
        const QString number = QStringLiteral("0a1b2c");
        if (replacement.isEmpty()) {
            name = info.path() + "/.kestova-saving-" + place.left(40) + '-' + number +
                   checkFromTheName({".kestova-saving-", place.left(40), number});
            break;
        }
        const FileIdentity identity = *diskIdentity(replacement);
        name = info.path() + "/.kestova-aside-" + place.left(40) + '-' + number +
               checkFromTheName({".kestova-aside-", place, number}) +
               checkFromTheName({".kestova-aside-", place, number, QString::number(identity.device),
                                 QString::number(identity.inode)});
        break;
    }
    }
    EXPECT_TRUE(QDir().rename(folder, name)) << name.toStdString();
    return name;
}

} // namespace

// Names shaped like those of a save's work but made without this user's
// secret, whether by another user's Kestova or from the name alone, as
// earlier versions checked them: wherever they stand (beside packages and
// inside them, in a folder saved in, at a Save As target, in the place of
// an open package that was deleted), none is removed, put back or written
// into. The same names made here are cleaned away and put back.
TEST_F(SaveSafetyTest, NamesMadeWithoutThisUsersSecretAreNeverTakenForTheProgramsOwn)
{
    const QList<std::pair<Maker, const char *>> makers{{Maker::here, "made here"},
                                                       {Maker::anotherUser, "another user's"},
                                                       {Maker::fromTheName, "from the name"}};
    for (const auto &[maker, makerName] : makers) {
        SCOPED_TRACE(makerName);
        const bool ours = maker == Maker::here;
        const QString root = path(makerName);
        ASSERT_TRUE(QDir().mkpath(root));
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        const QString other = saveNew(newDeck(), root + "/Other.kestova");
        const QString longB =
            saveNew(newDeck(), root + "/Quarterly review 2025 - board meeting draft B.kestova");
        const QString gone = saveNew(newDeck(), root + "/Gone.kestova");

        // A folder under the name, holding something of its own.
        int made = 0;
        const auto folderNamed = [&](const QString &inside, const QString &forPath,
                                     const QString &replacement = QString()) {
            const QString folder =
                QFileInfo(forPath).path() + QStringLiteral("/made-%1").arg(++made);
            EXPECT_TRUE(QDir().mkpath(folder));
            writeFile(folder + '/' + inside, "kept");
            return movedToMadeName(maker, m_dir, folder, forPath, replacement);
        };
        ASSERT_TRUE(QDir().mkpath(root + "/made"));
        saveNew(newDeck(), root + "/made/Inner.kestova");
        const QString beside = movedToMadeName(maker, m_dir, root + "/made", talk);
        const QString inside = folderNamed("a.txt", talk + "/deck.json");
        const QString sharingForty =
            folderNamed("a.txt", root + "/Quarterly review 2025 - board meeting draft A.kestova");
        const QString mediaAside = folderNamed("a.png", talk + "/media", talk + "/media");
        const QStringList besideBefore = treeText(beside);

        // Opening a package whose name shares the first 40 characters.
        ASSERT_TRUE(open(longB));
        EXPECT_EQ(QFileInfo::exists(sharingForty), !ours);
        // A save of another package in the folder.
        auto otherDocument = open(other);
        ASSERT_TRUE(otherDocument);
        retitle(*otherDocument, "Saved");
        ASSERT_FALSE(otherDocument->save());
        EXPECT_EQ(QFileInfo::exists(beside), !ours);
        if (!ours) {
            EXPECT_EQ(treeText(beside), besideBefore);
            EXPECT_TRUE(open(beside + "/Inner.kestova"));
        }
        // Opening and saving the package they lie in.
        auto talkDocument = open(talk);
        ASSERT_TRUE(talkDocument);
        retitle(*talkDocument, "Saved");
        ASSERT_FALSE(talkDocument->save());
        EXPECT_EQ(QFileInfo::exists(inside), !ours);
        EXPECT_EQ(QFileInfo::exists(mediaAside), !ours);

        // A package set aside from a Save As target: another's goes back
        // only when it is this user's.
        const QString budget = root + "/Budget.kestova";
        saveNew(newDeck(), root + "/Sent.kestova");
        writeFile(root + "/Sent.kestova/page.html", "the sender's");
        const QString budgetAside =
            movedToMadeName(maker, m_dir, root + "/Sent.kestova", budget, other);
        const QStringList budgetAsideBefore = treeText(budgetAside);
        Deck mine = newDeck();
        mine.title = QStringLiteral("Mine");
        DeckDocument budgetDocument(mine);
        const auto budgetError = budgetDocument.saveAs(budget);
        EXPECT_EQ(bool(budgetError), ours);
        EXPECT_EQ(QFileInfo::exists(budget + "/page.html"), ours);
        if (!ours) {
            EXPECT_EQ(open(budget)->deck().title, QStringLiteral("Mine"));
            EXPECT_EQ(treeText(budgetAside), budgetAsideBefore);
        }

        // A package set aside from the place of an open package that was
        // deleted goes back only when it is this user's, and a save writes
        // into it never: it is not the package the document opened.
        auto goneDocument = open(gone);
        ASSERT_TRUE(goneDocument);
        ASSERT_EQ(removeFromDisk(gone), 0);
        saveNew(newDeck(), root + "/Sent.kestova");
        writeFile(root + "/Sent.kestova/index.html", "the sender's");
        writeFile(root + "/Sent.kestova/notes-from-sender.txt", "the sender's");
        const QString goneAside =
            movedToMadeName(maker, m_dir, root + "/Sent.kestova", gone, other);
        const QStringList goneAsideBefore = treeText(goneAside);
        retitle(*goneDocument, "Saved");
        EXPECT_EQ(bool(goneDocument->save()), ours);
        EXPECT_EQ(open(gone)->deck().title == QStringLiteral("Saved"), !ours);
        EXPECT_EQ(readFile(gone + "/index.html"), ours ? QByteArray("the sender's") : QByteArray());
        if (!ours) {
            EXPECT_EQ(entries(gone), QStringList({"QuickLook", "deck.json", "media"}));
            EXPECT_EQ(treeText(goneAside), goneAsideBefore);
        }
    }
}

// Another program may write the package's deck while a save runs without
// waiting for its turn (another user's, or one of an earlier version),
// saving it as a new file in its place: as the save's deck takes its
// place (the save then swaps it out), or after. Every image its deck names
// stays, though the save drops it.
TEST_F(SaveSafetyTest, TheImagesADeckWrittenMeanwhileByAnotherProgramNamesStay)
{
    const QByteArray green = imageBytes(Qt::green);
    struct Case
    {
        const char *name;
        // The step of the save, and the time it comes, when the other
        // program saves.
        QString place;
        int time;
        // The deck there at the end is the other program's.
        bool theirsStays;
    };
    const QList<Case> cases{
        {"as the deck takes its place", "/deck.json", 1, false},
        // The new previews take their place after the deck, before the
        // images it dropped go.
        {"once the deck is in place", "/QuickLook", 2, true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
        const QString package = saveNew(deck, caseFolder(i) + "/Deck.kestova");
        const QByteArray foreignDeck = readFile(package + "/deck.json");
        auto document = open(package);
        ASSERT_TRUE(document);
        Deck edited = document->deck();
        edited.slides.last() = imageSlide(green);
        document->setDeck(edited);

        int steps = 0;
        injectDiskFault([&](DiskStep step, const QString &at) {
            if (step == DiskStep::place && at.endsWith(test.place) && ++steps == test.time) {
                writeFile(package + "/theirs.json", foreignDeck);
                EXPECT_EQ(::rename(QFile::encodeName(package + "/theirs.json").constData(),
                                   QFile::encodeName(package + "/deck.json").constData()),
                          0);
            }
            return 0;
        });
        const auto error = document->save();
        injectDiskFault({});
        ASSERT_FALSE(error) << error->message.toStdString();
        ASSERT_GE(steps, test.time);

        EXPECT_EQ(readFile(package + "/deck.json") == foreignDeck, test.theirsStays);
        expectEveryNamedImagePresent(package);
        EXPECT_EQ(sorted(entries(package + "/media")),
                  sorted({mediaFileName(m_red), mediaFileName(m_blue), mediaFileName(green)}));
    }
}

// Save As carries every file the package holds at that moment, those that
// came into it after it was opened or saved as well.
TEST_F(SaveSafetyTest, SaveAsCarriesWhatCameIntoThePackageSinceItWasRead)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red)};
    const QString talk = saveNew(deck, path("Talk.kestova"));
    writeFile(talk + "/notes.txt", "notes");
    ASSERT_TRUE(QDir().mkpath(talk + "/photos"));
    writeFile(talk + "/photos/a.jpg", "a");
    auto document = open(talk);
    ASSERT_TRUE(document);

    const QString talk3 = path("Talk3.kestova");
    ASSERT_FALSE(document->saveAs(talk3));
    writeFile(talk3 + "/late.txt", "late");
    ASSERT_TRUE(QDir().mkpath(talk3 + "/late-photos/deep"));
    writeFile(talk3 + "/late-photos/b.jpg", "b");
    writeFile(talk3 + "/late-photos/deep/c.jpg", "c");
    writeFile(talk3 + "/photos/d.jpg", "d");

    const QString talk4 = path("Talk4.kestova");
    const auto error = document->saveAs(talk4);
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(document->path(), talk4);
    EXPECT_EQ(sorted(entries(talk4)), sorted({"QuickLook", "deck.json", "late-photos", "late.txt",
                                              "media", "notes.txt", "photos"}));
    for (const char *file : {"late.txt", "late-photos/b.jpg", "late-photos/deep/c.jpg",
                             "photos/a.jpg", "photos/d.jpg", "notes.txt"})
        EXPECT_EQ(readFile(talk4 + '/' + file), readFile(talk3 + '/' + file)) << file;
    EXPECT_EQ(open(talk4)->deck().slides[0].imageData, m_red);
}

// The work of a save beside a package, as anyone listing the folder sees it
// while the save runs, is named after the first characters of the package's
// name, cut between whole characters: never half an emoji (written as "?"),
// a flag without its second half or a letter without its accents. Saved
// anew and saved again in place.
TEST_F(SaveSafetyTest, WorkBesideAPackageShowsWholeCharactersOfItsName)
{
    const QList<std::pair<const char *, QString>> names{
        {"an emoji across the cut", QString(39, u'a') + QStringLiteral("\U0001F600 talk.kestova")},
        {"a flag across the cut",
         QString(38, u'b') + QStringLiteral("\U0001F1EB\U0001F1F7 talk.kestova")},
        {"accents across the cut",
         QString(39, u'c') + QStringLiteral("e\u0301\u0327 talk.kestova")},
    };
    const QRegularExpression work(QStringLiteral("^\\.kestova-[a-z]+-(.*)-[0-9a-z]+$"));
    for (const auto &[what, name] : names) {
        SCOPED_TRACE(what);
        const QString package = path(name);
        QStringList seen;
        injectDiskFault([&](DiskStep, const QString &) {
            for (const QString &child : childNames(m_dir.path())) {
                if (child.startsWith(QStringLiteral(".kestova-")) && !seen.contains(child))
                    seen.append(child);
            }
            return 0;
        });
        DeckDocument document(newDeck());
        const auto savedAnew = document.saveAs(package);
        retitle(document, "Again");
        const auto savedAgain = document.save();
        injectDiskFault({});
        ASSERT_FALSE(savedAnew) << savedAnew->message.toStdString();
        ASSERT_FALSE(savedAgain) << savedAgain->message.toStdString();

        ASSERT_FALSE(seen.isEmpty());
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
        for (const QString &child : seen) {
            SCOPED_TRACE(child.toStdString());
            const QRegularExpressionMatch match = work.match(child);
            ASSERT_TRUE(match.hasMatch());
            const QString stem = match.captured(1);
            EXPECT_FALSE(stem.isEmpty());
            EXPECT_TRUE(name.startsWith(stem));
            characters.setPosition(stem.size());
            EXPECT_TRUE(characters.isAtBoundary());
        }
    }
}

// A Save As leaves out of its copy only the work of saves: a folder of work
// that a killed save of any program left (marked as such, since where this
// user's secret cannot be kept each program has one of its own, and the
// work its killed saves left stays unproven and uncleaned), and the work of
// a running save, which proves itself. Files and folders of the user's that
// only look alike (named as work or as a package set aside, even holding a
// file named as the mark) come along, and so does a package another program
// set aside, which nothing tells from the user's. Nothing is named as
// lacking.
TEST_F(SaveSafetyTest, ASaveAsLeavesOutOnlyTheWorkOfSaves)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red)};
    const QString talk = saveNew(deck, path("Talk.kestova"));
    writeFile(talk + "/notes.txt", "notes");
    // Moves the folder `folder` of the package to the name a program with
    // another secret gives it (arguments as the work names program takes);
    // its name in the package.
    const auto leftBy = [&](const QString &folder, const QStringList &arguments) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_dir.filePath("another-programs-config"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(WORK_NAMES_PROGRAM), arguments);
        EXPECT_TRUE(program.waitForFinished(test::expectedWaitMs));
        const QString name = decodedFileName(program.readAllStandardOutput().trimmed());
        EXPECT_TRUE(QDir().rename(folder, name)) << name.toStdString();
        return QFileInfo(name).fileName();
    };
    // A folder `name` in the package holding a file.
    const auto filled = [&](const QString &name) {
        EXPECT_TRUE(QDir().mkpath(talk + '/' + name));
        writeFile(talk + '/' + name + "/kept.txt", name.toUtf8());
        return talk + '/' + name;
    };
    struct Row
    {
        QString what;
        QString name;
        bool carried;
    };
    QList<Row> rows;
    {
        const QString work = filled("work");
        ASSERT_TRUE(markAsWork(work));
        rows.append({"work another program's killed save left",
                     leftBy(work, {talk + "/deck.json", work}), false});
    }
    const QString running = leftAsWork(filled("running"), talk + "/deck.json");
    const int runningFolder =
        ::open(QFile::encodeName(running).constData(), O_RDONLY | O_DIRECTORY);
    std::optional<UserLock> holding(std::in_place, runningFolder);
    ASSERT_TRUE(holding->isHeld());
    rows.append({"work of a running save, not marked yet", QFileInfo(running).fileName(), false});
    rows.append(
        {"a package another program set aside",
         leftBy(filled("old-media"), {talk + "/media", talk + "/old-media", talk + "/media"}),
         true});
    rows.append(
        {"the user's folder named as a package set aside",
         QFileInfo(filled(".kestova-aside-talk-000000abcdefghij0123456789abcdefghij")).fileName(),
         true});
    const QString markLike = filled(".kestova-saving-deck.json-0a1b2c0123456789");
    writeFile(markLike + "/.kestova-work-of-a-save", "mine");
    rows.append({"the user's folder named as work, holding a file named as the mark",
                 QFileInfo(markLike).fileName(), true});
    ASSERT_TRUE(QDir().mkpath(talk + "/notes"));
    writeFile(talk + "/notes/.kestova-saving-notes-abc123xyz9876543", "mine");
    rows.append(
        {"the user's file named as work", "notes/.kestova-saving-notes-abc123xyz9876543", true});
    auto document = open(talk);
    ASSERT_TRUE(document);
    for (const Row &row : std::as_const(rows))
        ASSERT_TRUE(QFileInfo::exists(talk + '/' + row.name))
            << "gone at the open: " << row.what.toStdString();

    QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
    const QString copy = path("Copy.kestova");
    document->saveAsAsync(copy);
    document->waitForSave();
    holding.reset();
    ::close(runningFolder);
    ASSERT_EQ(finished.size(), 1);
    ASSERT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
    EXPECT_EQ(finished[0].value(3).toString(), QString());
    for (const Row &row : std::as_const(rows)) {
        SCOPED_TRACE(row.what.toStdString());
        EXPECT_EQ(QFileInfo::exists(copy + '/' + row.name), row.carried);
        if (row.carried) {
            EXPECT_EQ(readFile(copy + '/' + row.name), readFile(talk + '/' + row.name));
            EXPECT_EQ(treeText(copy + '/' + row.name).replaceInStrings(copy, talk),
                      treeText(talk + '/' + row.name));
        }
    }
    EXPECT_EQ(readFile(copy + "/notes.txt"), QByteArray("notes"));
    EXPECT_EQ(entries(copy + "/media"), QStringList{mediaFileName(m_red)});
}
