#include "document/deck_document.h"
#include "document/media_store.h"
#include "model/deck_json.h"
#include "package_fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Opens the package a killed save left at `path` and checks that every
// image its deck.json names is there; returns the deck.json.
QByteArray checkPackageOpens(const QString &path, int round)
{
    PackageError error;
    auto document = DeckDocument::open(path, &error);
    EXPECT_TRUE(document) << "round " << round << ": " << error.message.toStdString();
    const QByteArray json = readFile(path + "/deck.json");
    const auto stored = readDeck(json);
    EXPECT_TRUE(stored) << "round " << round;
    if (!stored)
        return json;
    for (const Slide &slide : stored->slides) {
        if (!slide.imageFile)
            continue;
        QFile image(path + "/media/" + *slide.imageFile);
        EXPECT_TRUE(image.open(QIODevice::ReadOnly))
            << "round " << round << ": missing " << slide.imageFile->toStdString();
        EXPECT_EQ(mediaFileName(image.readAll()), *slide.imageFile) << "round " << round;
    }
    return json;
}

// Runs the save loop with `arguments` `rounds` times, each killed after a
// random delay of up to `maximumDelayMs`, and checks the package at `path`
// after every kill with `check`. Returns how many rounds changed deck.json.
template <typename Check>
int killSavesAtRandom(const QStringList &arguments, const QString &path, int rounds,
                      int maximumDelayMs, Check check)
{
    QRandomGenerator random(20261214);
    QByteArray previous = readFile(path + "/deck.json");
    int roundsThatSaved = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(SAVE_LOOP_PROGRAM), arguments);
        EXPECT_TRUE(saver.waitForReadyRead(20000)) << "round " << round;
        QThread::msleep(random.bounded(1, maximumDelayMs));
        saver.kill();
        saver.waitForFinished();

        const QByteArray json = checkPackageOpens(path, round);
        check(round);
        if (::testing::Test::HasFailure())
            return roundsThatSaved;
        roundsThatSaved += json != previous;
        previous = json;
    }
    return roundsThatSaved;
}

} // namespace

TEST(CrashSafety, AKilledSaveAlwaysLeavesAPackageThatOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Crash.kestova");
    ASSERT_FALSE(DeckDocument(newDeck()).saveAs(path));

    const int saved = killSavesAtRandom({path}, path, 50, 120, [](int) {});
    // The kills must land while saves are under way, not only before the first.
    EXPECT_GT(saved, 25);
}

// Save As onto a package of thousands of files: after every kill the target
// is the old package or the new one, whole, never neither.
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
    // Kills spread over a few saves' time, however fast this machine is now.
    QElapsedTimer oneSave;
    {
        auto document = DeckDocument::open(source);
        ASSERT_TRUE(document);
        oneSave.start();
        ASSERT_FALSE(document->saveAs(target));
    }
    const int maximumDelayMs = std::max<int>(1200, 4 * oneSave.elapsed());

    const int saved =
        killSavesAtRandom({source, target}, target, 16, maximumDelayMs, [&](int round) {
            EXPECT_EQ(QDir(target + "/extras").count() - 2, uint(extraFiles)) << "round " << round;
        });
    EXPECT_GT(saved, 3);

    // What the kills left beside the target goes with the next Save As.
    auto document = DeckDocument::open(source);
    ASSERT_TRUE(document);
    ASSERT_FALSE(document->saveAs(target));
    EXPECT_EQ(entries(dir.path()), QStringList({"Source.kestova", "Target.kestova"}));
}
