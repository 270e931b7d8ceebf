#include "document/deck_document.h"
#include "document/media_store.h"
#include "model/deck_json.h"
#include "package_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Reads the save loop's lines until `line`; false when it ended or said
// nothing for a minute.
bool waitForLine(QProcess &saver, const QByteArray &line)
{
    for (;;) {
        while (saver.canReadLine()) {
            if (saver.readLine().trimmed() == line)
                return true;
        }
        if (!saver.waitForReadyRead(60000))
            return false;
    }
}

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

} // namespace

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
    const auto killSaves = [&](int wanted) {
        bool leftBehind = false;
        const int midway = killSavesMidway({source, target}, wanted, 4 * wanted, [&] {
            expectEveryNamedImagePresent(target);
            EXPECT_EQ(QDir(target + "/extras").count() - 2, uint(extraFiles));
            leftBehind = leftBehind || entries(dir.path()) != others;
        });
        EXPECT_GE(midway, wanted);
        EXPECT_TRUE(leftBehind) << "no kill left the work of its save behind";
    };

    killSaves(12);
    ASSERT_FALSE(targetDocument->save());
    EXPECT_EQ(entries(dir.path()), others);

    killSaves(4);
    ASSERT_FALSE(sourceDocument->save());
    EXPECT_EQ(entries(dir.path()), others);
}
