#include "image_storage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

namespace kestova {

namespace {

// Decoding allocates the whole image at once; anything larger is refused
// instead of being risked. Large enough for a 64-megapixel photo.
constexpr int decodeAllocationLimitMegabytes = 256;

const char *slideImageFormat(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return nullptr;
}

constexpr int storedJpegQuality = 85;

// Whole pixels, rounded down; the longest side becomes exactly the maximum.
// A side never shrinks below one pixel, so a thin sliver stays an image.
QSize storedSize(const QSize &size)
{
    const qint64 longest = std::max(size.width(), size.height());
    if (longest <= maximumStoredImageSide)
        return size;
    const auto scaled = [&](int side) {
        return int(std::max<qint64>(1, side * qint64(maximumStoredImageSide) / longest));
    };
    return {scaled(size.width()), scaled(size.height())};
}

// Reads the image within the one allocation limit, upright.
std::optional<QImage> decoded(QImageReader &reader)
{
    reader.setAllocationLimit(decodeAllocationLimitMegabytes);
    // Photos come upright, as every viewer shows them.
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

std::optional<QImage> decodeImage(const QByteArray &bytes, ImageBytes kind)
{
    const char *format = slideImageFormat(bytes);
    if (kind == ImageBytes::slide && !format)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, kind == ImageBytes::slide ? format : nullptr);
    reader.setAutoDetectImageFormat(kind == ImageBytes::imported);
    return decoded(reader);
}

std::optional<QImage> decodeImageFile(const QString &path)
{
    QImageReader reader(path);
    return decoded(reader);
}

bool imageHasAlpha(const QImage &image)
{
    return image.hasAlphaChannel();
}

std::optional<QByteArray> imageStorageData(const QImage &image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    const bool opaque = !imageHasAlpha(image);
    const QImage drawn =
        image.convertToFormat(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    const QSize size = storedSize(image.size());
    const QImage stored = size == image.size()
                              ? drawn
                              : drawn.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (stored.isNull())
        return std::nullopt;

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, opaque ? "jpeg" : "png");
    if (opaque)
        writer.setQuality(storedJpegQuality);
    if (!writer.write(stored))
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> imageStorageData(const QByteArray &encoded)
{
    if (const std::optional<QImage> image = decodeImage(encoded, ImageBytes::imported))
        return imageStorageData(*image);
    return std::nullopt;
}

} // namespace kestova
