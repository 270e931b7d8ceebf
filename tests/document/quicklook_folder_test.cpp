#include "document/deck_document.h"
#include "document/encoded_image.h"
#include "document/image_pdf_writer.h"
#include "document/quicklook_folder.h"
#include "document/slide_render_cache.h"
#include "document/snapshot_disk_cache.h"
#include "package_fixtures.h"
#include "snapshots/slide_drawing.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Slides that differ from one another wherever a page is compared.
Deck numberedDeck(int count)
{
    const SlideLayout layouts[] = {SlideLayout::regular, SlideLayout::callout,
                                   SlideLayout::decisions, SlideLayout::web};
    const char *accents[] = {"#D62828", "#2A9D8F", "#6A4C93", "#F4A261"};
    Deck deck = newDeck();
    deck.title = QStringLiteral("Quarterly review");
    deck.slides.clear();
    for (int i = 0; i < count; ++i) {
        Slide slide = newSlide(layouts[i % 4]);
        slide.title = QStringLiteral("Page %1 of the review").arg(i + 1);
        slide.accentHex = QString::fromLatin1(accents[i % 4]);
        slide.body = AttributedText(QStringLiteral("A point made on page %1").arg(i + 1));
        deck.slides.append(slide);
    }
    return deck;
}

// Slides whose images fill half the page, each in a colour of its own, so
// that a page in the wrong place cannot pass for the right one.
Deck colouredDeck(int count)
{
    Deck deck = numberedDeck(count);
    for (int i = 0; i < count; ++i) {
        const QString title = deck.slides[i].title;
        deck.slides[i] = imageSlide(imageBytes(QColor::fromHsv(i * 360 / count, 200, 220), "PNG"));
        deck.slides[i].title = title;
    }
    return deck;
}

QByteArray encodedImage(QSize size, const char *format,
                        QImage::Format pixels = QImage::Format_RGB32)
{
    QImage image(size, pixels);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// The mean difference of the colour channels of two images, 0 to 255.
double meanDifference(const QImage &first, const QImage &second)
{
    if (first.size() != second.size())
        return 255;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            total += std::abs(qRed(lineA[x]) - qRed(lineB[x])) +
                     std::abs(qGreen(lineA[x]) - qGreen(lineB[x])) +
                     std::abs(qBlue(lineA[x]) - qBlue(lineB[x]));
        }
    }
    return total / (3.0 * a.width() * a.height());
}

QImage pdfPage(QPdfDocument &pdf, int page)
{
    return pdf.render(page, previewPageSize);
}

// What a program prints, or nothing when it is not installed or fails.
std::optional<QByteArray> programOutput(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QStringList entriesEndingWith(const QString &folder, const QString &suffix)
{
    QStringList found;
    for (const QString &name : entries(folder)) {
        if (name.endsWith(suffix))
            found.append(QDir(folder).filePath(name));
    }
    return found;
}

class SnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousFolder = SnapshotDiskCache::shared().folder();
        useCacheFolder(path("cache"));
    }
    void TearDown() override { SnapshotDiskCache::shared().setFolder(m_previousFolder); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString cacheFolder() const { return SnapshotDiskCache::shared().folder(); }
    void useCacheFolder(const QString &folder) { SnapshotDiskCache::shared().setFolder(folder); }

    // Saves the document and returns how many slides it drew.
    quint64 drawnBySaving(DeckDocument &document, const QString &package)
    {
        const quint64 before = SlideRenderCache::shared().drawCount();
        const auto error = document.saveAs(package);
        EXPECT_FALSE(error) << error->message.toStdString();
        return SlideRenderCache::shared().drawCount() - before;
    }

    // Checks that the package's preview holds the deck's slides in order.
    void expectPreviewShows(const QString &package, const Deck &deck)
    {
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(package + "/QuickLook/Preview.pdf"), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), deck.slides.size());
        for (int i = 0; i < pdf.pageCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LT(meanDifference(pdfPage(pdf, i),
                                     renderSlideImage(previewPageSize, deck.slides[i], deck)),
                      3.0);
        }
    }

    QTemporaryDir m_dir;
    QString m_previousFolder;
};

} // namespace

