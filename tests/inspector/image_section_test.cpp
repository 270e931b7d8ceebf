/*
 * Exercises the inspector's image section against a live DeckDocument. Each test builds an
 * ImageFixture, then imports, removes or edits an image on the deck's first slide. It waits until
 * the result lands in the document, then checks the stored bytes, the slide's image fields, the
 * section's widgets and the undo stack. The fixture passes the tracked slide to the section on
 * every document change, so the section always shows the edited slide. Imports complete
 * asynchronously. For that reason the tests wait with KESTOVA_WAIT_TRUE, or on the global thread
 * pool, and drain the event loop before they assert.
 */
#include "inspector/image_section.h"
#include "inspector_fixture.h"
#include "support/wait.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace kestova;
using namespace kestova::testing;

namespace {

// One timeout for every wait in these tests, taken from the shared test support, so that every
// wait here allows the same time for an import to finish.
constexpr auto longWait = test::expectedWaitMs;

// Saves a synthetic picture under `dir` and returns its path; QImage::save picks the format from
// the suffix of `name`. The alpha variant fills with a translucent colour so the source really
// carries an alpha channel. A failed save is recorded as a test failure, but the path is still
// returned.
QString writeImage(const QTemporaryDir &dir, const QString &name, QSize size, bool alpha)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(200, 40, 40, 120) : QColor(40, 120, 200));
    QPainter painter(&image);
    // size / 2 gives the top-left quarter, e.g. 200×150 for a 400×300 image, so the picture is not
    // one flat colour.
    painter.fillRect(QRect(QPoint(), size / 2), QColor(250, 200, 40));
    painter.end();
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Builds an image-layout slide and lets the optional callback set its image fields before any
// section sees it; an empty std::function leaves the slide as slideOf made it.
Slide imageSlide(const std::function<void(Slide &)> &image)
{
    Slide slide = slideOf(SlideLayout::image);
    if (image)
        image(slide);
    return slide;
}

struct ImageFixture
{
    // The deck's first slide is an image slide, whose image `image` sets.
    explicit ImageFixture(Theme theme = Theme::clinical,
                          const std::function<void(Slide &)> &image = {})
        : document(deckOf({imageSlide(image), slideOf(SlideLayout::regular)}, theme)),
          section(&document)
    {
        // The slide is tracked by id, not index, so the fixture still finds it after slides are
        // inserted above it.
        slideId = document.deck().slides.at(0).id;
        // Every document change passes the tracked slide to the section again; once that slide is
        // deleted nothing is sent, and the section keeps the last slide it had.
        QObject::connect(&document, &DeckDocument::changed, &section, [this] {
            for (const Slide &slide : document.deck().slides) {
                if (slide.id == slideId)
                    section.setSlide(slide);
            }
        });
        // The first slide is sent directly, because no change has fired yet.
        section.setSlide(document.deck().slides.at(0));
        // A fixed width of 272 with the section's own preferred height, so saved grabs always have
        // the same width.
        section.resize(272, section.sizeHint().height());
        section.show();
    }

    // Looks up the tracked slide by id in the current deck, giving nullopt once it has been
    // deleted; callers that dereference it with -> rely on the slide still existing.
    std::optional<Slide> slide() const
    {
        for (const Slide &slide : document.deck().slides) {
            if (slide.id == slideId)
                return slide;
        }
        return std::nullopt;
    }

    // Declared first, so it is destroyed last, after the document and the section.
    QTemporaryDir dir;
    DeckDocument document;
    ImageSection section;
    QUuid slideId;
};

// Decodes the slide's stored bytes and, when asked, reports the format QImageReader detects, e.g.
// "jpeg" or "png". The bytes are copied because QBuffer needs a non-const QByteArray. It requires
// imageData to hold a value, which every caller waits for first.
QImage storedImage(const Slide &slide, QByteArray *format = nullptr)
{
    QByteArray bytes = *slide.imageData;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

} // namespace

