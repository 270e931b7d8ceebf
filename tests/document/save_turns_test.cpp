// Saves of one package take turns, through a lock that only this user's
// Kestova takes, and each works on the folder it locked: nothing another
// user holds makes a save wait, a save that waited never runs beside the
// save of a folder swapped in meanwhile, a package moved and replaced by a
// link while a save runs takes nothing of it to the other package, a Save
// As waits while another program saves its source, and two programs that
// save two packages each as the other at once both save.
#include "document/deck_document.h"
#include "document/disk_faults.h"
#include "document/user_lock.h"
#include "document/user_secret.h"
#include "document/work_folder.h"
#include "model/deck_json.h"
#include "save_fixture.h"
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Some process holds a lock taken with flock on the file at `path`.
bool lockedByAnyone(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino)) + ' ';
    const QList<QByteArray> locks = readFile("/proc/locks").split('\n');
    return std::any_of(locks.cbegin(), locks.cend(), [&](const QByteArray &line) {
        return line.contains("FLOCK") && line.contains(inode);
    });
}

// The process `process` (its id, or "self" for this one) holds the folder
// at `path` open.
bool heldOpenBy(const QString &process, const QString &path)
{
    const QDir descriptors("/proc/" + process + "/fd");
    const QStringList names =
        descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
        return QFile::symLinkTarget(descriptors.filePath(name)) == path;
    });
}

bool heldOpenHere(const QString &path)
{
    return heldOpenBy(QStringLiteral("self"), path);
}

bool heldOpenBy(const QProcess &program, const QString &path)
{
    return heldOpenBy(QString::number(program.processId()), path);
}

// A program of this user's stopped while it holds the turn at `turn`, as
// flock's `kind` ("--exclusive", "--shared") takes it, until this goes.
class StoppedTurnHolder
{
public:
    StoppedTurnHolder(const QString &turn, const char *kind)
    {
        m_program.start("flock", {kind, "--no-fork", turn, "sleep", "600"});
        if (!kestova::test::runUntil([&] { return lockedByAnyone(turn); },
                                     kestova::test::expectedWaitMs))
            ADD_FAILURE() << "the turn was never held";
    }
    ~StoppedTurnHolder() { end(); }
    StoppedTurnHolder(const StoppedTurnHolder &) = delete;
    StoppedTurnHolder &operator=(const StoppedTurnHolder &) = delete;

    // Whether `ended` comes to hold while the turn is held; should it not,
    // the holder's end lets whatever waits go on, so that the test does.
    bool reaches(const std::function<bool()> &ended)
    {
        const bool alone = kestova::test::runUntil(ended, kestova::test::expectedWaitMs);
        if (!alone)
            end();
        return alone;
    }
    // Whether `step`, run on a thread of its own, ends while the turn is
    // held.
    bool letsEnd(const std::function<void()> &step)
    {
        std::atomic<bool> done = false;
        std::thread worker([&] {
            step();
            done = true;
        });
        const bool alone = reaches([&] { return bool(done); });
        worker.join();
        return alone;
    }

private:
    void end()
    {
        m_program.kill();
        m_program.waitForFinished();
    }

    QProcess m_program;
};

// The configuration folder `folder` is this program's while this lives, so
// that a turn a test holds up holds up no other program of the user.
class OwnConfigFolder
{
public:
    explicit OwnConfigFolder(const QString &folder) : m_before(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    }
    ~OwnConfigFolder()
    {
        if (m_before.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_before);
    }
    OwnConfigFolder(const OwnConfigFolder &) = delete;
    OwnConfigFolder &operator=(const OwnConfigFolder &) = delete;

private:
    QByteArray m_before;
};

} // namespace

// Each save first sweeps away the locks nobody holds, those of programs
// killed while they held them. Meanwhile another program, or another save
// of this one, takes a lock nobody holds at once: the sweep's glance at a
// lock never makes it seem held by someone else.
TEST_F(SaveSafetyTest, ALockNobodyHoldsIsTakenWhileAnotherProgramSweepsTheLocks)
{
    const int folder =
        ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const auto closed = qScopeGuard([folder] { ::close(folder); });
    std::atomic<bool> sweeping = true;
    std::thread sweeper([&sweeping] {
        while (sweeping)
            removeUnheldUserLocks();
    });
    int seenHeld = 0;
    for (int attempt = 0; attempt < 5000; ++attempt) {
        if (!UserLock(folder).isHeld())
            ++seenHeld;
    }
    sweeping = false;
    sweeper.join();
    EXPECT_EQ(seenHeld, 0);
}