// The preview of 0, 1 and many slides: one page of the right size per slide
// (a blank one for no slides), in order, each showing its slide, readable by
// Qt PDF and by poppler; the thumbnail shows the first slide.
TEST_F(SnapshotTest, PreviewHasOnePagePerSlideInOrderAndTheThumbnailShowsTheFirst)
{
    for (const int count : {0, 1, 6}) {
        SCOPED_TRACE(count);
        const Deck deck = colouredDeck(count);
        const PackageEntry folder = makeQuickLookFolder(deck);
        ASSERT_TRUE(folder.child("Preview.pdf"));
        const QString pdfPath = path(QStringLiteral("Preview%1.pdf").arg(count));
        writeFile(pdfPath, *folder.child("Preview.pdf")->heldContents());

        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
        const int pages = std::max(count, 1);
        ASSERT_EQ(pdf.pageCount(), pages);
        QList<QImage> drawn;
        for (int i = 0; i < pages; ++i) {
            drawn.append(
                renderSlideImage(previewPageSize, count ? deck.slides[i] : newSlide(), deck));
        }
        for (int i = 0; i < pages; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pdf.pagePointSize(i), QSizeF(1440, 810));
            const QImage page = pdfPage(pdf, i);
            const double own = meanDifference(page, drawn[i]);
            EXPECT_LT(own, 3.0);
            // Close to its own slide, and closer to it than to any other.
            for (int other = 0; other < pages; ++other) {
                if (other != i) {
                    EXPECT_LT(own * 2, meanDifference(page, drawn[other])) << other;
                }
            }
        }

        if (const auto info = programOutput("pdfinfo", {pdfPath})) {
            EXPECT_TRUE(info->contains("Pages:           " + QByteArray::number(pages)))
                << info->toStdString();
            EXPECT_TRUE(info->contains("Page size:       1440 x 810 pts")) << info->toStdString();
            EXPECT_TRUE(info->contains("Title:           Quarterly review"));
        }
        const QString rendered = path(QStringLiteral("poppler%1").arg(count));
        if (programOutput("pdftoppm",
                          {"-r", "72", "-f", QString::number(pages), "-l", QString::number(pages),
                           "-png", "-singlefile", pdfPath, rendered})) {
            EXPECT_LT(meanDifference(QImage(rendered + ".png"), drawn.last()), 3.0);
        }

        const PackageEntry *thumbnail = folder.child("Thumbnail.png");
        ASSERT_EQ(thumbnail != nullptr, count > 0);
        if (thumbnail) {
            const QImage image = QImage::fromData(*thumbnail->heldContents(), "PNG");
            EXPECT_EQ(image.size(), QSize(960, 540));
            EXPECT_EQ(meanDifference(image, renderSlideImage(thumbnailSize, deck.slides[0], deck)),
                      0.0);
        }
    }
}

// Slide text must stay crisp at full size: the crop of a page around its
// title and eyebrow is written for a person to look at, and stays close to
// the drawing.
TEST_F(SnapshotTest, PreviewTextStaysSharpAtFullSize)
{
    const Deck deck = numberedDeck(2);
    const PackageEntry folder = makeQuickLookFolder(deck);
    ASSERT_TRUE(folder.child("Preview.pdf"));
    QPdfDocument pdf;
    QBuffer buffer;
    buffer.setData(*folder.child("Preview.pdf")->heldContents());
    buffer.open(QIODevice::ReadOnly);
    pdf.load(&buffer);
    ASSERT_EQ(pdf.pageCount(), 2);

    const QRect text(100, 60, 900, 420);
    const QImage page = pdfPage(pdf, 0).copy(text);
    const QImage drawn = renderSlideImage(previewPageSize, deck.slides[0], deck).copy(text);
    EXPECT_LT(meanDifference(page, drawn), 2.0);
    if (const QString root = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR"); !root.isEmpty()) {
        const QString output = QDir(root).filePath("snapshots");
        QDir().mkpath(output);
        page.save(output + "/preview-text-crop.png");
        drawn.save(output + "/preview-text-crop-drawn.png");
    }
}

