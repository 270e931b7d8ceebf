#include "document/deck_document.h"
#include "document/media_store.h"
#include "document/package_entry.h"
#include "model/deck_json.h"
#include "package_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Kills the save loop run with `arguments` in the middle of its saves, round
// after round, until `wanted` kills landed while a save was under way (or
// `bound` rounds ran), and checks what each kill left with `check`. The
// moment comes from the loop's own progress, so that it falls within a save
// however busy the machine is: a random share of the time its last save
// took, after the next one began. Returns how many kills landed mid-save.
template <typename Check>
int killSavesMidway(const QStringList &arguments, int wanted, int bound, Check check)
{
    QRandomGenerator random(20261214);
    int midway = 0;
    for (int round = 0; round < bound && midway < wanted; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(SAVE_LOOP_PROGRAM), arguments);
        QElapsedTimer oneSave;
        EXPECT_TRUE(waitForLine(saver, "saving")) << "round " << round;
        oneSave.start();
        EXPECT_TRUE(waitForLine(saver, "saved")) << "round " << round;
        const qint64 took = oneSave.elapsed();
        EXPECT_TRUE(waitForLine(saver, "saving")) << "round " << round;
        QThread::msleep(random.bounded(took + 1));
        saver.kill();
        saver.waitForFinished();
        // The save under way said nothing more: the kill cut it short.
        const QByteArray rest = saver.readAllStandardOutput().trimmed();
        midway += rest.isEmpty() || rest.endsWith("saving");

        SCOPED_TRACE(round);
        check();
        if (::testing::Test::HasFailure())
            break;
    }
    return midway;
}

// Runs the save loop once with `arguments`, stopped dead at the `step`-th
// step of its save that changes the disk: 0 when it stopped there,
// otherwise how many steps the whole save took.
int saveStoppedAt(int step, const QStringList &arguments)
{
    QProcess saver;
    saver.start(QStringLiteral(SAVE_LOOP_PROGRAM),
                QStringList{"--stop-at", QString::number(step)} + arguments);
    EXPECT_TRUE(saver.waitForFinished(test::expectedWaitMs));
    if (saver.exitCode() == 9)
        return 0;
    EXPECT_EQ(saver.exitCode(), 0) << saver.readAllStandardError().toStdString();
    const QByteArray out = saver.readAllStandardOutput();
    const qsizetype at = out.indexOf("steps ");
    EXPECT_GE(at, 0) << out.toStdString();
    return at < 0 ? 1 : out.mid(at + 6).trimmed().toInt();
}

QByteArray digestOf(const QString &file)
{
    const QByteArray bytes = readFile(file);
    return bytes.isEmpty() ? QByteArray()
                           : QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

Deck deckOfImages(const QString &title)
{
    Deck deck = newDeck();
    deck.title = title;
    deck.slides.clear();
    for (int i = 0; i < 6; ++i)
        deck.slides.append(imageSlide(imageBytes(QColor::fromHsv(i * 50, 200, 200))));
    return deck;
}

} // namespace