// Another program of this user's stopped (in a debugger, suspended) while
// it held the turn that keeps sweeps of the locks apart from their taking,
// as a sweep holds it or as a taking does. An open, a save in one call, a
// Save As, a window's save and a save of a package another program is
// saving each end all the same: saved, or failed in words once the lock's
// own wait is over.
TEST_F(SaveSafetyTest, OpensAndSavesEndWhileAStoppedProgramHoldsTheSweepsTurn)
{
    const OwnConfigFolder config(path("config"));
    const QString package = saveNew(newDeck(), path("Talk.kestova"));
    const QString turn = userConfigFolder() + "/locks/.sweep";
    ASSERT_TRUE(turn.startsWith(path("config")));
    ASSERT_TRUE(QFileInfo::exists(turn));
    for (const char *kind : {"--exclusive", "--shared"}) {
        SCOPED_TRACE(kind);
        {
            StoppedTurnHolder stopped(turn, kind);
            std::optional<OpenedPackage> opened;
            EXPECT_TRUE(stopped.letsEnd([&] {
                auto read = readPackage(package);
                if (auto *deck = std::get_if<OpenedPackage>(&read))
                    opened = std::move(*deck);
            })) << "the open waited";
            EXPECT_TRUE(opened);
        }
        {
            OpenedPackage opened = std::get<OpenedPackage>(readPackage(package));
            Deck deck = opened.deck;
            deck.title = QStringLiteral("In one call");
            StoppedTurnHolder stopped(turn, kind);
            std::variant<PackageEntry, PackageError> written;
            EXPECT_TRUE(stopped.letsEnd([&] {
                written = writePackage(deck, package, &opened.package);
            })) << "the save in one call waited";
            const auto *failure = std::get_if<PackageError>(&written);
            EXPECT_FALSE(failure) << failure->message.toStdString();
            EXPECT_EQ(readDeck(readFile(package + "/deck.json"))->title, deck.title);
        }
        {
            OpenedPackage opened = std::get<OpenedPackage>(readPackage(package));
            const QString copy = path(QStringLiteral("Copy %1.kestova").arg(kind));
            StoppedTurnHolder stopped(turn, kind);
            std::variant<SavedPackage, PackageError> saved;
            EXPECT_TRUE(stopped.letsEnd([&] {
                saved = savePackageAs(opened.deck, copy, package, &opened.package, saveTurnWaitMs);
            })) << "the Save As waited";
            const auto *failure = std::get_if<PackageError>(&saved);
            EXPECT_FALSE(failure) << failure->message.toStdString();
            expectEveryNamedImagePresent(copy);
        }
        {
            auto document = open(package);
            ASSERT_TRUE(document);
            retitle(*document, "In the window");
            QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
            StoppedTurnHolder stopped(turn, kind);
            document->saveAsync();
            EXPECT_TRUE(stopped.reaches([&] { return !document->isSaving(); }))
                << "the window's save waited";
            document->waitForSave();
            ASSERT_EQ(finished.count(), 1);
            EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
            EXPECT_EQ(readDeck(readFile(package + "/deck.json"))->title, "In the window");
        }
        {
            const PackageLock otherSave(package, 0);
            ASSERT_TRUE(otherSave.isHeld());
            StoppedTurnHolder stopped(turn, kind);
            std::variant<PackageEntry, PackageError> written;
            EXPECT_TRUE(stopped.letsEnd([&] {
                written = writePackage(newDeck(), package, nullptr, 200);
            })) << "the save of a package another program saves waited";
            const auto *failure = std::get_if<PackageError>(&written);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->message,
                      "The deck could not be saved. Another program is saving it.");
        }
    }
}

// Once a taking of a lock has waited the whole while for a stopped holder
// of the turn, the takings after it wait only a moment, those of the same
// save and of later opens and saves alike, until one has the turn again; a
// holder stopped after that is waited for once more.
TEST_F(SaveSafetyTest, AStoppedHolderOfTheSweepsTurnIsWaitedForOnceNotAtEveryLock)
{
    const OwnConfigFolder config(path("config"));
    const QString package = saveNew(newDeck(), path("Talk.kestova"));
    const QString turn = userConfigFolder() + "/locks/.sweep";
    const auto save = [&](const QString &title) {
        auto read = readPackage(package);
        ASSERT_TRUE(std::holds_alternative<OpenedPackage>(read));
        OpenedPackage &opened = std::get<OpenedPackage>(read);
        opened.deck.title = title;
        const auto written = writePackage(opened.deck, package, &opened.package);
        const auto *failure = std::get_if<PackageError>(&written);
        EXPECT_FALSE(failure) << failure->message.toStdString();
    };
    for (const QString round : {"first", "second"}) {
        SCOPED_TRACE(round.toStdString());
        // Had at once.
        save(round);
        const int before = sweepTurnWaitsRunOut();
        StoppedTurnHolder stopped(turn, "--exclusive");
        EXPECT_TRUE(stopped.letsEnd([&] {
            save(round + " held up");
            save(round + " held up again");
        })) << "the saves waited";
        EXPECT_EQ(sweepTurnWaitsRunOut() - before, 1);
        EXPECT_EQ(readDeck(readFile(package + "/deck.json"))->title, round + " held up again");
    }
}

