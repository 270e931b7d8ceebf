#pragma once

#include "model/image_storage.h"

#include <QByteArray>
#include <QImage>

#include <optional>

namespace kestova {

// Process-wide caches of slide images keyed by their bytes (equal bytes in
// different buffers are one key). Safe to call from any thread; each returns
// a copy, never a pointer into a cache another thread may evict from.

// The image decoded for full-size display; nothing when the bytes are no
// image. A hit costs one hash of the bytes, so ask when the bytes change,
// not on every paint.
std::optional<QImage> cachedImage(const QByteArray &data);

// The decoded image when the cache holds it; never decodes, so the UI thread
// may ask and hand a miss to the thread pool.
std::optional<QImage> cachedImageIfPresent(const QByteArray &data);

// A thumbnail whose longer side is at most `maxPixelSize` pixels, upright
// and at device pixel ratio 1; nothing when the bytes are no image. The size
// is not part of the key: the first thumbnail made for the bytes is returned
// whatever size is asked for later.
std::optional<QImage> thumbnailImage(const QByteArray &data, int maxPixelSize);

// What a decoded image weighs in its cache: four bytes a pixel.
qint64 decodedImageCost(const QImage &image);

// How full the two caches are.
struct ImageCacheUsage
{
    qint64 decodedCount = 0;
    qint64 decodedCost = 0;
    qint64 thumbnailCount = 0;

    bool operator==(const ImageCacheUsage &) const = default;
};
ImageCacheUsage imageCacheUsage();

} // namespace kestova
