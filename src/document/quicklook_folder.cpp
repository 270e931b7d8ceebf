#include "quicklook_folder.h"

#include "document/slide_render_cache.h"

#include <QBuffer>
#include <QMutex>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kestova {

namespace {

RenderKey renderKey(const Deck &deck, const Slide &slide, qsizetype index, QSize size)
{
    return {slide, deck.theme, deck.accentHex, deck.title, index, deck.slides.size(), size};
}

// The files most recently encoded, by the keys of the slides they show: an
// unchanged deck gets the same bytes again without drawing or encoding (the
// slide images of a long deck do not all fit in the slide cache, and
// encoding the pages costs more than drawing them).
class EncodedSnapshotCache
{
public:
    static EncodedSnapshotCache &shared()
    {
        static EncodedSnapshotCache cache;
        return cache;
    }

    std::optional<QByteArray> find(const QList<RenderKey> &keys)
    {
        QMutexLocker locker(&m_mutex);
        for (const Item &item : std::as_const(m_items)) {
            if (item.keys == keys)
                return item.bytes;
        }
        return std::nullopt;
    }

    void insert(const QList<RenderKey> &keys, const QByteArray &bytes)
    {
        QMutexLocker locker(&m_mutex);
        m_items.prepend({keys, bytes});
        qint64 total = 0;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            total += m_items[i].bytes.size();
            if (total > maximumBytes && i > 0) {
                m_items.resize(i);
                break;
            }
        }
    }

private:
    static constexpr qint64 maximumBytes = 64 * 1024 * 1024;

    struct Item
    {
        QList<RenderKey> keys;
        QByteArray bytes;
    };

    QMutex m_mutex;
    QList<Item> m_items;
};

} // namespace

std::optional<QByteArray> renderThumbnailPNG(const Deck &deck)
{
    if (deck.slides.isEmpty())
        return std::nullopt;
    const RenderKey key = renderKey(deck, deck.slides.first(), 0, thumbnailSize);
    if (auto cached = EncodedSnapshotCache::shared().find({key}))
        return cached;
    const QImage image = SlideRenderCache::shared().image(key, deck);
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    EncodedSnapshotCache::shared().insert({key}, png);
    return png;
}

std::optional<QByteArray> renderPreviewPDF(const Deck &deck)
{
    QList<Slide> pages = deck.slides;
    if (pages.isEmpty())
        pages.append(newSlide());
    QList<RenderKey> keys;
    for (qsizetype i = 0; i < pages.size(); ++i)
        keys.append(renderKey(deck, pages[i], i, previewPageSize));
    if (auto cached = EncodedSnapshotCache::shared().find(keys))
        return cached;

    QByteArray pdf;
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QPdfWriter writer(&buffer);
    // One unit is one point, so the page is exactly the slide's size.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(previewPageSize), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF()));
    writer.setCreator(QStringLiteral("Kestova"));
    writer.setTitle(deck.title.value_or(QString()));

    QPainter painter;
    if (!painter.begin(&writer))
        return std::nullopt;
    const QRect page(QPoint(), previewPageSize);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QImage image = SlideRenderCache::shared().image(keys[i], deck);
        if (i > 0)
            writer.newPage();
        if (!image.isNull())
            painter.drawImage(page, image);
    }
    if (!painter.end())
        return std::nullopt;
    buffer.close();
    EncodedSnapshotCache::shared().insert(keys, pdf);
    return pdf;
}

PackageEntry makeQuickLookFolder(const Deck &deck)
{
    PackageEntry folder = PackageEntry::directory();
    if (const auto png = renderThumbnailPNG(deck))
        folder.setChild(QStringLiteral("Thumbnail.png"), PackageEntry::file(*png));
    if (const auto pdf = renderPreviewPDF(deck))
        folder.setChild(QStringLiteral("Preview.pdf"), PackageEntry::file(*pdf));
    return folder;
}

} // namespace kestova