// Another user who may read the package (as anybody may a shared one) and
// locks it, as saves of earlier versions did, neither delays this user's
// save nor fails it.
TEST_F(SaveSafetyTest, AnotherUsersLockNeitherDelaysNorFailsASave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "holding a lock as another user needs root";
    const QString package = saveNew(newDeck(), path("Talk.kestova"));
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) |
                                                        QFileDevice::ReadOther |
                                                        QFileDevice::ExeOther));
    // Holds the lock itself until it is killed.
    QProcess holder;
    runAsNobody(holder);
    holder.start("flock", {"--exclusive", "--no-fork", package, "sleep", "600"});
    KESTOVA_WAIT_TRUE(lockedByAnyone(package), test::expectedWaitMs);

    auto document = open(package);
    ASSERT_TRUE(document);
    retitle(*document, "Saved");
    QSignalSpy waits(document.get(), &DeckDocument::saveWaitsForAnotherProgram);
    QSignalSpy finished(document.get(), &DeckDocument::saveFinished);
    document->saveAsync();
    KESTOVA_WAIT_TRUE(!document->isSaving(), test::expectedWaitMs);
    EXPECT_EQ(waits.count(), 0);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished[0][0].toBool()) << finished[0][1].toString().toStdString();
    EXPECT_EQ(open(package)->deck().title, QStringLiteral("Saved"));
    EXPECT_TRUE(lockedByAnyone(package));
    holder.kill();
    holder.waitForFinished();
}

// A save that waits for its turn while another program saves the package
// as a new folder, swapped into the place, and then saves that one: it
// waits for that save too, never running beside it, and then finds a
// package other than the one it read, which it leaves as it is.
TEST_F(SaveSafetyTest, ASaveTakesItsTurnWhoeverSwappedThePackagesFolder)
{
    const QString source = saveNew(newDeck(), path("Source.kestova"));
    const QString package = saveNew(newDeck(), path("Talk.kestova"));
    OpenedPackage ours = std::get<OpenedPackage>(readPackage(package));
    Deck deck = ours.deck;
    deck.title = QStringLiteral("Ours");
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};

    // Saves its source as the package twice, each time swapping a new folder
    // into the place, halting at the start of each save, its turn taken.
    QProcess other;
    other.start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--pause", "--saves", "2", source, package});
    ASSERT_TRUE(waitForLine(other, "paused"));

    std::atomic<bool> done = false;
    std::variant<PackageEntry, PackageError> result;
    std::thread saver([&] {
        result = writePackage(deck, package, &ours.package);
        done = true;
    });
    // Should the test end early, the other program's end gives ours its turn.
    const auto ended = qScopeGuard([&] {
        if (saver.joinable()) {
            other.kill();
            saver.join();
        }
    });
    // Ours has the folder it is to lock open, and waits for its turn.
    KESTOVA_WAIT_TRUE(heldOpenHere(package), test::expectedWaitMs);
    other.write("\n");
    ASSERT_TRUE(waitForLine(other, "paused"));
    // Ours may have had its turn between the other's saves; otherwise the
    // folder it waited for is gone from the place, and it waits again.
    const bool oursFirst = done;
    if (!oursFirst) {
        QThread::msleep(1000);
        EXPECT_FALSE(done) << "a save ran beside another program's save of the package";
    }
    other.write("\n");
    ASSERT_TRUE(other.waitForFinished(test::expectedWaitMs));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    saver.join();

    // Whenever ours had its turn, the other program had put a package of
    // its own in the place, another than the one ours read: ours leaves it
    // as it is, and says so.
    const auto *error = std::get_if<PackageError>(&result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("The deck could not be saved: “Talk.kestova” has "
                                             "been replaced by another folder since it was "
                                             "opened, and nothing is saved in it unless you "
                                             "choose to save over it."));
    expectEveryNamedImagePresent(package);
    EXPECT_NE(readDeck(readFile(package + "/deck.json"))->title, QStringLiteral("Ours"));
}

