#include "slide_render_cache.h"

#include "document/encoded_image.h"
#include "document/package_entry.h"
#include "model/deck_json.h"
#include "snapshots/slide_drawing.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QMutexLocker>
#include <QPainter>

namespace kestova {

namespace {

QByteArray encoded(const QImage &image, SnapshotEncoding encoding)
{
    if (encoding == SnapshotEncoding::jpeg)
        return encodedJpeg(image, previewJpegQuality);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly))
        return {};
    return image.save(&buffer, "png") ? bytes : QByteArray();
}

// The slide drawn into an image the thread keeps while it lives: a fresh
// page-sized image for every page costs more in new memory than the drawing
// itself. Every drawing covers the whole image with its background.
const QImage &drawnSlide(QSize size, const Slide &slide, const Deck &deck)
{
    thread_local QImage canvas;
    if (canvas.size() != size) {
        canvas = renderSlideImage(size, slide, deck);
        return canvas;
    }
    QPainter painter(&canvas);
    paintSlide(painter, QSizeF(size), slide, deck);
    return canvas;
}

} // namespace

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

QByteArray SlideRenderCache::renderDigest(const RenderKey &key, const Deck &deck,
                                          SnapshotEncoding encoding)
{
    // The deck file's own coding of the slide covers every field it has, so
    // a field added later is covered too. Image bytes are hashed as they are
    // rather than coded as text; the name they are stored under in a package
    // adds nothing to them.
    Deck drawn;
    drawn.title = key.deckTitle;
    drawn.theme = key.theme;
    drawn.accentHex = key.accentHex;
    drawn.slides = {key.slide};
    drawn.slides[0].imageData.reset();
    drawn.slides[0].imageFile.reset();
    const auto json = writeDeck(drawn);
    if (!json)
        return {};
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const QByteArray parameters =
        QByteArray::number(slideDrawingVersion) + ' ' + QByteArray::number(int(encoding)) + ' ' +
        QByteArray::number(previewJpegQuality) + ' ' + QByteArray::number(key.size.width()) + 'x' +
        QByteArray::number(key.size.height()) + ' ' + QByteArray::number(key.index) + '/' +
        QByteArray::number(key.total) + ' ' +
        // The number a slide shows is found by its identity in the deck.
        slideNumberText(key.slide, deck).value_or(QString()).toUtf8() + '\n';
    hash.addData(parameters);
    hash.addData(*json);
    if (key.slide.imageData) {
        hash.addData(QByteArray::number(key.slide.imageData->size()) + '\n');
        hash.addData(*key.slide.imageData);
    }
    return hash.result();
}

KeyedImage SlideRenderCache::encodedImage(const RenderKey &key, const Deck &deck,
                                          SnapshotEncoding encoding,
                                          const PackagedSnapshots &packaged)
{
    const QString text = keyText(key.slide.id, key.size);
    {
        QMutexLocker locker(&m_mutex);
        if (const Entry *entry = m_storage.object(text);
            entry && entry->key == key && entry->encoding == encoding) {
            return entry->image;
        }
    }
    // Drawing and reading the package happen outside the lock, so that many
    // slides are drawn side by side.
    const QByteArray digest = renderDigest(key, deck, encoding);
    KeyedImage image;
    if (auto stored = packaged.find(digest, encoding, key.size)) {
        image = *std::move(stored);
    } else {
        image.bytes = encoded(drawnSlide(key.size, key.slide, deck), encoding);
        ++m_drawCount;
        if (image.bytes.isEmpty())
            return {};
        image.key = PackagedSnapshots::key(digest, image.bytes);
    }
    QMutexLocker locker(&m_mutex);
    m_storage.insert(text, new Entry{key, encoding, image}, qMax<qint64>(image.bytes.size(), 1));
    if (key.slide.imageData)
        m_withImages.insert(text);
    else
        m_withImages.remove(text);
    return image;
}

void SlideRenderCache::clear()
{
    QMutexLocker locker(&m_mutex);
    m_storage.clear();
    m_withImages.clear();
}

void SlideRenderCache::forgetUnheldImages()
{
    QMutexLocker locker(&m_mutex);
    for (auto it = m_withImages.begin(); it != m_withImages.end();) {
        // An entry the cache has dropped by now leaves the list too.
        const Entry *entry = m_storage.contains(*it) ? m_storage.object(*it) : nullptr;
        if (entry && !entry->key.slide.imageData->isDetached()) {
            ++it;
            continue;
        }
        m_storage.remove(*it);
        it = m_withImages.erase(it);
    }
}

void removeEarlierSnapshotCache(const QString &cacheFolder)
{
    if (!cacheFolder.isEmpty())
        removeFromDisk(cacheFolder + QStringLiteral("/snapshots"));
}

} // namespace kestova
