#include "document/deck_document.h"
#include "document/encoded_image.h"
#include "document/image_pdf_writer.h"
#include "document/quicklook_folder.h"
#include "document/slide_render_cache.h"
#include "package_fixtures.h"
#include "preview_fixtures.h"
#include "snapshots/slide_drawing.h"
#include "support/picture_checks.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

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
    if (!process.waitForFinished(test::expectedWaitMs) || process.exitCode() != 0)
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
    if (!saver.waitForFinished(test::expectedWaitMs))
        saver.kill();
    EXPECT_EQ(saver.exitStatus(), QProcess::NormalExit) << "killed, or past its processor time";
    EXPECT_EQ(saver.exitCode(), 0) << saver.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(userCache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    return saver.readAllStandardOutput().trimmed();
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

    // The unchanged snapshots are not even written again, and what else the
    // folder holds (another program's file) stays: only the pictures are
    // this program's.
    const auto previewFile = diskIdentity(package + "/QuickLook/Preview.pdf");
    const auto thumbnailFile = diskIdentity(package + "/QuickLook/Thumbnail.png");
    writeFile(package + "/QuickLook/stray.txt", "left by another program");
    EXPECT_EQ(drawnByNewProcess(package, {path("user-cache")}), "0");
    EXPECT_EQ(readFile(package + "/QuickLook/Preview.pdf"), preview);
    EXPECT_EQ(readFile(package + "/QuickLook/Thumbnail.png"), thumbnail);
    EXPECT_EQ(diskIdentity(package + "/QuickLook/Preview.pdf"), previewFile);
    EXPECT_EQ(diskIdentity(package + "/QuickLook/Thumbnail.png"), thumbnailFile);
    EXPECT_EQ(readFile(package + "/QuickLook/stray.txt"), "left by another program");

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

// A web slide showing a page of its package, which the open points at the
// page's file, is drawn in the package's pictures as its deck names it
// (`file:page/index.html`), not by the file's address on this disk, whether
// the package is saved in place or elsewhere.
TEST_F(SnapshotTest, TheSnapshotsNameAPageOfThePackageAsTheSlideDoes)
{
    struct Case
    {
        const char *name;
        // The page's address as the deck keeps it.
        const char *address;
        // Saved as another package, the page copied along.
        bool elsewhere;
    };
    const QList<Case> cases{
        {"saved in place", "file:page/index.html", false},
        {"saved elsewhere", "file:page/index.html", true},
        {"with a query and a fragment", "file:page/index.html?step=2#top", false},
        {"in a folder of the page, saved elsewhere", "file:page/sub/a.html", true},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &test = cases[i];
        SCOPED_TRACE(test.name);
        const QString root = path(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(root));
        const QString talk = root + "/Talk.kestova";
        const QUrl address(QString::fromUtf8(test.address));
        Deck deck = newDeck();
        deck.slides = {newSlide(SlideLayout::web)};
        deck.slides[0].url = StoredUrl(address);
        DeckDocument made(deck);
        ASSERT_FALSE(made.saveAs(talk));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(talk + '/' + address.path()).path()));
        writeFile(talk + '/' + address.path(), "<h1>Talk</h1>");

        PackageError error;
        auto document = DeckDocument::open(talk, &error);
        ASSERT_TRUE(document) << error.message.toStdString();
        ASSERT_NE(document->deck().slides[0].url->text(), QString::fromUtf8(test.address));
        Deck retitled = document->deck();
        retitled.title = QStringLiteral("Review");
        document->setDeck(retitled);
        const QString saved = test.elsewhere ? root + "/Copy.kestova" : talk;
        ASSERT_FALSE(document->saveAs(saved));

        const auto kept = readDeck(readFile(saved + "/deck.json"));
        ASSERT_TRUE(kept);
        ASSERT_EQ(kept->slides[0].url->text(), QString::fromUtf8(test.address));
        const QByteArray thumbnail = readFile(saved + "/QuickLook/Thumbnail.png");
        EXPECT_EQ(thumbnail, renderThumbnailPNG(*kept));
        // The address drawn tells the two apart.
        EXPECT_NE(thumbnail, renderThumbnailPNG(document->deck()));
    }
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