// At whichever step of a save the package is moved away and a link to
// another package is put in its place, the save goes on in the folder it
// locked, wherever that is now: the other package loses and gains nothing,
// and the moved one holds every image its deck names.
TEST_F(SaveSafetyTest, APackageSwappedForALinkMidSaveTakesTheSaveNowhereElse)
{
    const QByteArray green = imageBytes(Qt::green);
    const QString pristine = path("pristine");
    ASSERT_TRUE(QDir().mkpath(pristine));
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
    // Both hold the image the save drops, under its name.
    saveNew(deck, pristine + "/Talk.kestova");
    saveNew(deck, pristine + "/Other.kestova");
    writeFile(pristine + "/Other.kestova/notes.txt", "the other's");

    bool swapped = true;
    for (int step = 1; swapped; ++step) {
        SCOPED_TRACE(step);
        const QString root = path(QStringLiteral("step-%1").arg(step));
        ASSERT_EQ(QProcess::execute("cp", {"-a", pristine, root}), 0);
        const QString talk = root + "/Talk.kestova";
        const QString moved = root + "/Talk-moved.kestova";
        const QString other = root + "/Other.kestova";
        const QStringList otherBefore = treeText(other);
        auto document = open(talk);
        ASSERT_TRUE(document);
        Deck edited = document->deck();
        edited.slides.last() = imageSlide(green);
        document->setDeck(edited);

        swapped = false;
        int steps = 0;
        injectDiskFault([&](DiskStep, const QString &) {
            if (++steps == step) {
                swapped = QDir().rename(talk, moved) && QFile::link(other, talk);
                EXPECT_TRUE(swapped);
            }
            return 0;
        });
        const auto error = document->save();
        injectDiskFault({});

        EXPECT_EQ(treeText(other), otherBefore);
        if (!swapped)
            break;
        expectEveryNamedImagePresent(moved);
        if (!error) {
            EXPECT_EQ(readDeck(readFile(moved + "/deck.json"))->slides[1].imageFile,
                      mediaFileName(green));
        }
        if (::testing::Test::HasFailure())
            break;
    }
}

// A changed deck whose save waits for its turn behind another program's
// save of the package stays changed while it waits and once the wait is
// given up, in place and as a Save As alike: closing and quitting still ask,
// and a later save writes the changes.
TEST_F(SaveSafetyTest, ADeckWhoseSaveWaitsForItsTurnStaysChanged)
{
    const QString package = saveNew(newDeck(), path("Talk.kestova"));
    const QString copy = saveNew(newDeck(), path("Copy.kestova"));
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Save As" : "in place");
        const QString target = saveAs ? copy : package;
        auto document = open(package);
        ASSERT_TRUE(document);
        retitle(*document, saveAs ? "Copied" : "Changed");
        std::optional<PackageLock> otherProgram(std::in_place, target, 0);
        ASSERT_TRUE(otherProgram->isHeld());

        QSignalSpy modified(document.get(), &DeckDocument::modifiedChanged);
        if (saveAs)
            document->saveAsAsync(target);
        else
            document->saveAsync();
        KESTOVA_WAIT_TRUE(document->isWaitingForAnotherProgram(), test::expectedWaitMs);
        EXPECT_TRUE(document->isModified());
        // The window's mark of changes follows.
        ASSERT_FALSE(modified.isEmpty());
        EXPECT_TRUE(modified.last().first().toBool());
        document->cancelWaitingSaves();
        EXPECT_TRUE(document->isModified());

        otherProgram.reset();
        const auto error = saveAs ? document->saveAs(target) : document->save();
        ASSERT_FALSE(error) << error->message.toStdString();
        EXPECT_FALSE(document->isModified());
        EXPECT_EQ(open(target)->deck().title, saveAs ? "Copied" : "Changed");
    }
}