// A save stopped dead at any step of it, in place or replacing a package,
// where the file system can swap two names in one step and where it cannot:
// the package opens with every image it names, its previews show the deck
// beside them or are missing, and the target is the old package or the new
// one. Opening and saving another package, whose name shares its first 40
// characters, never touches the target's. What the stop left goes with the
// target's next open and save.
TEST(CrashSafety, ASaveStoppedAtAnyStepLeavesTheOldOrTheNewPackage)
{
    QTemporaryDir dir;
    const QString nameA = "Quarterly review 2025 - board meeting draft A.kestova";
    const QString nameB = "Quarterly review 2025 - board meeting draft B.kestova";
    const QString pristine = dir.filePath("pristine");
    ASSERT_TRUE(QDir().mkpath(pristine));
    ASSERT_FALSE(DeckDocument(deckOfImages("New")).saveAs(pristine + "/Source.kestova"));
    ASSERT_FALSE(DeckDocument(deckOfImages("Old")).saveAs(pristine + '/' + nameA));
    ASSERT_FALSE(DeckDocument(deckOfImages("Other")).saveAs(pristine + '/' + nameB));
    constexpr int foreignFiles = 30;
    for (int i = 0; i < foreignFiles; ++i)
        writeFile(pristine + '/' + nameA + QStringLiteral("/notes-%1.txt").arg(i), "mine");
    const QByteArray oldDeck = digestOf(pristine + '/' + nameA + "/deck.json");
    const QByteArray oldPreview = digestOf(pristine + '/' + nameA + "/QuickLook/Preview.pdf");

    struct Scenario
    {
        const char *name;
        bool saveAs;
        bool exchange;
    };
    const Scenario scenarios[]{
        {"in place", false, true},
        {"in place, no swapping", false, false},
        {"Save As, no swapping", true, false},
    };
    for (const Scenario &scenario : scenarios) {
        // Each stop's deck file and preview, by their digests.
        QList<std::pair<QByteArray, QByteArray>> seen;
        QByteArray newDeck, newPreview;
        for (int step = 1; newDeck.isEmpty(); ++step) {
            SCOPED_TRACE(std::string(scenario.name) + ", stopped at step " + std::to_string(step));
            const QString root = dir.filePath(QStringLiteral("%1-%2").arg(scenario.name).arg(step));
            ASSERT_EQ(QProcess::execute("cp", {"-a", pristine, root}), 0);
            const QString a = root + '/' + nameA;
            const QString b = root + '/' + nameB;
            const QStringList before = treeText(b);
            QStringList arguments =
                scenario.saveAs ? QStringList{root + "/Source.kestova", a} : QStringList{a};
            if (!scenario.exchange)
                arguments.prepend("--no-exchange");
            const int steps = saveStoppedAt(step, arguments);

            // As the stop left it.
            if (QFileInfo(a + "/deck.json").isFile()) {
                expectEveryNamedImagePresent(a);
                seen.append({digestOf(a + "/deck.json"), digestOf(a + "/QuickLook/Preview.pdf")});
            } else {
                EXPECT_TRUE(scenario.saveAs && !scenario.exchange) << "no package at the target";
            }
            if (steps > 0) {
                newDeck = seen.last().first;
                newPreview = seen.last().second;
            }
            EXPECT_EQ(treeText(b), before);
            const QStringList asides = entries(root).filter(".kestova-aside-");
            auto other = DeckDocument::open(b);
            ASSERT_TRUE(other);
            ASSERT_FALSE(other->save());
            EXPECT_EQ(entries(root).filter(".kestova-aside-"), asides);

            auto target = DeckDocument::open(a);
            ASSERT_TRUE(target);
            expectEveryNamedImagePresent(a);
            if (scenario.saveAs) {
                const bool old = target->deck().title == "Old";
                EXPECT_TRUE(old || target->deck().title == "New");
                EXPECT_EQ(entries(a).filter("notes-").size(), old ? foreignFiles : 0);
            }
            ASSERT_FALSE(target->save());
            EXPECT_EQ(sorted(entries(root)), sorted({"Source.kestova", nameA, nameB}));
            EXPECT_EQ(entries(a).filter(".kestova-"), QStringList());
            if (::testing::Test::HasFailure())
                return;
        }
        SCOPED_TRACE(scenario.name);
        EXPECT_NE(newDeck, oldDeck);
        for (const auto &[deck, preview] : std::as_const(seen)) {
            EXPECT_TRUE(deck == oldDeck || deck == newDeck);
            EXPECT_TRUE(preview.isEmpty() || preview == (deck == oldDeck ? oldPreview : newPreview))
                << "the previews of another deck";
        }
    }
}

TEST(CrashSafety, AKilledSaveAlwaysLeavesAPackageThatOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Crash.kestova");
    ASSERT_FALSE(DeckDocument(newDeck()).saveAs(path));

    const int midway = killSavesMidway({path}, 30, 120, [&path] {
        PackageError error;
        EXPECT_TRUE(DeckDocument::open(path, &error)) << error.message.toStdString();
        expectEveryNamedImagePresent(path);
    });
    EXPECT_GE(midway, 30);
}

