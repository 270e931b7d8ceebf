#include "slide_render_cache.h"

#include "snapshots/slide_drawing.h"

#include <QMutexLocker>

namespace kestova {

SlideRenderCache::SlideRenderCache() : m_storage(maximumCostBytes)
{}

SlideRenderCache &SlideRenderCache::shared()
{
    static SlideRenderCache cache;
    return cache;
}

QString SlideRenderCache::keyText(const QUuid &slideId, const QSize &size)
{
    return QStringLiteral("%1-%2x%3")
        .arg(slideId.toString(QUuid::WithoutBraces).toUpper())
        .arg(size.width())
        .arg(size.height());
}

QImage SlideRenderCache::image(const RenderKey &key, const Deck &deck)
{
    const QString text = keyText(key.slide.id, key.size);
    {
        QMutexLocker locker(&m_mutex);
        if (const Entry *entry = m_storage.object(text); entry && entry->key == key)
            return entry->image;
    }
    // Drawing happens outside the lock so that saves of several documents
    // draw side by side.
    QImage image = renderSlideImage(key.size, key.slide, deck);
    ++m_drawCount;
    QMutexLocker locker(&m_mutex);
    const qint64 cost = qMax<qint64>(image.sizeInBytes(), 1);
    m_storage.insert(text, new Entry{key, image}, cost);
    return image;
}

} // namespace kestova