// A new process finds the slides an earlier one drew in the user's cache
// folder and draws nothing again.
TEST_F(SnapshotTest, ANewProcessReusesWhatAnEarlierOneDrew)
{
    Deck deck = numberedDeck(3);
    deck.slides.append(imageSlide(imageBytes(Qt::magenta, "PNG", {64, 48})));
    DeckDocument document(deck);
    const QString package = path("Deck.kestova");
    EXPECT_EQ(drawnBySaving(document, package), 5u);

    // In this process, with nothing held in memory: all from the disk.
    SlideRenderCache::shared().clear();
    const QByteArray preview = readFile(package + "/QuickLook/Preview.pdf");
    EXPECT_EQ(drawnBySaving(document, package), 0u);
    EXPECT_EQ(readFile(package + "/QuickLook/Preview.pdf"), preview);

    // Two more processes with a cache folder of their own under the user's.
    const auto saveInNewProcess = [&] {
        QProcess saver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CACHE_HOME", path("user-cache"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        saver.setProcessEnvironment(environment);
        saver.start(QStringLiteral(SNAPSHOT_SAVE_PROGRAM), {package});
        EXPECT_TRUE(saver.waitForFinished(120000));
        EXPECT_EQ(saver.exitCode(), 0) << saver.readAllStandardError().toStdString();
        return saver.readAllStandardOutput().trimmed();
    };
    EXPECT_EQ(saveInNewProcess(), "5");
    EXPECT_EQ(entries(path("user-cache/Kestova/Kestova/snapshots")).size(), 5);
    EXPECT_EQ(saveInNewProcess(), "0");
    EXPECT_EQ(readFile(package + "/QuickLook/Preview.pdf"), preview);
}

// The memory cache reuses the pages of a deck that is still held, and
// forgets those of slide images that nothing else holds, instead of keeping
// their bytes alive.
TEST_F(SnapshotTest, TheMemoryCacheKeepsNoImageThatNothingElseHolds)
{
    // Memory only: the disk would give back what memory forgot.
    useCacheFolder(QString());
    const auto drawnFor = [](const Deck &deck) {
        const quint64 before = SlideRenderCache::shared().drawCount();
        makeQuickLookFolder(deck);
        return SlideRenderCache::shared().drawCount() - before;
    };
    Deck kept = numberedDeck(2);
    kept.slides.append(imageSlide(imageBytes(Qt::darkGreen, "PNG", {64, 48})));
    Deck closed = numberedDeck(1);
    closed.slides.append(imageSlide(imageBytes(Qt::magenta, "PNG", {64, 48})));
    EXPECT_EQ(drawnFor(kept), 4u);
    EXPECT_EQ(drawnFor(closed), 3u);
    EXPECT_EQ(drawnFor(closed), 0u);
    // The deck is closed: only the cache holds its image.
    closed.slides.last().imageData.reset();

    drawnFor(numberedDeck(1));
    EXPECT_EQ(drawnFor(kept), 0u) << "the open deck's pages are still in memory";
    // The closed deck again, its image read anew: that one page is drawn again.
    closed.slides.last().imageData = imageBytes(Qt::magenta, "PNG", {64, 48});
    EXPECT_EQ(drawnFor(closed), 1u);
}

// A disk cache entry that is not what it should be is drawn again and
// replaced; the preview is right either way.
TEST_F(SnapshotTest, DamagedDiskCacheEntriesAreDrawnAgain)
{
    struct Damage
    {
        const char *name;
        std::function<void(const QString &)> apply;
        quint64 draws;
    };
    const QByteArray png = encodedImage(previewPageSize, "png");
    const std::vector<Damage> damages{
        {"intact", [](const QString &) {}, 0},
        {"truncated",
         [](const QString &entry) {
             writeFile(entry, readFile(entry).left(readFile(entry).size() / 2));
         },
         3},
        {"corrupt",
         [](const QString &entry) {
             QByteArray bytes = readFile(entry);
             bytes.replace(0, 64, QByteArray(64, 'x'));
             writeFile(entry, bytes);
         },
         3},
        {"empty", [](const QString &entry) { writeFile(entry, QByteArray()); }, 3},
        {"a PNG in place of a JPEG", [&png](const QString &entry) { writeFile(entry, png); }, 3},
        {"a JPEG of another size",
         [](const QString &entry) {
             writeFile(entry, encodedImage({320, 180}, "jpeg"));
         },
         3},
        {"a link to a good entry",
         [this](const QString &entry) {
             const QString aside = path("aside-" + QFileInfo(entry).fileName());
             QFile::rename(entry, aside);
             QFile::link(aside, entry);
         },
         3},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        useCacheFolder(path(QStringLiteral("cache-%1").arg(damage.name)));
        const Deck deck = numberedDeck(3);
        DeckDocument document(deck);
        const QString package = path(QStringLiteral("%1.kestova").arg(damage.name));
        EXPECT_EQ(drawnBySaving(document, package), 4u);
        const QStringList pages = entriesEndingWith(cacheFolder(), ".jpg");
        ASSERT_EQ(pages.size(), 3);
        for (const QString &entry : pages)
            damage.apply(entry);

        SlideRenderCache::shared().clear();
        EXPECT_EQ(drawnBySaving(document, package), damage.draws);
        expectPreviewShows(package, deck);
        // What was drawn again took the damaged entries' place.
        SlideRenderCache::shared().clear();
        EXPECT_EQ(drawnBySaving(document, package), 0u);
    }
}

