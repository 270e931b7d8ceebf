#include "image_caches.h"

#include "snapshots/media_drawing.h"

#include <QCache>
#include <QMutex>
#include <QMutexLocker>

namespace kestova {

namespace {

// About 21 images of 2048 × 1536 at four bytes a pixel.
constexpr qint64 decodedCostLimit = 0x10000000;
constexpr qint64 thumbnailCountLimit = 200;

// QCache is not thread-safe and hands out pointers that the next insert may
// delete, so every access holds the lock and copies the image out.
struct ImageCaches
{
    QMutex mutex;
    QCache<QByteArray, QImage> decoded{decodedCostLimit};
    QCache<QByteArray, QImage> thumbnails{thumbnailCountLimit};
};

ImageCaches &caches()
{
    static ImageCaches instance;
    return instance;
}

std::optional<QImage> lookUp(QCache<QByteArray, QImage> &cache, const QByteArray &data)
{
    QMutexLocker locker(&caches().mutex);
    if (const QImage *image = cache.object(data))
        return *image;
    return std::nullopt;
}

} // namespace

std::optional<QImage> cachedImageIfPresent(const QByteArray &data)
{
    return lookUp(caches().decoded, data);
}

qint64 decodedImageCost(const QImage &image)
{
    return 4 * qint64(image.width()) * image.height();
}

std::optional<QImage> cachedImage(const QByteArray &data)
{
    ImageCaches &all = caches();
    if (std::optional<QImage> hit = lookUp(all.decoded, data))
        return hit;
    // Decoded outside the lock: another thread's hit must not wait for it.
    std::optional<QImage> image = decodeImage(data);
    if (!image)
        return std::nullopt;
    QMutexLocker locker(&all.mutex);
    // An image dearer than the whole cache is refused (and the copy deleted);
    // the caller still gets it, it is just not kept.
    all.decoded.insert(data, new QImage(*image), decodedImageCost(*image));
    return image;
}

std::optional<QImage> thumbnailImage(const QByteArray &data, int maxPixelSize)
{
    ImageCaches &all = caches();
    if (std::optional<QImage> hit = lookUp(all.thumbnails, data))
        return hit;
    std::optional<QImage> image = decodeImage(data);
    if (!image || maxPixelSize < 1)
        return std::nullopt;
    QImage thumbnail = *image;
    if (std::max(image->width(), image->height()) > maxPixelSize)
        thumbnail = image->scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
    thumbnail.setDevicePixelRatio(1);
    QMutexLocker locker(&all.mutex);
    all.thumbnails.insert(data, new QImage(thumbnail));
    return thumbnail;
}

ImageCacheUsage imageCacheUsage()
{
    ImageCaches &all = caches();
    QMutexLocker locker(&all.mutex);
    return {all.decoded.count(), all.decoded.totalCost(), all.thumbnails.count()};
}

} // namespace kestova
