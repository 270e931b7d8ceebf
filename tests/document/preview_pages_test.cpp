/*
 * Checks the image encoding and PDF helpers that the preview is built from. The JPEG and PNG
 * header readers must accept only complete images, and `encodedJpeg` must make baseline JPEGs at
 * 72 dots per inch, smaller than the standard writer's. `imagePagesPdf` must embed each JPEG's
 * bytes unchanged as a page of its own. `imagePagesOfPdf` must return pages and keys only from a
 * file that is exactly that writer's output for the same page size and title, and nothing from
 * crafted tables. A key must ride in a PNG chunk without changing the image.
 */
#include "document/encoded_image.h"
#include "document/image_pdf_writer.h"
#include "document/quicklook_folder.h"
#include "document/slide_render_cache.h"
#include "preview_fixtures.h"
#include "snapshots/slide_drawing.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace kestova;
using namespace kestova::fixtures;

namespace {

// Fills an image of `size` and pixel format with one colour and writes it in `format`. A
// Grayscale8 image gives the one-component JPEG that the cases below expect.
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

} // namespace

TEST(EncodedImage, HeadersOfCompleteImagesOnly)
{
    const QByteArray colour = encodedImage({40, 30}, "jpeg");
    const QByteArray grey = encodedImage({40, 30}, "jpeg", QImage::Format_Grayscale8);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        // A progressive frame, whose header must still read as 40 by 30 with three components,
        // like the baseline colour JPEG.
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
    // Each case expects a JPEG header, a PNG size or neither. Dropping 10 bytes from a JPEG or one
    // from a PNG gives nothing, and so does text between JPEG start and end markers, so markers
    // alone are not enough.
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
        // Both readers run on every case, so a PNG never reads as a JPEG and the other way round.
        EXPECT_EQ(jpegHeader(c.bytes), c.jpeg);
        EXPECT_EQ(pngSize(c.bytes), c.png);
    }
}