// A cache folder that cannot be made or written only means drawing again.
TEST_F(SnapshotTest, ACacheFolderThatCannotBeWrittenNeverFailsASave)
{
    writeFile(path("a-file"), "not a folder");
    QDir().mkpath(path("read-only"));
    QFile::setPermissions(path("read-only"), QFile::ReadOwner | QFile::ExeOwner);
    const bool root = ::geteuid() == 0;
    struct Folder
    {
        const char *name;
        QString folder;
    };
    const std::vector<Folder> folders{
        {"below a file", path("a-file/snapshots")},
        {"read-only", path("read-only")},
        {"none", QString()},
    };
    for (const Folder &folder : folders) {
        SCOPED_TRACE(folder.name);
        if (root && folder.folder == path("read-only"))
            continue; // permissions do not hold for root
        useCacheFolder(folder.folder);
        const Deck deck = numberedDeck(2);
        DeckDocument document(deck);
        const QString package = path(QStringLiteral("%1.kestova").arg(folder.name));
        EXPECT_EQ(drawnBySaving(document, package), 3u);
        SlideRenderCache::shared().clear();
        EXPECT_EQ(drawnBySaving(document, package), 3u);
        expectPreviewShows(package, deck);
        EXPECT_EQ(QImage(package + "/QuickLook/Thumbnail.png").size(), QSize(960, 540));
    }
    EXPECT_TRUE(entries(path("read-only")).isEmpty());
    QFile::setPermissions(path("read-only"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Beyond its maximum the cache removes the entries used least recently, and
// only its own.
TEST_F(SnapshotTest, TheDiskCacheRemovesTheLeastRecentlyUsedEntries)
{
    const QByteArray jpeg = encodedImage({16, 16}, "jpeg");
    const QString folder = path("bounded");
    SnapshotDiskCache cache(folder, jpeg.size() * 10);
    QList<QByteArray> digests;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 12; ++i) {
        digests.append(QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256));
        cache.store(digests[i], SnapshotEncoding::jpeg, jpeg);
        // Entry 0 was used longest ago, entry 11 last.
        QFile entry(folder + '/' + digests[i].toHex() + ".jpg");
        ASSERT_TRUE(entry.open(QIODevice::ReadWrite));
        entry.setFileTime(now.addSecs(-3600 + 60 * i), QFileDevice::FileModificationTime);
    }
    writeFile(folder + "/notes.txt", QByteArray(jpeg.size() * 20, 'n'));
    // Using the oldest entry makes it the most recent.
    EXPECT_EQ(cache.find(digests[0], SnapshotEncoding::jpeg, {16, 16}), jpeg);
    EXPECT_FALSE(cache.find(digests[1], SnapshotEncoding::png, {16, 16}));
    EXPECT_FALSE(cache.find(digests[1], SnapshotEncoding::jpeg, {32, 16}));

    cache.trim();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        // Three quarters of ten entries stay: the used one and the six newest.
        const bool kept = i == 0 || i >= 6;
        EXPECT_EQ(cache.find(digests[i], SnapshotEncoding::jpeg, {16, 16}).has_value(), kept);
    }
    EXPECT_TRUE(QFile::exists(folder + "/notes.txt"));
}

