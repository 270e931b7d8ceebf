/*
 * Tests for the image slide layout, run through LayoutFixture, which builds a two-slide deck, a
 * StageContext and an ImageLayout and can bind the layout to the first slide for editing. Tests
 * that only present leave the binding empty. Panes are checked by their geometry, by grabbed
 * pixels of a picture whose green tenth shows whether it is fitted or filled, by placeholder texts
 * and tooltips, and by the undo stack after imports. Imports made by drops, the file chooser or
 * importInto finish only after waitForImport, which drains the global thread pool and then
 * delivers posted events.
 */
#include "stage/image_layout.h"
#include "stage/presented_body.h"
#include "stage/slide_renderer.h"
#include "stage/title_layout.h"
#include "stage_fixture.h"
#include "support/wait.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace kestova;
using namespace kestova::testing;

namespace {

const QColor accent("#D9480F");

// A wide picture: a green tenth on the left, red elsewhere, so fitting shows
// the green and filling cuts it off.
QImage widePicture(QImage::Format format = QImage::Format_RGB32)
{
    // A 400 by 100 picture whose green strip is 40 pixels wide, a tenth of the width, so a fill
    // that crops the sides hides it and a fit keeps it.
    QImage image(400, 100, format);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(0, 0, 40, 100, Qt::green);
    return image;
}

// Returns the encoded bytes; a failed write is reported as a test failure, not thrown, so a caller
// can still get an empty array back.
QByteArray encoded(const QImage &image, const char *format = "png")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return bytes;
}

// Only the position, the image bytes and the fill flag vary; the title and the one-line body are
// the same for every slide these tests build.
Slide imageSlide(SlidePosition position, const std::optional<QByteArray> &data, bool fill = false)
{
    Slide slide = slideOf(SlideLayout::image, QStringLiteral("Harbour at dusk"));
    slide.body = AttributedText(QStringLiteral("Shot from the north pier."));
    slide.position = position;
    slide.imageData = data;
    slide.imageFill = fill;
    return slide;
}

// An image layout over its own document, shown at `size`; bound for editing
// when `editing`.
struct LayoutFixture
{
    // The slide is placed first in the deck, followed by a regular slide, so slide() reads back
    // the bound slide and a different slide is always present.
    LayoutFixture(const Slide &slide, bool editing, Theme theme = Theme::clinical,
                  QSize size = {1000, 600})
        : document(deckOf({slide, slideOf(SlideLayout::regular, QStringLiteral("Other"))}, theme)),
          layout(&context, nullptr)
    {
        // The theme style goes into the context before setContent, so the first layout already
        // uses the theme's fonts.
        context.setTheme(themeStyle(theme));
        layout.resize(size);
        if (editing)
            binding = SlideBinding(&document, slide.id);
        layout.setContent(slide, accent, binding);
        layout.show();
    }

    ImagePane *pane() const { return layout.imagePane(); }
    const Slide &slide() const { return document.deck().slides.first(); }

    // Member order matters: the document and the context are built before the layout that takes
    // the context's address, and the layout, declared last, is destroyed first.
    DeckDocument document;
    StageContext context;
    std::optional<SlideBinding> binding;
    ImageLayout layout;
};

void waitForImport()
{
    // Waits for every task on the global pool, then handles posted events so that results queued
    // back to this thread reach the document before the test checks it.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(test::expectedWaitMs));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

QImage grabOf(QWidget *widget)
{
    return widget->grab().toImage();
}

std::unique_ptr<QMimeData> filesDrop(const QStringList &paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// Sends the drag enter before the drop, as a real drag would, so that whatever the pane decides on
// entering is in place when the drop arrives.
void drop(ImagePane *pane, const QMimeData *mime)
{
    QDragEnterEvent enter(pane->rect().center(), Qt::CopyAction, mime, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &enter);
    QDropEvent dropped(pane->rect().center(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &dropped);
}

QString saved(const QTemporaryDir &dir, const QString &name, const QImage &image,
              const char *format)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, format));
    return path;
}

} // namespace

