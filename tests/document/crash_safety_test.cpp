#include "document/deck_document.h"
#include "document/media_store.h"
#include "model/deck_json.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kestova;

TEST(CrashSafety, AKilledSaveAlwaysLeavesAPackageThatOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Crash.kestova");
    ASSERT_FALSE(DeckDocument(newDeck()).saveAs(path));

    QRandomGenerator random(20261214);
    QByteArray previous;
    int roundsThatSaved = 0;
    for (int round = 0; round < 50; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(SAVE_LOOP_PROGRAM), {path});
        ASSERT_TRUE(saver.waitForReadyRead(10000)) << "round " << round;
        QThread::msleep(random.bounded(1, 120));
        saver.kill();
        saver.waitForFinished();

        PackageError error;
        auto document = DeckDocument::open(path, &error);
        ASSERT_TRUE(document) << "round " << round << ": " << error.message.toStdString();
        QFile deckFile(path + "/deck.json");
        ASSERT_TRUE(deckFile.open(QIODevice::ReadOnly));
        const QByteArray json = deckFile.readAll();
        roundsThatSaved += json != previous;
        previous = json;
        const auto stored = readDeck(json);
        ASSERT_TRUE(stored);
        for (const Slide &slide : stored->slides) {
            if (!slide.imageFile)
                continue;
            QFile image(path + "/media/" + *slide.imageFile);
            ASSERT_TRUE(image.open(QIODevice::ReadOnly))
                << "round " << round << ": missing " << slide.imageFile->toStdString();
            EXPECT_EQ(mediaFileName(image.readAll()), *slide.imageFile) << "round " << round;
        }
    }
    // The kills must land while saves are under way, not only before the first.
    EXPECT_GT(roundsThatSaved, 25);
}