// The 4000×3000 opaque photo is expected to be bounded to 2048×1536, keeping its 4:3 ratio, and
// stored as JPEG. The 1000×800 translucent logo is expected to keep its size and to be stored as
// PNG. Each case uses a fresh fixture.
TEST(ImageSection, ImportsFilesBoundedAndReencoded)
{
    struct Case
    {
        QString name;
        QSize size;
        bool alpha;
        QSize stored;
        QByteArray format;
    };
    for (const Case &c : {Case{"photo.jpg", {4000, 3000}, false, {2048, 1536}, "jpeg"},
                          Case{"logo.png", {1000, 800}, true, {1000, 800}, "png"}}) {
        ImageFixture fixture;
        EXPECT_EQ(fixture.section.nameText(), "No image");
        EXPECT_EQ(fixture.section.importButton()->text(), "Import…");
        EXPECT_FALSE(fixture.section.showsFitRow());
        // Gives the slide a package file name first, so the check after the import can see that
        // importing drops it.
        fixture.document.editSlide(
            fixture.slideId, [](Slide &slide) { slide.imageFile = QStringLiteral("old.png"); },
            "File");
        fixture.section.importFile(writeImage(fixture.dir, c.name, c.size, c.alpha));
        // The import finishes asynchronously, so imageData stays empty until the wait succeeds.
        KESTOVA_WAIT_TRUE(fixture.slide()->imageData, longWait);
        QByteArray format;
        // The file name is streamed into the failure message to tell the two cases apart.
        EXPECT_EQ(storedImage(*fixture.slide(), &format).size(), c.stored) << c.name.toStdString();
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(fixture.slide()->imageName, c.name);
        EXPECT_FALSE(fixture.slide()->imageFile);
        EXPECT_EQ(fixture.section.nameText(), c.name);
        EXPECT_EQ(fixture.section.importButton()->text(), "Replace…");
        EXPECT_FALSE(fixture.section.removeButton()->isHidden());
        EXPECT_TRUE(fixture.section.showsFitRow());
        EXPECT_TRUE(fixture.section.fitButton()->isChecked());
        // Image and name are one undo step.
        fixture.document.undoStack()->undo();
        EXPECT_FALSE(fixture.slide()->imageData);
        EXPECT_FALSE(fixture.slide()->imageName);
    }
}

TEST(ImageSection, ShowsThePreviewInColourOrGrey)
{
    for (const Theme theme : {Theme::clinical, Theme::monochrome}) {
        ImageFixture fixture(theme);
        // The long name only affects what the saved grab shows; the assertions are the same for
        // both themes.
        fixture.section.importFile(writeImage(fixture.dir,
                                              "a rather long file name for a "
                                              "picture of the harbour at dusk.png",
                                              {400, 300}, false));
        KESTOVA_WAIT_TRUE(fixture.slide()->imageData, longWait);
        // Stored bytes and a drawn thumbnail arrive separately, so the preview's placeholder is
        // waited out on its own.
        KESTOVA_WAIT_TRUE(!fixture.section.preview()->showsPlaceholder(), longWait);
        // 400×300 fits 160×120 at the same 4:3 ratio, a scale of 0.4.
        EXPECT_EQ(fixture.section.preview()->thumbnail().size(), QSize(160, 120));
        saveGrab(&fixture.section,
                 theme == Theme::monochrome ? QStringLiteral("inspector-slide-image-monochrome")
                                            : QStringLiteral("inspector-slide-image"),
                 2);
    }
}

// Each block builds a fresh fixture, so the four scenarios share no document, section or undo
// history.
TEST(ImageSection, WritesLateImportsToTheirOwnSlideOnly)
{
    {
        // A slide inserted above does not take the image.
        ImageFixture fixture;
        // A large source keeps the import busy while the deck changes underneath it.
        fixture.section.importFile(writeImage(fixture.dir, "a.png", {3000, 2000}, false));
        // Inserting at index 0 moves the tracked slide to index 1; the image must follow the
        // slide's id, not its old position.
        fixture.document.insertSlides(0, {slideOf(SlideLayout::image)});
        KESTOVA_WAIT_TRUE(fixture.slide()->imageData, longWait);
        EXPECT_FALSE(fixture.document.deck().slides.at(0).imageData);
        EXPECT_EQ(fixture.document.deck().slides.at(1).id, fixture.slideId);
    }
    {
        // The slide deleted while decoding takes nothing, nor does another.
        ImageFixture fixture;
        fixture.section.importFile(writeImage(fixture.dir, "b.png", {3000, 2000}, false));
        // The slide is deleted before the import ends; afterwards no slide, including the
        // remaining regular one, may hold bytes.
        fixture.document.deleteSlides({fixture.slideId});
        // Once the pool is idle, qWait and settle give any queued result the chance to reach the
        // document before the check.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(longWait));
        QTest::qWait(100);
        settle();
        for (const Slide &slide : fixture.document.deck().slides)
            EXPECT_FALSE(slide.imageData);
    }
    {
        // Of two imports the one chosen last wins, even if it ends first.
        ImageFixture fixture;
        // The 5000×4000 source takes much longer than the 20×20 one. The slide must still end with
        // quick.png, and the superseded import must add no undo command.
        fixture.section.importFile(writeImage(fixture.dir, "slow.png", {5000, 4000}, false));
        fixture.section.importFile(writeImage(fixture.dir, "quick.png", {20, 20}, false));
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(longWait));
        KESTOVA_WAIT_TRUE(fixture.slide()->imageData, longWait);
        QTest::qWait(100);
        settle();
        EXPECT_EQ(fixture.slide()->imageName, "quick.png");
        EXPECT_EQ(fixture.document.undoStack()->count(), 1);
    }
    {
        // A file that is no image changes nothing.
        ImageFixture fixture;
        // Text content behind a .png suffix, so rejection has to come from decoding, not from the
        // file name.
        QFile file(fixture.dir.filePath("notes.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        file.close();
        fixture.section.importFile(file.fileName());
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(longWait));
        QTest::qWait(100);
        // An empty undo stack shows the document was never edited.
        EXPECT_EQ(fixture.document.undoStack()->count(), 0);
    }
}