TEST(ImageLayoutTest, TheRendererBuildsItForImageSlides)
{
    // Goes through the whole stage, not the fixture, to check that the renderer picks this layout
    // for an image slide.
    StageFixture fixture(deckOf({imageSlide(SlidePosition::left, std::nullopt)}));
    fixture.stage.show();
    EXPECT_TRUE(qobject_cast<ImageLayout *>(fixture.stage.renderer()->layoutView()));
}

// In the text, the text pane is as tall as its whole body, so the image sits
// below the last line rather than over it.
TEST(ImageLayoutTest, InTextTheBodyShowsWholeAboveTheImage)
{
    Slide slide = imageSlide(SlidePosition::inText, std::nullopt);
    // The same slide is built twice, with one body line and with four, to compare the heights of
    // the text pane.
    LayoutFixture oneLine(slide, false);
    const int oneLineHeight = oneLine.layout.textPane()->height();
    slide.body = AttributedText(QStringLiteral("First line\nSecond line\nThird line\nFourth"));
    LayoutFixture fourLines(slide, false);
    // Lets pending layout work run before heights are read from the four-line layout.
    QCoreApplication::processEvents();
    const int tall = fourLines.layout.textPane()->height();
    const PresentedBody *body = fourLines.layout.textPane()->presentedBody();
    // Four lines add three to one; requiring more than two lines' worth of growth leaves room for
    // spacing while still showing the pane grew with its body.
    EXPECT_GT(tall,
              oneLineHeight + 2 * QFontMetrics(themeStyle(Theme::clinical).bodyFont).height());
    // The body's widget holds all its lines.
    EXPECT_GE(body->height(), int(body->contentHeight(body->width(), 4096)));
    // The image pane begins at or below the bottom of the text pane, never overlapping the last
    // line.
    EXPECT_GE(fourLines.pane()->y(), tall);
}

TEST(ImageLayoutTest, ArrangementsGiveThePanesTheirShares)
{
    struct Case
    {
        SlidePosition position;
        QSize pane;
        bool textShown;
    };
    // At 1000 by 600, full gives the pane everything and hides the text, left and right give it
    // 620 of the width, and topBottom gives it 360 of the height.
    const QList<Case> cases{
        {SlidePosition::full, {1000, 600}, false},
        {SlidePosition::left, {620, 600}, true},
        {SlidePosition::right, {620, 600}, true},
        {SlidePosition::topBottom, {1000, 360}, true},
    };
    for (const Case &c : cases) {
        LayoutFixture fixture(imageSlide(c.position, std::nullopt), false);
        EXPECT_EQ(fixture.pane()->size(), c.pane) << rawValue(c.position).toStdString();
        EXPECT_EQ(fixture.layout.textPane()->isVisible(), c.textShown);
    }
    LayoutFixture left(imageSlide(SlidePosition::left, std::nullopt), false);
    EXPECT_EQ(left.pane()->x(), 0);
    LayoutFixture right(imageSlide(SlidePosition::right, std::nullopt), false);
    EXPECT_GT(right.pane()->x(), right.layout.textPane()->x());

    // In the text, the image takes half of what the text and gaps leave.
    LayoutFixture inText(imageSlide(SlidePosition::inText, std::nullopt), false);
    const int text = inText.layout.textPane()->height();
    EXPECT_GT(text, 0);
    // Worked case: if the text pane is 100 tall, the image gets (600 - 100 - 32) / 2 = 234 and
    // starts at 116; the tolerance of one allows for rounding.
    EXPECT_NEAR(inText.pane()->height(), (600 - text - 2 * 16) / 2, 1);
    EXPECT_EQ(inText.pane()->y(), text + 16);

    // A new position rearranges the same panes.
    ImagePane *pane = left.pane();
    left.layout.setContent(imageSlide(SlidePosition::topBottom, std::nullopt), accent,
                           std::nullopt);
    // The layout keeps the same ImagePane object; only its geometry changes for the new position.
    EXPECT_EQ(left.pane(), pane);
    // The new size is waited for rather than checked at once, since the rearrangement is not
    // required to happen within setContent.
    KESTOVA_WAIT_EQ(pane->size(), QSize(1000, 360), test::expectedWaitMs);
}