// Save As onto a package of thousands of files: after every kill the target
// is the old package or the new one, whole, never neither. What the kills
// leave beside it goes with the next save of it, and with the next save of
// any package in its folder, and nothing else does.
TEST(CrashSafety, AKilledSaveAsReplacingAPackageLeavesTheOldOrTheNewOne)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Source.kestova");
    const QString target = dir.filePath("Target.kestova");
    ASSERT_FALSE(DeckDocument(newDeck()).saveAs(source));
    constexpr int extraFiles = 2000;
    ASSERT_TRUE(QDir().mkpath(source + "/extras"));
    for (int i = 0; i < extraFiles; ++i)
        writeFile(source + QStringLiteral("/extras/%1.txt").arg(i), QByteArray::number(i));
    ASSERT_FALSE(DeckDocument::open(source)->saveAs(target));
    // Not work of a save, whatever the names suggest.
    for (const char *name : {".kestova-saving-Target.kestova-notes",
                             ".kestova-saving-Target.kestova-0123456789abcdefg",
                             ".kestova-saving-Target.kestova", ".kestova-aside-Target"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));
    const QStringList others = entries(dir.path());
    // Opened before the kills, so that opening clears nothing they leave.
    auto targetDocument = DeckDocument::open(target);
    auto sourceDocument = DeckDocument::open(source);
    ASSERT_TRUE(targetDocument && sourceDocument);

    // Each kill leaves the target whole; a check that opened it would clear
    // what the kill left beside it, so the deck file and images are read as
    // opening reads them.
    const auto targetIsWhole = [&] {
        expectEveryNamedImagePresent(target);
        EXPECT_EQ(QDir(target + "/extras").count() - 2, uint(extraFiles));
    };
    const auto killSaves = [&](int wanted) {
        EXPECT_GE(killSavesMidway({source, target}, wanted, 4 * wanted, targetIsWhole), wanted);
        // Where the kills fell is chance: a save stopped dead at its first
        // step surely leaves work of its own beside the package.
        EXPECT_EQ(saveStoppedAt(1, {source, target}), 0);
        targetIsWhole();
        EXPECT_NE(entries(dir.path()), others)
            << "the stopped save left nothing beside the package";
    };

    killSaves(12);
    // The Save As that were not killed put packages of their own in the
    // target's place, which its document does not save over; either way
    // its save clears what the kills left.
    if (const auto error = targetDocument->save()) {
        EXPECT_EQ(error->message, QStringLiteral("The deck could not be saved: “Target.kestova” "
                                                 "has been replaced by another folder since it "
                                                 "was opened, and nothing is saved in it unless "
                                                 "you choose to save over it."));
    }
    EXPECT_EQ(entries(dir.path()), others);

    killSaves(4);
    ASSERT_FALSE(sourceDocument->save());
    EXPECT_EQ(entries(dir.path()), others);
}

// Two programs saving one package again and again take turns, each saving
// over the other's deck file on the user's word when asked: whichever
// saved last, every image its deck.json names is there.
TEST(CrashSafety, TwoProgramsSavingOnePackageKeepEveryNamedImage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Shared.kestova");
    ASSERT_FALSE(DeckDocument(newDeck()).saveAs(path));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcess first, second;
        for (QProcess *saver : {&first, &second})
            saver->start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--save-over", "--saves", "12", path});
        for (QProcess *saver : {&first, &second}) {
            ASSERT_TRUE(saver->waitForFinished(test::expectedWaitMs));
            EXPECT_EQ(saver->exitCode(), 0) << saver->readAllStandardError().toStdString();
        }
        expectEveryNamedImagePresent(path);
        if (::testing::Test::HasFailure())
            break;
    }
}