TEST(EncodedImage, HeadersOfCompleteImagesOnly)
{
    const QByteArray colour = encodedImage({40, 30}, "jpeg");
    const QByteArray grey = encodedImage({40, 30}, "jpeg", QImage::Format_Grayscale8);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        writer.write(image);
    }
    const QByteArray png = encodedImage({40, 30}, "png");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<JpegHeader> jpeg;
        std::optional<QSize> png;
    };
    const std::vector<Case> cases{
        {"colour JPEG", colour, JpegHeader{{40, 30}, 3}, std::nullopt},
        {"grey JPEG", grey, JpegHeader{{40, 30}, 1}, std::nullopt},
        {"progressive JPEG", progressive, JpegHeader{{40, 30}, 3}, std::nullopt},
        {"truncated JPEG", colour.left(colour.size() - 10), std::nullopt, std::nullopt},
        {"PNG", png, std::nullopt, QSize(40, 30)},
        {"truncated PNG", png.left(png.size() - 1), std::nullopt, std::nullopt},
        {"empty", QByteArray(), std::nullopt, std::nullopt},
        {"text", QByteArray("\xFF\xD8 not really\xFF\xD9"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jpegHeader(c.bytes), c.jpeg);
        EXPECT_EQ(pngSize(c.bytes), c.png);
    }
}

// Pages are baseline JPEGs with tables made for them, whatever the pixel
// format they are drawn in, and show what was drawn.
TEST(EncodedImage, JpegOfAnyPixelFormat)
{
    QImage drawn(37, 23, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.fillRect(4, 4, 20, 10, QColor(200, 40, 40));
        painter.fillRect(10, 12, 24, 8, QColor(30, 90, 200));
    }
    drawn.setDotsPerMeterX(2835);
    drawn.setDotsPerMeterY(2835);
    struct Case
    {
        const char *name;
        QImage image;
    };
    const std::vector<Case> cases{
        {"32-bit RGB", drawn},
        {"with alpha", drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
        {"24-bit RGB", drawn.convertToFormat(QImage::Format_RGB888)},
        {"one pixel", drawn.copy(0, 0, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = encodedJpeg(c.image, 90);
        EXPECT_EQ(jpegHeader(bytes), (JpegHeader{c.image.size(), 3}));
        EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xC0", 2))) << "a baseline frame";
        const QImage decoded = QImage::fromData(bytes, "JPEG");
        EXPECT_LT(meanDifference(decoded, c.image), 6.0);
        EXPECT_EQ(qRound(decoded.dotsPerMeterX() * 0.0254), 72) << "dots per inch";
    }
    EXPECT_TRUE(encodedJpeg(QImage(), 90).isEmpty());

    // Tables made for a slide beat the standard ones on its flat areas.
    const Deck deck = numberedDeck(1);
    const QImage slide = renderSlideImage(previewPageSize, deck.slides[0], deck);
    QByteArray standard;
    QBuffer buffer(&standard);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(previewJpegQuality);
    writer.write(slide);
    EXPECT_LT(encodedJpeg(slide, previewJpegQuality).size(), standard.size() * 4 / 5);
}

// The PDF is put together from the JPEG bytes as they are: its pages, title
// and the images' own pixels are what a reader sees.
TEST(ImagePagesPdf, EmbedsEachJpegAsItsOwnPage)
{
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage grey(200, 100, QImage::Format_Grayscale8);
    grey.fill(90);
    const auto jpeg = [](const QImage &image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 95);
        return bytes;
    };
    const QByteArray redBytes = jpeg(red);
    const QString title = QStringLiteral("Überblick — 概要 (1)");
    const auto pdfBytes =
        imagePagesPdf({redBytes, "not a JPEG", jpeg(grey)}, QSizeF(400, 200), title);
    ASSERT_TRUE(pdfBytes);
    EXPECT_TRUE(pdfBytes->contains(redBytes)) << "the bytes are embedded unchanged";

    QBuffer buffer;
    buffer.setData(*pdfBytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    ASSERT_EQ(pdf.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(pdf.pageCount(), 2) << "the page that is no JPEG is left out";
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), title);
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Creator).toString(), "Kestova");
    EXPECT_EQ(pdf.pagePointSize(1), QSizeF(400, 200));
    EXPECT_LT(meanDifference(pdf.render(0, {200, 100}), red), 4.0);
    const QImage greyPage = pdf.render(1, {200, 100});
    EXPECT_LT(meanDifference(greyPage, grey.convertToFormat(QImage::Format_RGB32)), 4.0);

    EXPECT_FALSE(imagePagesPdf({"nothing", QByteArray()}, QSizeF(400, 200), title));
}
