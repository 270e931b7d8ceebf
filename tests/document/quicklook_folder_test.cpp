#include "document/deck_document.h"
#include "document/encoded_image.h"
#include "document/image_pdf_writer.h"
#include "document/quicklook_folder.h"
#include "document/slide_render_cache.h"
#include "package_fixtures.h"
#include "snapshots/slide_drawing.h"
#include "support/picture_checks.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QImageWriter>
#include <QMessageAuthenticationCode>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/resource.h>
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

class SnapshotTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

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

// Where and how a new process runs: its user cache folder, which starts
// empty, and its configuration folder, this user's unless given; a limit on
// its processor time, when given, guards against a save that never ends
// without depending on how busy the machine is.
struct NewProcess
{
    QString userCache;
    QString userConfig;
    rlim_t cpuSeconds = RLIM_INFINITY;
};

// Opens the package in a new process, saves it unchanged and returns how
// many slides it drew; the process must write nothing into its cache folder.
QByteArray drawnByNewProcess(const QString &package, const NewProcess &run)
{
    const QString &userCache = run.userCache;
    QDir().mkpath(userCache);
    QProcess saver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CACHE_HOME", userCache);
    if (!run.userConfig.isEmpty())
        environment.insert("XDG_CONFIG_HOME", run.userConfig);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    saver.setProcessEnvironment(environment);
    saver.setChildProcessModifier([limit = run.cpuSeconds] {
        const rlimit cpu{limit, limit};
        ::setrlimit(RLIMIT_CPU, &cpu);
    });
    saver.start(QStringLiteral(SNAPSHOT_SAVE_PROGRAM), {package});
    if (!saver.waitForFinished(120000))
        saver.kill();
    EXPECT_EQ(saver.exitStatus(), QProcess::NormalExit) << "killed, or past its processor time";
    EXPECT_EQ(saver.exitCode(), 0) << saver.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(userCache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    return saver.readAllStandardOutput().trimmed();
}

// The pages a PDF was read as, copied out of its bytes.
QList<KeyedImage> copiedPages(const std::optional<QList<PdfPageImage>> &read)
{
    QList<KeyedImage> pages;
    for (const PdfPageImage &page : read.value_or(QList<PdfPageImage>()))
        pages.append({page.bytes.toByteArray(), page.key});
    return pages;
}

// The pages and keys of a preview file.
QList<KeyedImage> pagesOfPreview(const QByteArray &pdf, const Deck &deck)
{
    return copiedPages(
        imagePagesOfPdf(pdf, QSizeF(previewPageSize), deck.title.value_or(QString())));
}

// The pages and keys of a saved preview.
QList<KeyedImage> previewPages(const QString &package, const Deck &deck)
{
    return pagesOfPreview(readFile(package + "/QuickLook/Preview.pdf"), deck);
}

// Keys that this user's Kestova never makes: without a secret, as earlier
// versions made every key, and with the secret of another user's Kestova.
QByteArray keyWithoutSecret(const QByteArray &digest, const QByteArray &bytes)
{
    QCryptographicHash check(QCryptographicHash::Blake2b_256);
    check.addData(digest);
    check.addData(bytes);
    return digest + check.result();
}

QByteArray keyWithSecret(const QByteArray &secret, const QByteArray &digest,
                         const QByteArray &bytes)
{
    QMessageAuthenticationCode check(QCryptographicHash::Blake2b_256, secret);
    check.addData(digest);
    check.addData(bytes);
    return digest + check.result();
}

// The drawing digest a key begins with.
QByteArray digestOf(const QByteArray &key)
{
    return key.first(QCryptographicHash::hashLength(QCryptographicHash::Blake2b_256));
}

QByteArray tableEntry(qsizetype offset)
{
    return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
}

// A preview of about `size` bytes whose table sends every page to one region
// of the file and every image to another, as a crafted package may: read
// where the table points, page by page, it costs a pass over half the file
// for each of its thousands of pages.
QByteArray craftedPreview(qsizetype size)
{
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    const qsizetype imageAt = pdf.size();
    // Fill bytes, which a JPEG reader steps over one at a time.
    const QByteArray data = "\xFF\xD8" + QByteArray(size / 2, '\xFF') + "\xFF\xD9";
    pdf += "6 0 obj\n<< /Type /XObject /Subtype /Image /Width 1440 /Height 810 /ColorSpace "
           "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
           QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    const qsizetype pageAt = pdf.size();
    pdf += "4 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1440 810] /Resources << "
           "/XObject << /Im0 6 0 R >> >> /Contents 5 0 R >>\nendobj\n";
    const qsizetype contentsAt = pdf.size();
    pdf +=
        "5 0 obj\n<< /Length 31 >>\nstream\nq 1440 0 0 810 0 0 cm /Im0 Do Q\nendstream\nendobj\n";
    const qsizetype tableAt = pdf.size();
    const qsizetype pages = std::max<qsizetype>((size - tableAt) / 60, 1);
    const QByteArray entries = QByteArray::number(4 + 3 * pages);
    pdf += "xref\n0 " + entries + "\n0000000000 65535 f \n" + tableEntry(0).repeated(3);
    for (qsizetype i = 0; i < pages; ++i)
        pdf += tableEntry(pageAt) + tableEntry(contentsAt) + tableEntry(imageAt);
    pdf += "trailer\n<< /Size " + entries + " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" +
           QByteArray::number(tableAt) + "\n%%EOF\n";
    return pdf;
}

// A deck opened where it was never saved before (a new process, an empty
// cache) finds its pages in its own package: an unchanged save draws
// nothing and writes the same files, and one changed slide draws one page.
TEST_F(SnapshotTest, TheSnapshotsOfThePackageSpareDrawingUnchangedSlides)
{
    Deck deck = numberedDeck(3);
    deck.slides.append(imageSlide(imageBytes(Qt::magenta, "PNG", {64, 48})));
    DeckDocument document(deck);
    const QString package = path("Deck.kestova");
    EXPECT_EQ(drawnBySaving(document, package), 5u);
    const QByteArray preview = readFile(package + "/QuickLook/Preview.pdf");
    const QByteArray thumbnail = readFile(package + "/QuickLook/Thumbnail.png");
    ASSERT_EQ(previewPages(package, deck).size(), 4);

    // The unchanged snapshots are not even written again; what else the
    // folder holds goes, as a folder written anew would not hold it.
    const auto previewFile = diskIdentity(package + "/QuickLook/Preview.pdf");
    const auto thumbnailFile = diskIdentity(package + "/QuickLook/Thumbnail.png");
    writeFile(package + "/QuickLook/stray.txt", "left by another program");
    EXPECT_EQ(drawnByNewProcess(package, {path("user-cache")}), "0");
    EXPECT_EQ(readFile(package + "/QuickLook/Preview.pdf"), preview);
    EXPECT_EQ(readFile(package + "/QuickLook/Thumbnail.png"), thumbnail);
    EXPECT_EQ(diskIdentity(package + "/QuickLook/Preview.pdf"), previewFile);
    EXPECT_EQ(diskIdentity(package + "/QuickLook/Thumbnail.png"), thumbnailFile);
    EXPECT_FALSE(QFileInfo::exists(package + "/QuickLook/stray.txt"));

    // Opened anew in this process, with nothing in memory, and one slide
    // changed: that page alone is drawn, the others are the same bytes.
    SlideRenderCache::shared().clear();
    PackageError error;
    auto reopened = DeckDocument::open(package, &error);
    ASSERT_TRUE(reopened);
    const QUuid changed = reopened->deck().slides[2].id;
    reopened->editSlide(
        changed, [](Slide &slide) { slide.title = QStringLiteral("A new title"); },
        QStringLiteral("Rename"));
    const quint64 before = SlideRenderCache::shared().drawCount();
    ASSERT_FALSE(reopened->save());
    EXPECT_EQ(SlideRenderCache::shared().drawCount() - before, 1u);
    expectPreviewShows(package, reopened->deck());
    const QList<KeyedImage> oldPages = pagesOfPreview(preview, deck);
    const QList<KeyedImage> newPages = previewPages(package, reopened->deck());
    ASSERT_EQ(newPages.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(newPages[i] == oldPages[i], i != 2) << i;
    EXPECT_EQ(readFile(package + "/QuickLook/Thumbnail.png"), thumbnail);

    // Opened anew once more, the slide's picture replaced by another of the
    // same size: its page is drawn with the new picture.
    SlideRenderCache::shared().clear();
    reopened = DeckDocument::open(package, &error);
    ASSERT_TRUE(reopened);
    reopened->editSlide(
        reopened->deck().slides[3].id,
        [](Slide &slide) {
            slide.imageData = imageBytes(Qt::darkGreen, "PNG", {64, 48});
        },
        QStringLiteral("Replace Image"));
    EXPECT_EQ(drawnBySaving(*reopened, package), 1u);
    expectPreviewShows(package, reopened->deck());
}

// Snapshots are reused only from files in the very form this program writes,
// whose keys hold for their bytes: anything else is drawn again, and the
// preview shows the deck either way.
TEST_F(SnapshotTest, SnapshotsThatCannotBeTrustedAreDrawnAgain)
{
    const auto swapped = [](QByteArray bytes, const QByteArray &first, const QByteArray &second) {
        const qsizetype a = bytes.indexOf(first);
        const qsizetype b = bytes.indexOf(second);
        bytes.replace(a, first.size(), second);
        bytes.replace(b, second.size(), first);
        return bytes;
    };
    const QString preview = "/QuickLook/Preview.pdf";
    const QString thumbnail = "/QuickLook/Thumbnail.png";
    struct Damage
    {
        const char *name;
        std::function<void(const QString &package, const QList<KeyedImage> &pages)> apply;
        quint64 draws;
    };
    const std::vector<Damage> damages{
        {"intact", [](const QString &, const QList<KeyedImage> &) {}, 0},
        {"preview truncated",
         [&](const QString &package, const QList<KeyedImage> &) {
             const QByteArray bytes = readFile(package + preview);
             writeFile(package + preview, bytes.left(bytes.size() * 2 / 3));
         },
         3},
        {"preview updated by another program",
         [&](const QString &package, const QList<KeyedImage> &) {
             // An incremental update, as PDF editors append one.
             const QByteArray bytes = readFile(package + preview);
             const QByteArray object = "3 0 obj\n<< /Creator (Other) >>\nendobj\n";
             const QByteArray update =
                 object + "xref\n3 1\n" + QByteArray::number(bytes.size()).rightJustified(10, '0') +
                 " 00000 n \ntrailer\n<< /Size 13 /Root 1 0 R /Info 3 0 R /Prev " +
                 bytes.mid(bytes.lastIndexOf("startxref\n") + 10).split('\n').first() +
                 " >>\nstartxref\n" + QByteArray::number(bytes.size() + object.size()) +
                 "\n%%EOF\n";
             writeFile(package + preview, bytes + update);
         },
         3},
        {"a page's image changed under its key",
         [&](const QString &package, const QList<KeyedImage> &pages) {
             QByteArray bytes = readFile(package + preview);
             const qsizetype at = bytes.indexOf(pages[1].bytes) + pages[1].bytes.size() / 2;
             bytes[at] = char(bytes[at] ^ 0x10);
             writeFile(package + preview, bytes);
         },
         1},
        {"two pages' keys swapped",
         [&](const QString &package, const QList<KeyedImage> &pages) {
             writeFile(package + preview,
                       swapped(readFile(package + preview), pages[0].key.toHex().toUpper(),
                               pages[2].key.toHex().toUpper()));
         },
         2},
        {"two pages' digests swapped, their checks kept",
         [&](const QString &package, const QList<KeyedImage> &pages) {
             const auto digest = [](const KeyedImage &page) {
                 return digestOf(page.key).toHex().toUpper();
             };
             writeFile(package + preview,
                       swapped(readFile(package + preview), digest(pages[0]), digest(pages[2])));
         },
         2},
        {"a page of another size, keyed here",
         [&](const QString &package, const QList<KeyedImage> &pages) {
             QList<KeyedImage> resized = pages;
             resized[1].bytes = encodedJpeg(
                 QImage::fromData(pages[1].bytes)
                     .scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                 previewJpegQuality);
             resized[1].key = PackagedSnapshots::key(digestOf(pages[1].key), resized[1].bytes);
             writeFile(package + preview,
                       *imagePagesPdf(resized, QSizeF(previewPageSize), "Quarterly review"));
         },
         1},
        {"the last page missing",
         [&](const QString &package, const QList<KeyedImage> &pages) {
             writeFile(package + preview,
                       *imagePagesPdf(pages.first(2), QSizeF(previewPageSize), "Quarterly review"));
         },
         1},
        {"a page more at the end",
         [&](const QString &package, const QList<KeyedImage> &pages) {
             writeFile(package + preview,
                       *imagePagesPdf(pages + pages.last(1), QSizeF(previewPageSize),
                                      "Quarterly review"));
         },
         0},
        {"two pages' images swapped",
         [&](const QString &package, const QList<KeyedImage> &pages) {
             QList<KeyedImage> lying = pages;
             std::swap(lying[0].bytes, lying[1].bytes);
             writeFile(package + preview,
                       *imagePagesPdf(lying, QSizeF(previewPageSize), "Quarterly review"));
         },
         2},
        {"thumbnail saved again by an image editor",
         [&](const QString &package, const QList<KeyedImage> &) {
             QImage(package + thumbnail).save(package + thumbnail);
         },
         1},
        {"thumbnail's pixels changed under its key",
         [&](const QString &package, const QList<KeyedImage> &) {
             const auto keyed = keyedPng(readFile(package + thumbnail));
             QImage image = QImage::fromData(keyed->bytes);
             image.setPixel(5, 5, qRgb(1, 2, 3));
             writeFile(package + thumbnail, pngWithKey(test::pngBytes(image), keyed->key));
         },
         1},
        {"links to good snapshots",
         [&](const QString &package, const QList<KeyedImage> &) {
             for (const QString &file : {preview, thumbnail}) {
                 const QString aside = package + "-" + QFileInfo(file).fileName();
                 QFile::rename(package + file, aside);
                 QFile::link(aside, package + file);
             }
         },
         4},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        const Deck deck = numberedDeck(3);
        DeckDocument document(deck);
        const QString package = path(QStringLiteral("%1.kestova").arg(damage.name));
        EXPECT_EQ(drawnBySaving(document, package), 4u);
        const QList<KeyedImage> pages = previewPages(package, deck);
        ASSERT_EQ(pages.size(), 3);
        damage.apply(package, pages);

        SlideRenderCache::shared().clear();
        EXPECT_EQ(drawnBySaving(document, package), damage.draws);
        expectPreviewShows(package, deck);
        EXPECT_EQ(previewPages(package, deck), pages);
        // What was drawn again took the untrusted snapshots' place.
        SlideRenderCache::shared().clear();
        EXPECT_EQ(drawnBySaving(document, package), 0u);
    }
}

// Snapshots whose keys this user's Kestova did not make, however well the
// rest of them is made, are drawn afresh on the first save here: a package
// cannot bring pictures that say what its deck does not, nor keep them
// through the user's saves. Drawn here, they are kept from then on.
TEST_F(SnapshotTest, SnapshotsKeyedWithoutThisUsersSecretAreDrawnAgain)
{
    const QByteArray otherSecret(32, '\x42');
    struct Forgery
    {
        const char *name;
        std::function<QByteArray(const QByteArray &digest, const QByteArray &bytes)> key;
        // The first page a JPEG cut short with an end marker, the thumbnail
        // as saved; else both show a lie.
        bool cutJpeg;
        quint64 draws;
    };
    const std::vector<Forgery> forgeries{
        {"keyed without a secret", keyWithoutSecret, false, 3},
        {"keyed with another user's secret",
         [&](const QByteArray &digest, const QByteArray &bytes) {
             return keyWithSecret(otherSecret, digest, bytes);
         },
         false, 3},
        {"a JPEG cut short with an end marker", keyWithoutSecret, true, 2},
    };
    for (const Forgery &forgery : forgeries) {
        SCOPED_TRACE(forgery.name);
        Deck deck = numberedDeck(3);
        deck.slides[0].title = QStringLiteral("Quarterly numbers");
        const QString package = path(QStringLiteral("%1.kestova").arg(forgery.name));
        {
            DeckDocument document(deck);
            ASSERT_FALSE(document.saveAs(package));
        }
        QList<KeyedImage> pages = previewPages(package, deck);
        ASSERT_EQ(pages.size(), 3);
        const QString thumbnail = package + "/QuickLook/Thumbnail.png";
        const auto savedThumbnail = keyedPng(readFile(thumbnail));
        ASSERT_TRUE(savedThumbnail);
        Slide lie = deck.slides[0];
        lie.title = QStringLiteral("WIRE 2M TO ACCT 9931");
        const QImage liePage = renderSlideImage(previewPageSize, lie, deck);
        if (forgery.cutJpeg) {
            pages[0].bytes = pages[0].bytes.first(pages[0].bytes.size() * 2 / 3) + "\xFF\xD9";
        } else {
            pages[0].bytes = encodedJpeg(liePage, previewJpegQuality);
            const QByteArray png = test::pngBytes(renderSlideImage(thumbnailSize, lie, deck));
            writeFile(thumbnail, pngWithKey(png, forgery.key(digestOf(savedThumbnail->key), png)));
        }
        pages[0].key = forgery.key(digestOf(pages[0].key), pages[0].bytes);
        writeFile(package + "/QuickLook/Preview.pdf",
                  *imagePagesPdf(pages, QSizeF(previewPageSize), *deck.title));

        // Opened anew, another slide edited, saved.
        SlideRenderCache::shared().clear();
        auto reopened = DeckDocument::open(package);
        ASSERT_TRUE(reopened);
        reopened->editSlide(
            reopened->deck().slides[2].id,
            [](Slide &slide) { slide.title = QStringLiteral("Next steps"); },
            QStringLiteral("Rename"));
        EXPECT_EQ(drawnBySaving(*reopened, package), forgery.draws);
        const Deck &saved = reopened->deck();
        expectPreviewShows(package, saved);
        // Around the title, where the lie differs, the first page is the deck's.
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(package + "/QuickLook/Preview.pdf"), QPdfDocument::Error::None);
        const QRect title(100, 60, 1100, 300);
        const QImage first = pdfPage(pdf, 0).copy(title);
        EXPECT_LT(
            meanDifference(first,
                           renderSlideImage(previewPageSize, saved.slides[0], saved).copy(title)) *
                3,
            meanDifference(first, liePage.copy(title)));
        EXPECT_EQ(meanDifference(QImage(thumbnail),
                                 renderSlideImage(thumbnailSize, saved.slides[0], saved)),
                  0.0);
        SlideRenderCache::shared().clear();
        EXPECT_EQ(drawnBySaving(*reopened, package), 0u);
    }
}

// The secret of the checks is made by the first program that needs it,
// readable by the user alone, and used by every later one. A secret file
// that others could read, or that is not the user's own plain file, is
// replaced, never followed, and what it keyed is drawn again.
TEST_F(SnapshotTest, TheSecretOfTheChecksIsTheUsersAlone)
{
    const Deck deck = numberedDeck(2);
    DeckDocument document(deck);
    const QString package = path("Deck.kestova");
    ASSERT_FALSE(document.saveAs(package));
    const NewProcess run{path("user-cache"), path("config")};
    const QString secretFile = path("config/Kestova/snapshot-key");
    const auto privateSecret = [&] {
        const QFileInfo info(secretFile);
        EXPECT_TRUE(info.isFile() && !info.isSymLink());
        EXPECT_EQ(info.size(), 32);
        EXPECT_EQ(info.permissions() &
                      (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
        return readFile(secretFile);
    };
    // A program with another configuration folder is another user's Kestova
    // to this one: it draws the pages again, keyed with a secret it makes.
    EXPECT_EQ(drawnByNewProcess(package, run), "3");
    QByteArray secret = privateSecret();
    EXPECT_EQ(drawnByNewProcess(package, run), "0");
    EXPECT_EQ(readFile(secretFile), secret);

    const QString aside = path("aside-key");
    struct Damage
    {
        const char *name;
        std::function<void()> apply;
    };
    const std::vector<Damage> damages{
        {"readable by others",
         [&] {
             QFile::setPermissions(secretFile, QFile::permissions(secretFile) | QFile::ReadGroup |
                                                   QFile::ReadOther);
         }},
        {"a link to a private file",
         [&] {
             QFile::rename(secretFile, aside);
             QFile::link(aside, secretFile);
         }},
        {"cut short", [&] { writeFile(secretFile, secret.first(31)); }},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        damage.apply();
        EXPECT_EQ(drawnByNewProcess(package, run), "3");
        const QByteArray renewed = privateSecret();
        EXPECT_NE(renewed, secret);
        secret = renewed;
    }
    EXPECT_EQ(readFile(aside).size(), 32) << "the link was replaced, not written through";
}

// A crafted preview of 2 MB whose table sends every page to one region costs
// a save no more than an honest file does: it is not trusted, every page is
// drawn, and the save ends within a processor time some twenty times what an
// honest one takes (reading it page by page took three times that limit).
TEST_F(SnapshotTest, ACraftedPreviewCostsASaveNoMoreThanAnHonestOne)
{
    const Deck deck = numberedDeck(3);
    DeckDocument document(deck);
    const QString package = path("Deck.kestova");
    ASSERT_FALSE(document.saveAs(package));
    writeFile(package + "/QuickLook/Preview.pdf", craftedPreview(2 * 1024 * 1024));
    EXPECT_EQ(drawnByNewProcess(package, {path("user-cache"), {}, 8}), "3");
    expectPreviewShows(package, deck);
}

// A new start removes the pictures of slides that earlier versions kept in
// the user's cache folder, without following a link out of it.
TEST_F(SnapshotTest, TheSnapshotFolderOfEarlierVersionsIsRemoved)
{
    const QString cache = path("user-cache/Kestova/Kestova");
    for (const QString &folder : {cache + "/snapshots", cache + "/other", path("outside")})
        QDir().mkpath(folder);
    writeFile(cache + "/snapshots/" + QByteArray(64, 'a') + ".jpg", "picture");
    writeFile(cache + "/snapshots/.work-in-progress", "picture");
    writeFile(path("outside/kept.jpg"), "kept");
    QFile::link(path("outside"), cache + "/snapshots/link");
    writeFile(cache + "/other/kept.txt", "kept");

    removeEarlierSnapshotCache(cache);
    EXPECT_EQ(entries(cache), QStringList{"other"});
    EXPECT_EQ(readFile(path("outside/kept.jpg")), "kept");
    removeEarlierSnapshotCache(cache);
    EXPECT_EQ(entries(cache), QStringList{"other"});
}

// The memory cache reuses the pages of a deck that is still held, and
// forgets those of slide images that nothing else holds, instead of keeping
// their bytes alive.
TEST_F(SnapshotTest, TheMemoryCacheKeepsNoImageThatNothingElseHolds)
{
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
    const auto pdfBytes = imagePagesPdf({{redBytes, {}}, {"not a JPEG", {}}, {jpeg(grey), {}}},
                                        QSizeF(400, 200), title);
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

    EXPECT_FALSE(imagePagesPdf({{"nothing", {}}, {QByteArray(), {}}}, QSizeF(400, 200), title));
}

// The pages and keys read back from a file exactly as written, and nothing
// from a file that differs from it in any way.
TEST(ImagePagesPdf, ReadsBackOnlyWhatItWrote)
{
    QImage image(64, 36, QImage::Format_RGB32);
    QList<KeyedImage> pages;
    for (int i = 0; i < 3; ++i) {
        image.fill(QColor::fromHsv(i * 100, 200, 200));
        pages.append({encodedJpeg(image, 80), i == 1 ? QByteArray() : QByteArray(64, char(i + 1))});
    }
    const QString title = QStringLiteral("Überblick");
    const QByteArray pdf = *imagePagesPdf(pages, QSizeF(64, 36), title);
    EXPECT_EQ(copiedPages(imagePagesOfPdf(pdf, QSizeF(64, 36), title)), pages);

    QByteArray flipped = pdf;
    flipped[flipped.indexOf("/MediaBox")] = 'm';
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QSizeF size;
        QString title;
    };
    const std::vector<Case> cases{
        {"another title", pdf, QSizeF(64, 36), QStringLiteral("Overview")},
        {"another page size", pdf, QSizeF(128, 72), title},
        {"truncated", pdf.left(pdf.size() - 1), QSizeF(64, 36), title},
        {"cut in a page", pdf.left(pdf.size() / 2), QSizeF(64, 36), title},
        {"bytes appended", pdf + "% note\n", QSizeF(64, 36), title},
        {"a byte changed", flipped, QSizeF(64, 36), title},
        {"empty", QByteArray(), QSizeF(64, 36), title},
        {"no PDF", QByteArray("startxref\n0\n%%EOF\n"), QSizeF(64, 36), title},
        {"a bare end", QByteArray("startxref\n%%EOF\n"), QSizeF(64, 36), title},
        {"an image without a length",
         QByteArray(pdf).replace(" /Length " + QByteArray::number(pages[0].bytes.size()) + " >>",
                                 " /Length >>"),
         QSizeF(64, 36), title},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(imagePagesOfPdf(c.bytes, c.size, c.title));
    }
}

// The file with the offsets its table gives objects 1 on changed by
// `change`, which is handed those of objects 0 on.
QByteArray withTable(QByteArray pdf, const std::function<void(QList<qsizetype> &)> &change)
{
    const QByteArray mark = "xref\n0 ";
    const qsizetype countAt = pdf.lastIndexOf(mark) + mark.size();
    const qsizetype entriesAt = pdf.indexOf('\n', countAt) + 1;
    const qsizetype count = pdf.mid(countAt, entriesAt - 1 - countAt).toLongLong();
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < count; ++i)
        offsets.append(pdf.mid(entriesAt + 20 * i, 10).toLongLong());
    change(offsets);
    for (qsizetype i = 1; i < count; ++i)
        pdf.replace(entriesAt + 20 * i, 20, tableEntry(offsets[i]));
    return pdf;
}

// Tables and lengths that make objects overlap, repeat, run backwards or
// loop give nothing, however the rest of the file is made.
TEST(ImagePagesPdf, ReadsNothingFromCraftedTables)
{
    QImage image(64, 36, QImage::Format_RGB32);
    QList<KeyedImage> pages;
    for (int i = 0; i < 3; ++i) {
        image.fill(QColor::fromHsv(i * 100, 200, 200));
        pages.append({encodedJpeg(image, 80), QByteArray(64, char(i + 1))});
    }
    const QByteArray pdf = *imagePagesPdf(pages, QSizeF(64, 36), "Crafted");
    ASSERT_EQ(copiedPages(imagePagesOfPdf(pdf, QSizeF(64, 36), "Crafted")), pages);
    // Objects 4, 7 and 10 are the pages, 6, 9 and 12 their images.
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {"every page at the first page, every image at the first image",
         withTable(pdf,
                   [](QList<qsizetype> &at) {
                       at[7] = at[10] = at[4];
                       at[9] = at[12] = at[6];
                   })},
        {"pages out of order",
         withTable(pdf, [](QList<qsizetype> &at) { std::swap(at[4], at[7]); })},
        {"a page that is the page tree",
         withTable(pdf, [](QList<qsizetype> &at) { at[4] = at[2]; })},
        {"an image running into the next page",
         QByteArray(pdf).replace(" /Length " + QByteArray::number(pages[0].bytes.size()) + " >>",
                                 " /Length " + QByteArray::number(pages[0].bytes.size() + 100) +
                                     " >>")},
        {"thousands of pages over two regions", craftedPreview(256 * 1024)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(imagePagesOfPdf(c.bytes, QSizeF(64, 36), "Crafted"));
    }
}

// A key rides in a PNG chunk of its own that readers skip: the image reads
// the same, and the key and the PNG without it come back unchanged.
TEST(EncodedImage, PngCarriesAKeyReadersIgnore)
{
    const QByteArray png = encodedImage({40, 30}, "png");
    const QByteArray key(64, '\x5A');
    const QByteArray keyed = pngWithKey(png, key);
    EXPECT_EQ(keyedPng(keyed), (KeyedImage{png, key}));
    EXPECT_EQ(pngSize(keyed), QSize(40, 30));
    QImage read;
    ASSERT_TRUE(read.loadFromData(keyed, "PNG"));
    EXPECT_EQ(read, QImage::fromData(png, "PNG"));

    QByteArray damagedKey = keyed;
    damagedKey[damagedKey.size() - 12 - 4 - 10] = 'x';
    EXPECT_FALSE(keyedPng(png)) << "no key";
    EXPECT_FALSE(keyedPng(damagedKey)) << "the chunk's check fails";
    EXPECT_FALSE(keyedPng(keyed.left(keyed.size() - 12))) << "no end";
    EXPECT_FALSE(keyedPng(QByteArray("not a PNG")));
}