// Pages are baseline JPEGs with tables made for them, whatever the pixel
// format they are drawn in, and show what was drawn.
TEST(EncodedImage, JpegOfAnyPixelFormat)
{
    // Two coloured rectangles give the comparison at 210 shapes to match, not just one flat
    // colour.
    QImage drawn(37, 23, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.fillRect(4, 4, 20, 10, QColor(200, 40, 40));
        painter.fillRect(10, 12, 24, 8, QColor(30, 90, 200));
    }
    // 2835 dots per metre × 0.0254 ≈ 72.01, which rounds to the 72 checked at 211.
    drawn.setDotsPerMeterX(2835);
    drawn.setDotsPerMeterY(2835);
    struct Case
    {
        const char *name;
        QImage image;
    };
    // Alpha, 24-bit and one-pixel images are each expected to come out with three components and
    // their own size.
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
        // 0xFF 0xC0 is the JPEG marker for a baseline frame, as opposed to a progressive one.
        EXPECT_TRUE(bytes.contains(QByteArray("\xFF\xC0", 2))) << "a baseline frame";
        const QImage decoded = QImage::fromData(bytes, "JPEG");
        // A mean difference under 6 of 255 leaves room for JPEG loss at quality 90.
        EXPECT_LT(meanDifference(decoded, c.image), 6.0);
        EXPECT_EQ(qRound(decoded.dotsPerMeterX() * 0.0254), 72) << "dots per inch";
    }
    // A null image gives empty bytes rather than a JPEG.
    EXPECT_TRUE(encodedJpeg(QImage(), 90).isEmpty());

    // Tables made for a slide beat the standard ones on its flat areas.
    const Deck deck = numberedDeck(1);
    const QImage slide = renderSlideImage(previewPageSize, deck.slides[0], deck);
    QByteArray standard;
    QBuffer buffer(&standard);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // The standard writer at the same quality is the yardstick. If it writes 100000 bytes,
    // `encodedJpeg` must stay under 80000 (integer 4/5).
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
    // Uses `QImage::save` rather than `encodedJpeg`, so the PDF writer is shown taking JPEGs from
    // another encoder.
    const auto jpeg = [](const QImage &image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 95);
        return bytes;
    };
    const QByteArray redBytes = jpeg(red);
    const QString title = QStringLiteral("Überblick — 概要 (1)");
    // The middle input is not a JPEG. The page size of 400 by 200 points is given by the caller
    // and is not taken from the 200 by 100 images.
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
    // With the non-JPEG dropped, page 1 is the grey image.
    ASSERT_EQ(pdf.pageCount(), 2) << "the page that is no JPEG is left out";
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), title);
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Creator).toString(), "Kestova");
    EXPECT_EQ(pdf.pagePointSize(1), QSizeF(400, 200));
    EXPECT_LT(meanDifference(pdf.render(0, {200, 100}), red), 4.0);
    const QImage greyPage = pdf.render(1, {200, 100});
    EXPECT_LT(meanDifference(greyPage, grey.convertToFormat(QImage::Format_RGB32)), 4.0);

    // When no input is a JPEG there is no PDF at all, not an empty one.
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
        // Keys are 64 bytes of `i + 1`, except page 1, whose empty key must come back empty.
        pages.append({encodedJpeg(image, 80), i == 1 ? QByteArray() : QByteArray(64, char(i + 1))});
    }
    const QString title = QStringLiteral("Überblick");
    const QByteArray pdf = *imagePagesPdf(pages, QSizeF(64, 36), title);
    // Pages and keys must come back byte for byte equal to what was written.
    EXPECT_EQ(copiedPages(imagePagesOfPdf(pdf, QSizeF(64, 36), title)), pages);

    QByteArray flipped = pdf;
    // Turns the '/' of the first "/MediaBox" into 'm': a single changed byte.
    flipped[flipped.indexOf("/MediaBox")] = 'm';
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QSizeF size;
        QString title;
    };
    // Title and page size are part of the match, so the same bytes read with another title or size
    // give nothing. Appended bytes, even a PDF comment, give nothing too.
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
    // Works on the last table. It reads the entry count from the table's first line; each entry is
    // 20 bytes: ten offset digits, " 00000 n " and a newline.
    const QByteArray mark = "xref\n0 ";
    const qsizetype countAt = pdf.lastIndexOf(mark) + mark.size();
    const qsizetype entriesAt = pdf.indexOf('\n', countAt) + 1;
    // In "xref\n0 13\n", for example, the count is 13, so entries 0 to 12 are read from
    // `entriesAt`, `entriesAt + 20` and so on.
    const qsizetype count = pdf.mid(countAt, entriesAt - 1 - countAt).toLongLong();
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < count; ++i)
        offsets.append(pdf.mid(entriesAt + 20 * i, 10).toLongLong());
    change(offsets);
    // Entry 0, the free entry, is left as written; every other entry is rewritten as in use at its
    // changed offset.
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
    const auto withFirstImageLength = [&](qint64 length) {
        // Rewrites the first image's /Length while leaving its stream bytes where they were.
        return QByteArray(pdf).replace(" /Length " + QByteArray::number(pages[0].bytes.size()) +
                                           " >>",
                                       " /Length " + QByteArray::number(length) + " >>");
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {"every page at the first page, every image at the first image",
         withTable(pdf,
                   [](QList<qsizetype> &at) {
                       // Every page entry points at object 4 and every image entry at object 6, so
                       // objects repeat.
                       at[7] = at[10] = at[4];
                       at[9] = at[12] = at[6];
                   })},
        {"pages out of order",
         withTable(pdf, [](QList<qsizetype> &at) { std::swap(at[4], at[7]); })},
        {"a page that is the page tree",
         withTable(pdf, [](QList<qsizetype> &at) { at[4] = at[2]; })},
        {"an image running into the next page", withFirstImageLength(pages[0].bytes.size() + 100)},
        {"an image running past the end of the file", withFirstImageLength(pdf.size())},
        {"an image so long that the place after it would pass 2^63",
         withFirstImageLength(std::numeric_limits<qint64>::max())},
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
    // The key comes back, and so does the PNG without its chunk, byte for byte as it was before.
    EXPECT_EQ(keyedPng(keyed), (KeyedImage{png, key}));
    EXPECT_EQ(pngSize(keyed), QSize(40, 30));
    QImage read;
    ASSERT_TRUE(read.loadFromData(keyed, "PNG"));
    // Decoders skip the chunk, so the pixels read the same as the PNG without a key.
    EXPECT_EQ(read, QImage::fromData(png, "PNG"));

    QByteArray damagedKey = keyed;
    // The last 12 bytes are the end chunk (length, type and CRC). Going back past that and the
    // 4-byte CRC of the chunk before it, then 10 bytes further, lands in that chunk's data, so its
    // CRC no longer matches.
    damagedKey[damagedKey.size() - 12 - 4 - 10] = 'x';
    EXPECT_FALSE(keyedPng(png)) << "no key";
    EXPECT_FALSE(keyedPng(damagedKey)) << "the chunk's check fails";
    // Dropping the 12-byte end chunk leaves a PNG with no end.
    EXPECT_FALSE(keyedPng(keyed.left(keyed.size() - 12))) << "no end";
    EXPECT_FALSE(keyedPng(QByteArray("not a PNG")));
}
