/*
 * Checks how images are turned into stored bytes and how bytes and files are decoded back into
 * images. Test images are built in memory with filled, encoded into a named format with encoded,
 * and the stored format is read from the content by formatOf. pngClaiming forges a PNG whose
 * header declares a huge size, so the decoders can be seen refusing it. The stored bytes are
 * decoded again, so each case checks the size and pixels that are actually kept, not just a
 * success flag.
 */
#include "model/image_storage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kestova;

namespace {

QImage filled(QSize size, bool withAlpha)
{
    // The format decides whether the image has an alpha channel. The half-transparent fill lets
    // later checks see both the alpha value and the PNG choice that alpha leads to.
    QImage image(size, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(withAlpha ? qRgba(200, 50, 30, 128) : qRgb(200, 50, 30));
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot return a value from a
    // helper; a failed write is recorded and the test goes on with whatever bytes were written.
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return bytes;
}

QByteArray formatOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // QImageReader finds the format from the bytes themselves and gives an empty name for data it
    // cannot read, so a refused result turned into "" by value_or never matches "jpeg" or "png".
    return QImageReader(&buffer).format();
}

quint32 crc32(const QByteArray &data)
{
    // A bit-by-bit CRC-32 with the all-ones start value and final inversion, the checksum each PNG
    // chunk carries over its type and data.
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// A real PNG whose header claims the given size; its pixel data is far too
// short, as in a file made to exhaust memory.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = encoded(filled({1, 1}, false), "png");
    // The chunk type is followed by 13 data bytes; width and height are the first two big-endian
    // 32-bit fields, at offsets 4 and 8 counted from the type.
    const qsizetype header = png.indexOf("IHDR");
    // Type plus data is exactly the span the chunk CRC covers.
    QByteArray fields = png.mid(header, 4 + 13);
    qToBigEndian(width, fields.data() + 4);
    qToBigEndian(height, fields.data() + 8);
    // The replacement has the same length, so no later byte moves.
    png.replace(header, fields.size(), fields);
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(fields), crc.data());
    // The CRC sits right after the data. A matching CRC keeps the chunk from being rejected as
    // corrupt, so a decoder only refuses it for the declared size.
    png.replace(header + fields.size(), 4, crc);
    return png;
}

} // namespace

TEST(ImageStorageData, ScalesDownAndPicksTheEncoding)
{
    struct Case
    {
        QSize input;
        bool withAlpha;
        QSize stored;
        QByteArray format;
    };
    // The longer side is capped at 2048 and the ratio kept, with the shorter side truncated but
    // never below 1. For example, 5000x1000 gives 2048x409.6, stored as 2048x409, and 6000x2 gives
    // 2048x0.68, stored as 2048x1. 2048x2048 is left alone, so the cap is inclusive. Alpha picks
    // PNG; opaque picks JPEG.
    const std::vector<Case> cases{
        {{1000, 500}, false, {1000, 500}, "jpeg"},
        {{5000, 1000}, true, {2048, 409}, "png"},
        {{4000, 3000}, false, {2048, 1536}, "jpeg"},
        {{2048, 2048}, true, {2048, 2048}, "png"},
        {{1000, 2049}, false, {999, 2048}, "jpeg"},
        {{6000, 2}, false, {2048, 1}, "jpeg"},
        {{1, 1}, true, {1, 1}, "png"},
    };
    for (const Case &c : cases) {
        const auto stored = imageStorageData(filled(c.input, c.withAlpha));
        ASSERT_TRUE(stored) << c.input.width() << "x" << c.input.height();
        EXPECT_EQ(formatOf(*stored), c.format) << c.input.width() << "x" << c.input.height();
        EXPECT_EQ(QImage::fromData(*stored).size(), c.stored)
            << c.input.width() << "x" << c.input.height();
    }
}

TEST(ImageStorageData, KeepsTheLookOfTheImage)
{
    const auto photo = imageStorageData(filled({64, 64}, false));
    ASSERT_TRUE(photo);
    const QColor pixel = QImage::fromData(*photo).pixelColor(10, 10);
    // A tolerance of 4 allows for lossy JPEG coding of the opaque photo.
    EXPECT_NEAR(pixel.red(), 200, 4);
    EXPECT_NEAR(pixel.green(), 50, 4);
    EXPECT_NEAR(pixel.blue(), 30, 4);

    const auto translucent = imageStorageData(filled({64, 64}, true));
    ASSERT_TRUE(translucent);
    // An exact 128 holds because PNG keeps pixels without loss.
    EXPECT_EQ(QImage::fromData(*translucent).pixelColor(10, 10).alpha(), 128);
}

TEST(ImageStorageData, DecodesFilesAndRefusesWhatIsNoImage)
{
    const QImage opaque = filled({300, 200}, false);
    const QImage translucent = filled({300, 200}, true);
    // An opaque PNG becomes a JPEG; a translucent one stays PNG.
    EXPECT_EQ(formatOf(imageStorageData(encoded(opaque, "png")).value_or("")), "jpeg");
    EXPECT_EQ(formatOf(imageStorageData(encoded(translucent, "png")).value_or("")), "png");
    // A JPEG input stays JPEG.
    EXPECT_EQ(formatOf(imageStorageData(encoded(opaque, "jpeg")).value_or("")), "jpeg");

    const QByteArray png = encoded(translucent, "png");
    // Each input is either not decodable or declares dimensions far beyond what is allowed. The
    // SVG has no pixels at all but declares a 60000x60000 drawing.
    const std::vector<std::pair<const char *, QByteArray>> refused{
        {"empty", {}},
        {"text", "just some text, not an image"},
        {"cut short", png.left(png.size() / 2)},
        {"huge declared size", pngClaiming(100000, 100000)},
        {"huge declared width", pngClaiming(0x7FFFFFFF, 1)},
        {"huge drawing",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="60000" height="60000"/>)"},
    };
    for (const auto &[name, bytes] : refused)
        EXPECT_FALSE(imageStorageData(bytes)) << name;
    EXPECT_FALSE(imageStorageData(QImage()));
}

// One decoder for every image: slide bytes only as PNG or JPEG by their
// signature, imported files in any format Qt reads, and nothing too large
// either way.
TEST(ImageStorage, DecodesSlideBytesAsPngOrJpegOnlyAndImportsInAnyFormat)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool asSlide;
        bool asImport;
    };
    const QImage picture = filled({8, 4}, false);
    const QList<Case> cases{
        {"PNG", encoded(picture, "png"), true, true},
        {"JPEG", encoded(picture, "jpeg"), true, true},
        {"BMP", encoded(picture, "bmp"), false, true},
        {"not an image", QByteArray("plain text, not pixels"), false, false},
        {"huge declared PNG", pngClaiming(100000, 100000), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> slide = decodeImage(c.bytes);
        // The second argument widens the accepted formats from PNG and JPEG to anything Qt can
        // read.
        const std::optional<QImage> imported = decodeImage(c.bytes, ImageBytes::imported);
        EXPECT_EQ(slide.has_value(), c.asSlide);
        EXPECT_EQ(imported.has_value(), c.asImport);
        if (imported) {
            // Importing does not scale: the 8x4 picture comes back 8x4.
            EXPECT_EQ(imported->size(), picture.size());
        }
        // A file is decoded as an import.
        QTemporaryDir folder;
        // The file name has no suffix, so the format has to be found from the bytes. The temporary
        // folder is removed when it goes out of scope at the end of each iteration.
        QFile file(folder.filePath(QStringLiteral("picture")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(decodeImageFile(file.fileName()).has_value(), c.asImport);
    }
}
