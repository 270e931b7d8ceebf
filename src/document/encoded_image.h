#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <optional>

namespace kestova {

// What the header of a complete JPEG says: its size in pixels and its number
// of colour components (1 grey, 3 colour).
struct JpegHeader
{
    QSize size;
    int components = 0;

    bool operator==(const JpegHeader &) const = default;
};

// The header of a baseline or progressive 8-bit JPEG that runs to its end
// marker; nothing for anything else, a truncated file among them.
std::optional<JpegHeader> jpegHeader(QByteArrayView bytes);

// The image as a baseline JPEG at `quality` (0 to 100) with Huffman tables
// made for it, its resolution recorded in dots per inch; empty for a null
// image or when encoding fails. A 32-bit RGB image is read where it lies.
QByteArray encodedJpeg(const QImage &image, int quality);

// The size of a PNG that runs to its end chunk; nothing for anything else.
std::optional<QSize> pngSize(const QByteArray &bytes);

// An encoded image with the key it is kept under, empty for none.
struct KeyedImage
{
    QByteArray bytes;
    QByteArray key;

    bool operator==(const KeyedImage &) const = default;
};

// The complete PNG with `key` stored in a private chunk of its own before its
// end. The chunk is ancillary, so every reader ignores it, and marked unsafe
// to copy, so an editor that changes the pixels drops it.
QByteArray pngWithKey(const QByteArray &png, const QByteArray &key);
// The PNG and key that pngWithKey put together; nothing for a PNG without
// that chunk where it puts it, with a damaged one, or for anything else.
std::optional<KeyedImage> keyedPng(const QByteArray &bytes);

} // namespace kestova