// A Save As that cannot swap two names in one step sets the package it
// replaces aside, under a name holding the first characters of its name;
// killed right then, it leaves the place empty. Whatever the name holds
// where it is cut (an emoji, combining marks, right-to-left letters, bytes
// that are not UTF-8) the package comes back at its name: a Save As onto the
// place before anything opened it is refused, since the user chose the
// place while it stood empty, and opening it by its path finds it.
TEST(CrashSafety, APackageSetAsideComesBackAtItsNameWhateverItHolds)
{
    const QByteArray hebrew = "\xD7\x93\xD7\x99\xD7\x95\xD7\x9F ";
    const QList<std::pair<const char *, QByteArray>> names{
        {"an emoji across the cut", QByteArray(39, 'a') + "\xF0\x9F\x98\x80 talk.kestova"},
        {"combining marks at the cut", QByteArray(39, 'a') + "e\xCC\x81\xCC\xA7 talk.kestova"},
        {"right-to-left letters", hebrew.repeated(10) + "talk.kestova"},
        {"bytes not UTF-8 at the cut", QByteArray(37, 'b') + "caf\xE9\xFF talk.kestova"},
        {"bytes not UTF-8 behind whole characters",
         QByteArray(38, 'c') + "\xC3\xA9\xFF talk.kestova"},
        {"exactly 40 characters", QByteArray(32, 'd') + ".kestova"},
        {"41 characters", QByteArray(33, 'e') + ".kestova"},
    };
    QTemporaryDir dir;
    // Names that are not UTF-8 are beyond Qt's own removal.
    const auto removed = qScopeGuard([&dir] { removeFromDisk(dir.path()); });
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto &[what, bytes] = names[i];
        SCOPED_TRACE(what);
        const QString root = dir.filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(root));
        const QString source = root + "/Source.kestova";
        const QString target = root + '/' + decodedFileName(bytes);
        ASSERT_FALSE(DeckDocument(deckOfImages("New")).saveAs(source));
        ASSERT_FALSE(DeckDocument(deckOfImages("Old")).saveAs(target));
        ASSERT_FALSE(writeFileAtomically(target + "/notes.txt", "mine"));

        const auto killRightAfterSettingAside = [&] {
            QProcess saver;
            saver.start(QStringLiteral(SAVE_LOOP_PROGRAM),
                        {"--no-exchange", "--stop-after-aside", "--percent-encoded",
                         QString::fromLatin1(encodedPath(source).toPercentEncoding()),
                         QString::fromLatin1(encodedPath(target).toPercentEncoding())});
            ASSERT_TRUE(saver.waitForFinished(test::expectedWaitMs));
            ASSERT_EQ(saver.exitCode(), 9) << saver.readAllStandardError().toStdString();
            ASSERT_EQ(diskKind(target), DiskKind::missing);
            ASSERT_EQ(childNames(root).filter(".kestova-aside-").size(), 1);
        };
        const auto expectTheOldPackage = [&] {
            PackageError error;
            auto opened = DeckDocument::open(target, &error);
            ASSERT_TRUE(opened) << error.message.toStdString();
            EXPECT_EQ(opened->deck().title, QStringLiteral("Old"));
            EXPECT_EQ(readRegularFile(target + "/notes.txt"), QByteArray("mine"));
            EXPECT_EQ(sorted(childNames(root)),
                      sorted({QStringLiteral("Source.kestova"), decodedFileName(bytes)}));
        };

        killRightAfterSettingAside();
        const auto refused = DeckDocument(deckOfImages("Other")).saveAs(target);
        ASSERT_TRUE(refused) << "a Save As replaced the package set aside";
        EXPECT_TRUE(refused->message.contains("had been set aside by a save that was cut short"))
            << refused->message.toStdString();
        expectTheOldPackage();

        killRightAfterSettingAside();
        expectTheOldPackage();
        if (::testing::Test::HasFailure())
            return;
    }
}

// A save killed while it holds its turn leaves the file of its lock behind
// in the user's configuration folder; the next save of any package takes it
// away, also when the package killed in its save is gone, so that kills
// leave nothing there for good.
TEST(CrashSafety, TheLocksOfKilledSavesGoWithTheNextSave)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Talk.kestova");
    const QString other = dir.filePath("Other.kestova");
    ASSERT_FALSE(DeckDocument(deckOfImages("Old")).saveAs(package));
    ASSERT_FALSE(DeckDocument(deckOfImages("Other")).saveAs(other));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    // The files of the locks; beside them stays the one hidden file of the
    // turn to sweep them, for every lock alike.
    const auto lockFiles = [locks = dir.filePath("config/Kestova/locks")] {
        return QDir(locks).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    };

    QProcess killed;
    killed.setProcessEnvironment(environment);
    killed.start(QStringLiteral(SAVE_LOOP_PROGRAM), {"--stop-at", "2", package});
    ASSERT_TRUE(killed.waitForFinished(test::expectedWaitMs));
    ASSERT_EQ(killed.exitCode(), 9);
    EXPECT_FALSE(lockFiles().isEmpty()) << "the killed save held no lock";
    ASSERT_EQ(removeFromDisk(package), 0);

    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(QStringLiteral(OPEN_SAVE_PROGRAM), {other});
    ASSERT_TRUE(next.waitForFinished(test::expectedWaitMs));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    EXPECT_EQ(lockFiles(), QStringList());
}

// A Save As stopped dead (as a kill stops it) at its first step, midway or
// at its last leaves its partial copy beside its target, which never came:
// the next open of any deck in that folder removes it, and nothing else.
TEST(CrashSafety, AKilledSaveAsLeavesNoPartialCopyOnceADeckInItsFolderIsOpened)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Source.kestova");
    const QString other = dir.filePath("Other.kestova");
    ASSERT_FALSE(DeckDocument(deckOfImages("Source")).saveAs(source));
    ASSERT_FALSE(DeckDocument(newDeck()).saveAs(other));
    const QStringList before = entries(dir.path());
    // A Save As of that deck takes more steps than the last of these.
    for (const int step : {1, 4, 8}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(saveStoppedAt(step, {source, dir.filePath("Target.kestova")}), 0);
        EXPECT_FALSE(namesStarting(dir.path(), ".kestova-saving-Target").isEmpty());
        ASSERT_TRUE(DeckDocument::open(other));
        EXPECT_EQ(entries(dir.path()), before);
    }
}
