// Save As reads its source as a save does: through the source's folder,
// held, taking what the document holds wherever the disk lost a file, and
// failing in words where an image its deck names can be found nowhere.
#include "document/deck_document.h"
#include "save_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

using namespace kestova;
using namespace kestova::fixtures;

// At the first step of a Save As, the source is renamed away (as a file
// manager would) or loses images, or it loses them once the images found
// there are being copied: the copy holds every image its deck names, from
// the source's folder or from what the document holds, and the files the
// source holds of the user's. An image the document could not read, lost
// so, fails the Save As in words and leaves nothing behind.
TEST_F(SaveSafetyTest, ASaveAsTakesWhatTheDocumentHoldsWhereverItsSourceLostIt)
{
    const QByteArray green = imageBytes(Qt::green);
    struct Case
    {
        const char *name;
        // What happens to the source at the first step.
        std::function<void(const QString &source)> change;
        // An image the document could not read is the one lost.
        bool unreadable = false;
        // The change comes at the first step of this kind; of any kind
        // where none is given.
        std::optional<DiskStep> at;
    };
    const auto removeImage = [](const QString &source, const QByteArray &bytes) {
        ASSERT_TRUE(QFile::remove(source + "/media/" + mediaFileName(bytes)));
    };
    const QList<Case> cases{
        {"the source renamed away",
         [&](const QString &source) {
             ASSERT_TRUE(QDir().rename(source, QFileInfo(source).path() + "/Renamed.kestova"));
         }},
        {"an image removed from the source",
         [&](const QString &source) { removeImage(source, m_blue); }},
        {"every image removed from the source",
         [&](const QString &source) {
             for (const QByteArray &bytes : {m_red, m_blue, green})
                 removeImage(source, bytes);
         }},
        {"an image the document could not read removed from the source",
         [&](const QString &source) { removeImage(source, green); }, true},
        {"every image removed from the source as the copy is written",
         [&](const QString &source) {
             for (const QByteArray &bytes : {m_red, m_blue, green})
                 removeImage(source, bytes);
         },
         false, DiskStep::write},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = path(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(root));
        Deck deck = newDeck();
        deck.slides = {imageSlide(m_red), imageSlide(m_blue), imageSlide(green)};
        const QString talk = saveNew(deck, root + "/Talk.kestova");
        writeFile(talk + "/notes.txt", "notes");
        if (test.unreadable) {
            // Sparse: no disk space used.
            ASSERT_TRUE(
                QFile::resize(talk + "/media/" + mediaFileName(green), maximumMediaFileBytes + 1));
        }
        auto document = open(talk);
        ASSERT_TRUE(document);
        retitle(*document, "Copied");

        bool changed = false;
        injectDiskFault([&](DiskStep step, const QString &) {
            if ((!test.at || step == *test.at) && !std::exchange(changed, true))
                test.change(talk);
            return 0;
        });
        const QString copy = root + "/Copy.kestova";
        const auto error = document->saveAs(copy);
        injectDiskFault({});
        ASSERT_TRUE(changed);

        if (test.unreadable) {
            ASSERT_TRUE(error) << "saved without the image";
            EXPECT_EQ(error->message,
                      QStringLiteral("The image of slide 3 could not be read. The file doesn’t "
                                     "exist."));
            EXPECT_FALSE(QFileInfo::exists(copy));
            EXPECT_EQ(entries(root), QStringList{"Talk.kestova"});
            EXPECT_EQ(document->path(), talk);
            EXPECT_TRUE(document->isModified());
            continue;
        }
        ASSERT_FALSE(error) << error->message.toStdString();
        expectEveryNamedImagePresent(copy);
        EXPECT_EQ(sorted(entries(copy + "/media")),
                  sorted({mediaFileName(m_red), mediaFileName(m_blue), mediaFileName(green)}));
        EXPECT_EQ(readFile(copy + "/notes.txt"), QByteArray("notes"));
        EXPECT_EQ(open(copy)->deck().title, QStringLiteral("Copied"));
    }
}