TEST(ImageLayoutTest, FitShowsTheWholeImageAndFillCoversThePane)
{
    // Traced on the full 1000 by 600 pane: fitting scales 400 by 100 by 2.5 to 1000 by 250 with
    // bands above and below, while filling scales by 6 to 2400 by 600, so the 240-pixel green
    // strip lies off the left edge.
    const QByteArray bytes = encoded(widePicture());
    for (const SlidePosition position :
         {SlidePosition::full, SlidePosition::left, SlidePosition::right, SlidePosition::topBottom,
          SlidePosition::inText}) {
        for (const bool fill : {false, true}) {
            const std::string name =
                rawValue(position).toStdString() + (fill ? " filled" : " fitted");
            LayoutFixture fixture(imageSlide(position, bytes, fill), false);
            // Waits until the pane reports the image, instead of assuming it is shown as soon as
            // setContent returns.
            KESTOVA_WAIT_EQ(fixture.pane()->shown(), ImagePane::Shown::image, test::expectedWaitMs);
            saveGrab(
                &fixture.layout,
                QStringLiteral("image-%1-%2").arg(rawValue(position), fill ? "filled" : "fitted"));
            const QImage picture = grabOf(fixture.pane());
            const QRect pane = fixture.pane()->rect();
            const QRectF image = fixture.pane()->imageRect();
            // The centre is red in both modes, because the green strip is at the far left of the
            // picture.
            EXPECT_EQ(picture.pixelColor(pane.center()), QColor(Qt::red)) << name;
            const auto isImage = [](const QColor &pixel) {
                return pixel == QColor(Qt::red) || pixel == QColor(Qt::green);
            };
            if (fill) {
                // Covered to the corners; the image is cut at the pane's edges.
                EXPECT_TRUE(image.contains(QRectF(pane))) << name;
                EXPECT_GT(image.width() + image.height(), pane.width() + pane.height()) << name;
                for (const QPoint corner : {pane.topLeft(), pane.bottomRight()})
                    EXPECT_TRUE(isImage(picture.pixelColor(corner))) << name;
            } else {
                // All of it shows, green tenth included, with bands beside it.
                EXPECT_TRUE(QRectF(pane).contains(image)) << name;
                // Samples three pixels inside the image's left edge, within the scaled green
                // strip, to keep clear of the edge itself.
                EXPECT_EQ(picture.pixelColor(int(image.left()) + 3, int(image.center().y())),
                          QColor(Qt::green))
                    << name;
                // A pane corner outside a fitted image is neither red nor green, which shows a
                // band rather than image there.
                EXPECT_FALSE(isImage(picture.pixelColor(pane.topLeft()))) << name;
            }
        }
    }
}

TEST(ImageLayoutTest, MonochromeDecksShowTheImageInGrey)
{
    const QByteArray bytes = encoded(widePicture());
    for (const Theme theme : {Theme::monochrome, Theme::clinical}) {
        LayoutFixture fixture(imageSlide(SlidePosition::full, bytes), false, theme);
        KESTOVA_WAIT_EQ(fixture.pane()->shown(), ImagePane::Shown::image, test::expectedWaitMs);
        const QColor middle = grabOf(fixture.pane()).pixelColor(fixture.pane()->rect().center());
        if (theme == Theme::monochrome) {
            saveGrab(&fixture.layout, QStringLiteral("image-monochrome"));
            EXPECT_EQ(middle.red(), middle.green());
            EXPECT_EQ(middle.green(), middle.blue());
            // qGray weights red by 11 of 32, so pure red must turn into the grey 87 on every
            // channel.
            EXPECT_EQ(middle.red(), qGray(QColor(Qt::red).rgb()));
        } else {
            // The clinical theme is the control: the same pixel stays pure red.
            EXPECT_EQ(middle, QColor(Qt::red));
        }
    }
}

