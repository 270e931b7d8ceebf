#include "stage/image_caches.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

// A picture whose halves differ, so a rotation or a swap shows in the pixels.
QImage halves(QSize size, const QColor &left, const QColor &right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), left);
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return bytes;
}

// A JPEG whose Exif orientation says "turn a quarter clockwise to show".
// (The JPEG writer turns the pixels instead of writing the tag.)
QByteArray withQuarterTurnTag(const QByteArray &jpeg)
{
    const QByteArray exif("\xFF\xE1\x00\x22"                 // APP1, 34 bytes
                          "Exif\x00\x00"                     //
                          "MM\x00\x2A\x00\x00\x00\x08"       // big-endian TIFF, IFD at 8
                          "\x00\x01"                         // one entry
                          "\x01\x12\x00\x03\x00\x00\x00\x01" // orientation, one SHORT
                          "\x00\x06\x00\x00"                 // 6: turned a quarter
                          "\x00\x00\x00\x00",                // no further IFD
                          36);
    return jpeg.left(2) + exif + jpeg.mid(2);
}

TEST(ImageCachesTest, EqualBytesInTwoBuffersDecodeOnceAndCostFourBytesAPixel)
{
    const QByteArray first = encoded(halves({2048, 1536}, Qt::red, Qt::blue), "png");
    const QByteArray second(first.constData(), first.size()); // a separate buffer
    ASSERT_NE(first.constData(), second.constData());

    const ImageCacheUsage before = imageCacheUsage();
    EXPECT_FALSE(cachedImageIfPresent(first));
    const std::optional<QImage> a = cachedImage(first);
    const std::optional<QImage> b = cachedImage(second);
    ASSERT_TRUE(a && b);
    // One decode: the second call hands out a copy of the same pixels.
    EXPECT_EQ(a->cacheKey(), b->cacheKey());
    EXPECT_EQ(cachedImageIfPresent(second)->cacheKey(), a->cacheKey());
    EXPECT_EQ(a->size(), QSize(2048, 1536));
    EXPECT_EQ(decodedImageCost(*a), 12'582'912);
    const ImageCacheUsage after = imageCacheUsage();
    EXPECT_EQ(after.decodedCount, before.decodedCount + 1);
    EXPECT_EQ(after.decodedCost, before.decodedCost + 12'582'912);
}

TEST(ImageCachesTest, ThumbnailsAreCappedKeyedByBytesAloneAndUpright)
{
    const QByteArray photo = encoded(halves({4000, 3000}, Qt::red, Qt::blue), "jpeg");
    const std::optional<QImage> small = thumbnailImage(photo, 160);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(160, 120));
    EXPECT_EQ(small->devicePixelRatio(), 1.0);
    // The size asked for is not part of the key.
    const std::optional<QImage> again = thumbnailImage(photo, 320);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), QSize(160, 120));

    // Stored turned a quarter clockwise with a tag that turns it back: read
    // upright, the red half is on the left again.
    const QImage upright = halves({400, 300}, Qt::red, Qt::blue);
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    const QByteArray tagged = withQuarterTurnTag(encoded(stored, "jpeg"));
    QBuffer taggedBuffer;
    taggedBuffer.setData(tagged);
    EXPECT_EQ(QImageReader(&taggedBuffer).transformation(),
              QImageIOHandler::TransformationRotate90);
    for (const std::optional<QImage> &image : {thumbnailImage(tagged, 160), cachedImage(tagged)}) {
        ASSERT_TRUE(image);
        EXPECT_GT(image->width(), image->height());
        const QColor left = image->pixelColor(image->width() / 8, image->height() / 2);
        EXPECT_GT(left.red(), 200);
        EXPECT_LT(left.blue(), 60);
    }
}

TEST(ImageCachesTest, UndecodableBytesAreNeverKept)
{
    const ImageCacheUsage before = imageCacheUsage();
    const QList<QByteArray> cases{
        QByteArrayLiteral("plain text, no image"),
        QByteArray(),
        // A PNG signature over nothing decodable.
        QByteArrayLiteral("\x89PNG\r\n\x1a\n broken"),
        // A format other than PNG or JPEG is not decoded.
        encoded(halves({20, 10}, Qt::red, Qt::blue), "bmp"),
    };
    for (const QByteArray &bytes : cases) {
        for (int call = 0; call < 2; ++call) {
            EXPECT_FALSE(cachedImage(bytes));
            EXPECT_FALSE(thumbnailImage(bytes, 160));
        }
    }
    EXPECT_EQ(imageCacheUsage(), before);
}

TEST(ImageCachesTest, ManyThreadsMixingHitsAndMissesAgree)
{
    QList<QByteArray> images;
    for (int i = 0; i < 12; ++i)
        images.append(encoded(halves({64 + i, 48}, QColor::fromHsv(i * 30, 255, 255), Qt::white),
                              i % 2 ? "png" : "jpeg"));
    struct Seen
    {
        qsizetype image;
        std::optional<QImage> decoded;
        std::optional<QImage> thumbnail;
    };
    QList<int> calls;
    for (int i = 0; i < 800; ++i)
        calls.append(i);
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    const QList<Seen> seen = QtConcurrent::blockingMapped(&pool, calls, [&](int i) {
        const qsizetype image = (i * 7) % images.size();
        return Seen{image, cachedImage(images.at(image)), thumbnailImage(images.at(image), 32)};
    });
    // Every thread gets the pixels the bytes decode to, and one thumbnail of
    // them, whichever thread decoded them first.
    for (qsizetype image = 0; image < images.size(); ++image) {
        const QImage pixels =
            QImage::fromData(images.at(image)).convertToFormat(QImage::Format_ARGB32);
        std::optional<QImage> firstThumbnail;
        int answers = 0;
        int wrong = 0;
        for (const Seen &call : seen) {
            if (call.image != image)
                continue;
            ++answers;
            if (!call.decoded || !call.thumbnail) {
                ++wrong;
                continue;
            }
            if (!firstThumbnail)
                firstThumbnail = call.thumbnail;
            wrong += call.decoded->convertToFormat(QImage::Format_ARGB32) != pixels ||
                     call.thumbnail->width() != 32 || *call.thumbnail != *firstThumbnail;
        }
        EXPECT_GT(answers, 0) << image;
        EXPECT_EQ(wrong, 0) << image;
    }
}

} // namespace