// Fill is turned on through its button, then the image is removed. Removal clears the bytes and
// the name but keeps imageFill, and one undo brings back both the bytes and the name.
TEST(ImageSection, RemovesAndFillsInOneUndoStepEach)
{
    ImageFixture fixture;
    fixture.section.importFile(writeImage(fixture.dir, "c.png", {40, 30}, false));
    KESTOVA_WAIT_TRUE(fixture.slide()->imageData, longWait);
    QTest::mouseClick(fixture.section.fillButton(), Qt::LeftButton);
    KESTOVA_WAIT_TRUE(fixture.slide()->imageFill, longWait);
    EXPECT_TRUE(fixture.section.fillButton()->isChecked());

    QTest::mouseClick(fixture.section.removeButton(), Qt::LeftButton);
    KESTOVA_WAIT_TRUE(!fixture.slide()->imageData, longWait);
    EXPECT_FALSE(fixture.slide()->imageName);
    EXPECT_TRUE(fixture.slide()->imageFill);
    EXPECT_EQ(fixture.section.nameText(), "No image");
    fixture.document.undoStack()->undo();
    EXPECT_TRUE(fixture.slide()->imageData);
    EXPECT_EQ(fixture.slide()->imageName, "c.png");

    // A name without bytes: the name, the placeholder and no removal.
    fixture.document.editSlide(
        fixture.slideId, [](Slide &slide) { slide.imageData.reset(); }, "Lose");
    EXPECT_EQ(fixture.section.nameText(), "c.png");
    EXPECT_TRUE(fixture.section.removeButton()->isHidden());
    EXPECT_TRUE(fixture.section.preview()->showsPlaceholder());
}

// The name line names the image the slide shows or lacks. A deck written
// by hand or by an older version may name the image's file in the package
// without a name of the image: the file's name stands for it, also where
// the package lacks the file.
TEST(ImageSection, NamesTheImageTheSlideShowsOrLacks)
{
    // A tiny 4×3 PNG encoded in memory, used as bytes for the case that has data but no name.
    const QByteArray bytes = [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 3, QImage::Format_RGB32).save(&buffer, "PNG");
        return png;
    }();
    // Each case's `set` runs through the fixture's image callback, so the section first sees the
    // slide already in that state.
    const struct
    {
        const char *what;
        std::function<void(Slide &)> set;
        QString name;
        QString missing;
    } cases[] = {
        {"bytes without a name", [&](Slide &s) { s.imageData = bytes; }, "Imported", ""},
        {"a file without a name, lacking",
         [](Slide &s) { s.imageFile = QStringLiteral("3f2a9c.png"); }, "3f2a9c.png",
         "The image “3f2a9c.png” is missing from the package."},
        {"a named file, lacking",
         [](Slide &s) {
             s.imageFile = QStringLiteral("3f2a9c.png");
             s.imageName = QStringLiteral("chart.png");
         },
         "chart.png", "The image “chart.png” is missing from the package."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ImageFixture fixture(Theme::clinical, c.set);
        EXPECT_EQ(fixture.section.nameText(), c.name);
        EXPECT_EQ(fixture.section.missingLabel()->text(), c.missing);
        // The missing-file label is hidden exactly when no missing text is expected, as in the
        // first case, where the bytes are present.
        EXPECT_EQ(fixture.section.missingLabel()->isHidden(), c.missing.isEmpty());
    }
}

// The chooser is reached through importDialog() and dismissed with reject(); cancelling must leave
// the undo stack empty.
TEST(ImageSection, OpensAWindowModalDialog)
{
    ImageFixture fixture;
    QTest::mouseClick(fixture.section.importButton(), Qt::LeftButton);
    QFileDialog *dialog = fixture.section.importDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Import");
    EXPECT_TRUE(dialog->nameFilters().first().startsWith("Images ("));
    dialog->reject();
    settle();
    EXPECT_EQ(fixture.document.undoStack()->count(), 0);

    // A saved deck's chooser opens in the deck's folder.
    ASSERT_FALSE(fixture.document.saveAs(fixture.dir.filePath(QStringLiteral("Talk.kestova"))));
    QTest::mouseClick(fixture.section.importButton(), Qt::LeftButton);
    ASSERT_TRUE(fixture.section.importDialog());
    // After the save, the chooser must start in the folder that holds the deck file.
    EXPECT_EQ(fixture.section.importDialog()->directory().absolutePath(), fixture.dir.path());
    fixture.section.importDialog()->reject();
    settle();
}