TEST(ImageLayoutTest, TextsTooltipsAndClicksFollowTheMode)
{
    struct Case
    {
        const char *name;
        bool editing;
        std::optional<QByteArray> data;
        ImagePane::Shown shown;
        QString text;
        QString toolTip;
        bool clickImports;
        bool doubleClickImports;
    };
    const QByteArray picture = encoded(widePicture());
    // Bytes that are not a decodable image; the editing case expects them to give the same
    // placeholder and prompt as no image at all.
    const QByteArray broken = QByteArrayLiteral("\x89PNG\r\n\x1a\nnot really");
    const QList<Case> cases{
        {"empty, presenting", false, std::nullopt, ImagePane::Shown::placeholder,
         QStringLiteral("No image"), QString(), false, false},
        {"empty, editing", true, std::nullopt, ImagePane::Shown::placeholder,
         QStringLiteral("Drop an image here or click to import"), QString(), true, false},
        {"broken, editing", true, broken, ImagePane::Shown::placeholder,
         QStringLiteral("Drop an image here or click to import"), QString(), true, false},
        {"image, presenting", false, picture, ImagePane::Shown::image, QString(), QString(), false,
         false},
        {"image, editing", true, picture, ImagePane::Shown::image, QString(),
         QStringLiteral("Double-click to replace"), false, true},
    };
    for (const Case &c : cases) {
        LayoutFixture fixture(imageSlide(SlidePosition::full, c.data), c.editing);
        KESTOVA_WAIT_EQ(fixture.pane()->shown(), c.shown, test::expectedWaitMs);
        EXPECT_EQ(fixture.pane()->placeholderText(), c.text) << c.name;
        EXPECT_EQ(fixture.pane()->toolTip(), c.toolTip) << c.name;
        // Grabs are saved only for the empty-slide placeholders, not for the broken-bytes case
        // that looks the same.
        if (c.shown == ImagePane::Shown::placeholder && !c.data)
            saveGrab(&fixture.layout, c.editing ? QStringLiteral("image-placeholder-editing")
                                                : QStringLiteral("image-placeholder"));

        // A single click opens the chooser only on an editable placeholder; over an image, a
        // single click does nothing.
        QTest::mouseClick(fixture.pane(), Qt::LeftButton, {}, fixture.pane()->rect().center());
        EXPECT_EQ(fixture.layout.importDialog() != nullptr, c.clickImports) << c.name;
        if (QFileDialog *dialog = fixture.layout.importDialog()) {
            EXPECT_FALSE(dialog->isModal()) << c.name;
            EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Import"));
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
            dialog->reject();
            // The layout's pointer to the dialog is waited on, not checked at once, so it may
            // clear once events run after the reject.
            KESTOVA_WAIT_TRUE(!fixture.layout.importDialog(), test::expectedWaitMs);
        }
        // A double click opens the chooser only when an editable pane already shows an image,
        // which matches its replace tooltip.
        QTest::mouseDClick(fixture.pane(), Qt::LeftButton, {}, fixture.pane()->rect().center());
        EXPECT_EQ(fixture.layout.importDialog() != nullptr, c.doubleClickImports) << c.name;
        if (QFileDialog *dialog = fixture.layout.importDialog())
            dialog->reject();
    }
}