// Another program of this user's saves the deck in place, dropping an image,
// while a Save As of the same deck runs: the Save As reads its source only
// once that save is done, or before it begins, and its copy holds every
// image its deck names.
TEST_F(SaveSafetyTest, ASaveAsTakesItsTurnWithAnotherProgramSavingItsSource)
{
    const QByteArray green = imageBytes(Qt::green);
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue), imageSlide(green)};
    const QString talk = saveNew(deck, path("Talk.kestova"));
    const QString copy = path("Copy.kestova");
    OpenedPackage ours = std::get<OpenedPackage>(readPackage(talk));

    // Drops the last image, halting at the start of its save, its turn taken.
    QProcess other;
    other.start(QStringLiteral(SAVE_LOOP_PROGRAM),
                {"--pause", "--drop-last-slide", "--saves", "1", talk});
    ASSERT_TRUE(waitForLine(other, "paused"));

    // Ours halts at its first step until the other program is done, should
    // it come so far before.
    std::atomic<bool> reached = false;
    std::atomic<bool> otherDone = false;
    injectDiskFault([&](DiskStep, const QString &) {
        const QDeadlineTimer bound(60000);
        if (!reached.exchange(true)) {
            while (!otherDone && !bound.hasExpired())
                QThread::msleep(5);
        }
        return 0;
    });
    const auto faultless = qScopeGuard([] { injectDiskFault({}); });
    std::variant<SavedPackage, PackageError> result;
    std::thread saver(
        [&] { result = savePackageAs(ours.deck, copy, talk, &ours.package, saveTurnWaitMs); });
    const auto ended = qScopeGuard([&] {
        if (saver.joinable()) {
            other.kill();
            otherDone = true;
            saver.join();
        }
    });
    // Ours waits for its turn with the source open, or has read it.
    KESTOVA_WAIT_TRUE(reached || heldOpenHere(talk), test::expectedWaitMs);
    other.write("\n");
    ASSERT_TRUE(other.waitForFinished(test::expectedWaitMs));
    EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    otherDone = true;
    saver.join();

    const auto *error = std::get_if<PackageError>(&result);
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(readDeck(readFile(talk + "/deck.json"))->slides.size(), 2);
    expectEveryNamedImagePresent(copy);
    EXPECT_EQ(sorted(entries(copy + "/media")),
              sorted({mediaFileName(m_red), mediaFileName(m_blue), mediaFileName(green)}));
}

// Two programs of this user save two packages at once, each as the other
// (Alpha as Beta, Beta as Alpha), each with a save that waits for its turn
// within the call, holding what it has locked (the window's saves hold
// nothing between their tries): both save, each copy whole. The first one
// is made to wait for Alpha, by a lock of the test's, once it has taken
// whatever locks it takes before; Alpha is then replaced by a new folder, as
// a Save As onto it by a third program leaves it, so that the second program
// has Alpha at once and goes on to Beta while the first still waits. Only
// then does the test let go.
TEST_F(SaveSafetyTest, TwoProgramsSavingTwoPackagesEachAsTheOtherBothSave)
{
    Deck deck = newDeck();
    deck.slides = {imageSlide(m_red), imageSlide(m_blue)};
    deck.title = QStringLiteral("Alpha");
    const QString alpha = saveNew(deck, path("Alpha.kestova"));
    deck.title = QStringLiteral("Beta");
    const QString beta = saveNew(deck, path("Beta.kestova"));

    std::optional<PackageLock> held(std::in_place, alpha, 0);
    ASSERT_TRUE(held->isHeld());
    QProcess first;
    QProcess second;
    const auto ended = qScopeGuard([&] {
        held.reset();
        for (QProcess *program : {&first, &second}) {
            program->kill();
            program->waitForFinished();
        }
    });
    first.start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--in-one-call", "--saves", "1", alpha, beta});
    ASSERT_TRUE(waitForLine(first, "saving"));
    // It waits for its turn on Alpha.
    KESTOVA_WAIT_TRUE(heldOpenBy(first, alpha), test::expectedWaitMs);

    ASSERT_TRUE(QDir().mkpath(path("aside")));
    ASSERT_TRUE(QDir().rename(alpha, path("aside/Alpha.kestova")));
    ASSERT_EQ(QProcess::execute("cp", {"-a", path("aside/Alpha.kestova"), alpha}), 0);
    second.start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--in-one-call", "--saves", "1", beta, alpha});
    ASSERT_TRUE(waitForLine(second, "saving"));
    // It has Beta open to take its turn there, or is done.
    KESTOVA_WAIT_TRUE(second.state() == QProcess::NotRunning || heldOpenBy(second, beta),
                      test::expectedWaitMs);
    held.reset();

    for (QProcess *program : {&first, &second}) {
        ASSERT_TRUE(program->waitForFinished(test::expectedWaitMs));
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    }
    EXPECT_EQ(readDeck(readFile(alpha + "/deck.json"))->title, QStringLiteral("Beta"));
    EXPECT_EQ(readDeck(readFile(beta + "/deck.json"))->title, QStringLiteral("Alpha"));
    expectEveryNamedImagePresent(alpha);
    expectEveryNamedImagePresent(beta);
}
