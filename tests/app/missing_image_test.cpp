/*
 * Writes a deck package whose second slide is an image, moves that image's only media file out of
 * the package, then opens the package once for each of three cases: plain missing, a link at the
 * old path back to the moved file, and the file named as unreadable. For each case the editor's
 * stage pane and the inspector's image section must show that case's message, and the presented
 * stage must show only the empty placeholder. Every case reuses the same package, so anything a
 * case adds must be undone before the next one starts.
 */
#include "app/deck_window.h"
#include "app/editor_layout.h"
#include "document/deck_document.h"
#include "document/deck_package.h"
#include "inspector/image_section.h"
#include "presentation/presentation_state.h"
#include "stage/image_layout.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"

#include "app_fixture.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace kestova;
using namespace kestova::testing;

// An image slide whose file the package lacks (gone, a link, which is never
// read through, or unreadable) looks empty. The editor names the image and
// says what is wrong, on the stage and in the inspector; presented, the
// slide stays empty.
TEST(MissingImage, TheEditorNamesAnImageThePackageLacks)
{
    // A small PNG encoded in memory gives the slide real image bytes, which the package writer
    // stores as its single media file.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    Deck deck = numberedDeck(2);
    deck.slides[1].layout = SlideLayout::image;
    deck.slides[1].imageData = bytes;
    deck.slides[1].imageName = QStringLiteral("chart.png");
    QTemporaryDir folder;
    const QString path = writeDeckPackage(folder.path(), QStringLiteral("Talk"), deck);
    const QDir media(QDir(path).filePath(QStringLiteral("media")));
    const QStringList files = media.entryList(QDir::Files);
    // The stored file name need not be "chart.png", so it is found by listing the media folder,
    // which must hold exactly this one file.
    ASSERT_EQ(files.size(), 1);
    const QString file = media.filePath(files.first());
    const QString away = folder.filePath(QStringLiteral("away.png"));
    // Moving the file rather than deleting it keeps a target for the link case, while the package
    // itself lacks the image in every case.
    ASSERT_TRUE(QFile::rename(file, away));
    const QString missing = QStringLiteral("The image “chart.png” is missing from the package.");

    struct Case
    {
        const char *name;
        bool link;
        bool unreadable;
        QString told;
    };
    const Case cases[] = {
        {"missing", false, false, missing},
        {"a link", true, false, missing},
        {"unreadable", false, true,
         QStringLiteral("The image “chart.png” could not be read from the package.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The link goes back to the moved file from the path the package expects; it is removed at
        // the end of the loop, so the next case finds the image missing again.
        if (c.link) {
            ASSERT_TRUE(QFile::link(away, file));
        }
        auto read = readPackage(path);
        ASSERT_TRUE(std::holds_alternative<OpenedPackage>(read));
        OpenedPackage opened = std::get<OpenedPackage>(std::move(read));
        // The unreadable case is made by naming the stored file in the opened package's unreadable
        // list, not by changing the file on disk.
        if (c.unreadable)
            opened.unreadableMedia = {files.first()};
        const auto window =
            std::make_unique<DeckWindow>(std::make_unique<DeckDocument>(std::move(opened), path));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::expectedWaitMs));
        // The alert of unreadable images is another matter.
        if (QMessageBox *alert = c.unreadable ? waitForAlert(window.get()) : nullptr)
            alert->accept();
        window->state()->goTo(1, false);
        ASSERT_TRUE(window->state()->editorOpen());

        auto *editor = window->findChild<EditorLayout *>();
        ASSERT_TRUE(editor);
        ImageLayout *layout = nullptr;
        // The stage builds its layout view after the slide changes, so the test waits until the
        // renderer shows an image layout.
        KESTOVA_WAIT_TRUE((layout = qobject_cast<ImageLayout *>(
                               editor->stage()->renderer()->layoutView())) != nullptr,
                          test::expectedWaitMs);
        EXPECT_EQ(layout->imagePane()->missingText().toStdString(), c.told.toStdString());
        EXPECT_EQ(layout->imagePane()->toolTip().toStdString(), c.told.toStdString());
        auto *section = window->findChild<ImageSection *>();
        ASSERT_TRUE(section);
        KESTOVA_WAIT_TRUE(section->isVisible(), test::expectedWaitMs);
        EXPECT_EQ(section->nameText(), QStringLiteral("chart.png"));
        const QList<QLabel *> labels = section->findChildren<QLabel *>();
        // The message may be in any of the section's labels, so one visible label with that exact
        // text is enough.
        EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel *label) {
            return label->isVisible() && label->text() == c.told;
        }));
        saveForReview(*window, QStringLiteral("missing_image_%1").arg(c.name).replace(u' ', u'_'));

        // Closing the editor brings the window's presenting stage, whose image pane should name
        // nothing and show only "No image".
        window->state()->setEditorOpen(false);
        auto *stage = qobject_cast<Stage *>(window->stage());
        ASSERT_TRUE(stage);
        ImageLayout *presented = nullptr;
        KESTOVA_WAIT_TRUE(
            (presented = qobject_cast<ImageLayout *>(stage->renderer()->layoutView())) != nullptr,
            test::expectedWaitMs);
        EXPECT_EQ(presented->imagePane()->missingText(), QString());
        EXPECT_EQ(presented->imagePane()->placeholderText(), QStringLiteral("No image"));
        if (c.link) {
            ASSERT_TRUE(QFile::remove(file));
        }
    }
}