TEST(ImageLayoutTest, AnAcceptableDragHighlightsThePlaceholderInTheAccent)
{
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just words");
    file.close();
    // A plain text file: the drag over the pane is accepted while editing even though the file is
    // not an image.
    const auto mime = filesDrop({notes});

    for (const bool editing : {true, false}) {
        LayoutFixture fixture(imageSlide(SlidePosition::full, std::nullopt), editing);
        ImagePane *pane = fixture.pane();
        const QPoint border(pane->placeholderRect().center().x(),
                            int(pane->placeholderRect().top()));
        // The pixel on the top edge of the placeholder before any drag, kept to check that leaving
        // restores it.
        const QColor before = grabOf(pane).pixelColor(border);
        QDragEnterEvent enter(pane->rect().center(), Qt::CopyAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(pane, &enter);
        // A text file highlights too: whether it is an image shows at the drop.
        EXPECT_EQ(enter.isAccepted(), editing);
        EXPECT_EQ(pane->isTargetedForDrop(), editing);
        if (!editing)
            continue;
        saveGrab(&fixture.layout, QStringLiteral("image-placeholder-targeted"));
        // Along the dashes, some pixel of the top edge is in the accent.
        const QImage targeted = grabOf(pane);
        bool accented = false;
        // Scans the top edge with a 20-pixel margin at each end, since the dashed border has gaps
        // and any accented pixel is enough.
        for (int x = int(pane->placeholderRect().left()) + 20;
             x < pane->placeholderRect().right() - 20; ++x) {
            const QColor pixel = targeted.pixelColor(x, border.y());
            // A loose match for the accent colour, tolerant of antialiasing on the dashes.
            accented = accented || (pixel.red() > 150 && pixel.green() < 120 && pixel.blue() < 80);
        }
        EXPECT_TRUE(accented);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(pane, &leave);
        EXPECT_FALSE(pane->isTargetedForDrop());
        // Leaving drops the highlight and the border pixel matches its colour from before the
        // drag.
        EXPECT_EQ(grabOf(pane).pixelColor(border), before);
    }
}

TEST(ImageLayoutTest, DropsImportTheFirstItemOnly)
{
    QTemporaryDir dir;
    const QString first = saved(dir, QStringLiteral("first.png"), widePicture(), "png");
    const QString second = saved(dir, QStringLiteral("second.jpg"), widePicture(), "jpeg");
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just words");
    file.close();
    // Named as an image, but its bytes are none.
    const QString fake = dir.filePath(QStringLiteral("fake.png"));
    QFile fakeFile(fake);
    ASSERT_TRUE(fakeFile.open(QIODevice::WriteOnly));
    fakeFile.write("not an image");
    fakeFile.close();

    struct Case
    {
        const char *name;
        // Each case builds its mime data when run, through a factory, since QMimeData is a QObject
        // that cannot be copied into the constant list.
        std::function<std::unique_ptr<QMimeData>()> mime;
        bool stored;
        std::optional<QString> imageName;
    };
    // Only the first URL counts: a text file listed before an image stores nothing. Image data
    // with no file name stores bytes but no name, and that data is used when the listed file does
    // not decode. A remote address stores nothing.
    const QList<Case> cases{
        {"three files",
         [&] {
             return filesDrop({first, second, notes});
         },
         true, QStringLiteral("first.png")},
        {"a text file",
         [&] {
             return filesDrop({notes, first});
         },
         false, std::nullopt},
        {"image data",
         [&] {
             auto mime = std::make_unique<QMimeData>();
             mime->setData(QStringLiteral("image/png"), encoded(widePicture()));
             return mime;
         },
         true, std::nullopt},
        {"a file that does not decode, with data",
         [&] {
             auto mime = filesDrop({fake});
             mime->setData(QStringLiteral("image/png"), encoded(widePicture()));
             return mime;
         },
         true, std::nullopt},
        {"a file that does not decode", [&] { return filesDrop({fake}); }, false, std::nullopt},
        {"a remote address",
         [&] {
             auto mime = std::make_unique<QMimeData>();
             mime->setUrls({QUrl(QStringLiteral("https://example.com/photo.png"))});
             return mime;
         },
         false, std::nullopt},
    };
    for (const Case &c : cases) {
        Slide slide = imageSlide(SlidePosition::full, std::nullopt);
        // The old file and name let a stored case show both replaced, and an unstored case show
        // them untouched.
        slide.imageFile = QStringLiteral("media/old.png");
        slide.imageName = QStringLiteral("old.png");
        LayoutFixture fixture(slide, true);
        const int steps = fixture.document.undoStack()->count();
        const std::unique_ptr<QMimeData> mime = c.mime();
        drop(fixture.pane(), mime.get());
        waitForImport();
        if (!c.stored) {
            // A refused drop leaves the slide exactly as it was and adds no undo step.
            EXPECT_EQ(fixture.slide(), slide) << c.name;
            EXPECT_EQ(fixture.document.undoStack()->count(), steps) << c.name;
            continue;
        }
        ASSERT_TRUE(fixture.slide().imageData) << c.name;
        EXPECT_EQ(fixture.slide().imageName, c.imageName) << c.name;
        // A stored image always clears the old media file reference and takes one undo step.
        EXPECT_FALSE(fixture.slide().imageFile) << c.name;
        EXPECT_EQ(fixture.document.undoStack()->count(), steps + 1) << c.name;
    }
}

TEST(ImageLayoutTest, TheChosenFileIsStoredDownscaledInOneUndoStep)
{
    QTemporaryDir dir;
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor("#4A7A9C"));
    QImage transparent = widePicture(QImage::Format_ARGB32);
    // A single transparent pixel makes the picture non-opaque, and the case expects PNG to be kept
    // for it.
    transparent.setPixelColor(200, 50, Qt::transparent);
    struct Case
    {
        const char *name;
        QString path;
        QByteArray format;
        QSize size;
    };
    // An opaque 4000 by 3000 PNG comes back as a 2048 by 1536 JPEG, the same 4:3 ratio, while the
    // small picture with transparency stays a 400 by 100 PNG.
    const QList<Case> cases{
        {"photo", saved(dir, QStringLiteral("photo.png"), photo, "png"), "jpeg", {2048, 1536}},
        {"transparent",
         saved(dir, QStringLiteral("clear.png"), transparent, "png"),
         "png",
         {400, 100}},
    };
    for (const Case &c : cases) {
        Slide slide = imageSlide(SlidePosition::left, std::nullopt);
        slide.imageFile = QStringLiteral("media/old.png");
        LayoutFixture fixture(slide, true);
        fixture.layout.importImage();
        QFileDialog *dialog = fixture.layout.importDialog();
        ASSERT_TRUE(dialog) << c.name;
        dialog->selectFile(c.path);
        // The cast calls QDialog::accept, accepting the chosen file as the dialog's Import button
        // would.
        static_cast<QDialog *>(dialog)->accept();
        waitForImport();
        ASSERT_TRUE(fixture.slide().imageData) << c.name;
        QBuffer buffer;
        buffer.setData(*fixture.slide().imageData);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), c.format) << c.name;
        EXPECT_EQ(reader.size(), c.size) << c.name;
        EXPECT_EQ(fixture.slide().imageName, QFileInfo(c.path).fileName()) << c.name;
        EXPECT_FALSE(fixture.slide().imageFile) << c.name;

        // One step puts all three fields back.
        fixture.document.undoStack()->undo();
        EXPECT_EQ(fixture.slide(), slide) << c.name;
    }

    // Cancelling changes nothing. The chooser of an unsaved deck opens where
    // the last file was chosen.
    const Slide slide = imageSlide(SlidePosition::left, std::nullopt);
    LayoutFixture fixture(slide, true);
    fixture.layout.importImage();
    ASSERT_TRUE(fixture.layout.importDialog());
    // This fixture is new, yet its chooser opens in the directory used by the loop above, so the
    // last location outlives the layout; this check relies on the loop running first.
    EXPECT_EQ(fixture.layout.importDialog()->directory().absolutePath(), dir.path());
    fixture.layout.importDialog()->reject();
    waitForImport();
    EXPECT_EQ(fixture.slide(), slide);
    // The fresh document's undo stack stays empty after a cancel.
    EXPECT_EQ(fixture.document.undoStack()->count(), 0);
}

TEST(ImageLayoutTest, ASlideDeletedBeforeTheImportEndsIsLeftAlone)
{
    QTemporaryDir dir;
    QImage photo(3000, 2000, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString path = saved(dir, QStringLiteral("photo.jpg"), photo, "jpeg");
    LayoutFixture fixture(imageSlide(SlidePosition::full, std::nullopt), true);
    const QUuid id = fixture.slide().id;
    // Starts the import in the background and deletes the slide before waiting, so the finished
    // import finds no slide with that id.
    ImageLayout::importInto(*fixture.binding, {path, {}, {}}, &fixture.layout);
    fixture.document.deleteSlides({id});
    const Deck afterDeletion = fixture.document.deck();
    const int steps = fixture.document.undoStack()->count();
    waitForImport();
    // Neither the deck nor the undo stack changes once the import ends.
    EXPECT_EQ(fixture.document.deck(), afterDeletion);
    EXPECT_EQ(fixture.document.undoStack()->count(), steps);
}

TEST(ImageLayoutTest, AFileThatIsNoImageIsNamedInAnAlert)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notimage.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some text");
    file.close();
    const Slide slide = imageSlide(SlidePosition::full, std::nullopt);
    LayoutFixture fixture(slide, true);
    ImageLayout::importInto(*fixture.binding, {path, {}, {}}, &fixture.layout);
    waitForImport();
    QMessageBox *alert = nullptr;
    // The alert is looked up among the layout's children and waited for until visible, since it
    // only appears after the background read fails.
    KESTOVA_WAIT_TRUE((alert = fixture.layout.findChild<QMessageBox *>()) && alert->isVisible(),
                      test::expectedWaitMs);
    // The alert names the file by its name alone, not its full path.
    EXPECT_EQ(alert->text(), QStringLiteral("“notimage.png” is not a PNG or JPEG image."));
    EXPECT_EQ(fixture.slide(), slide);
    EXPECT_EQ(fixture.document.undoStack()->count(), 0);
}

TEST(ImageLayoutTest, AFileChosenAfterTheLayoutWentLandsOnItsSlide)
{
    // The stage replaces the layout when another slide is chosen; the
    // chooser belongs to the window and stays open.
    QTemporaryDir dir;
    const QString path = saved(dir, QStringLiteral("late.png"), widePicture(), "png");
    const Slide slide = imageSlide(SlidePosition::left, std::nullopt);
    DeckDocument document(deckOf({slide, slideOf(SlideLayout::regular, QStringLiteral("Other"))}));
    StageContext context;
    QWidget window;
    // Created with new and parented to the window so it can be deleted while the chooser stays
    // open; the QPointer shows whether the dialog survived.
    auto *layout = new ImageLayout(&context, &window);
    layout->setContent(slide, accent, SlideBinding(&document, slide.id));
    window.resize(800, 500);
    window.show();
    layout->importImage();
    const QPointer<QFileDialog> dialog = layout->importDialog();
    ASSERT_TRUE(dialog);
    delete layout;
    // The dialog is still alive after the layout is gone, which is what this test depends on.
    ASSERT_TRUE(dialog);

    dialog->selectFile(path);
    static_cast<QDialog *>(dialog.data())->accept();
    waitForImport();
    // The import lands on the slide bound at setContent, the first slide; the other slide gets no
    // image and a single undo step is recorded.
    const Slide &imported = document.deck().slides.first();
    ASSERT_TRUE(imported.imageData);
    EXPECT_EQ(imported.imageName, QStringLiteral("late.png"));
    EXPECT_FALSE(document.deck().slides.last().imageData);
    EXPECT_EQ(document.undoStack()->count(), 1);
}
