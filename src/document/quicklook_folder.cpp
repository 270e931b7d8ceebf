#include "quicklook_folder.h"

#include "document/image_pdf_writer.h"
#include "document/slide_render_cache.h"

#include <QtConcurrent/QtConcurrentMap>

namespace kestova {

namespace {

RenderKey renderKey(const Deck &deck, const Slide &slide, qsizetype index, QSize size)
{
    return {slide, deck.theme, deck.accentHex, deck.title, index, deck.slides.size(), size};
}

} // namespace

std::optional<QByteArray> renderThumbnailPNG(const Deck &deck)
{
    if (deck.slides.isEmpty())
        return std::nullopt;
    QByteArray png = SlideRenderCache::shared().encodedImage(
        renderKey(deck, deck.slides.first(), 0, thumbnailSize), deck, SnapshotEncoding::png);
    SnapshotDiskCache::shared().trimIfGrown();
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

std::optional<QByteArray> renderPreviewPDF(const Deck &deck)
{
    QList<Slide> pages = deck.slides;
    if (pages.isEmpty())
        pages.append(newSlide());
    QList<RenderKey> keys;
    keys.reserve(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i)
        keys.append(renderKey(deck, pages[i], i, previewPageSize));
    // The pages are drawn and encoded side by side on the shared thread pool
    // (this thread takes its share); the file is then put together from the
    // encoded pages without encoding them again.
    const QList<QByteArray> images =
        QtConcurrent::blockingMapped(keys, [&deck](const RenderKey &key) {
            return SlideRenderCache::shared().encodedImage(key, deck, SnapshotEncoding::jpeg);
        });
    SnapshotDiskCache::shared().trimIfGrown();
    return imagePagesPdf(images, QSizeF(previewPageSize), deck.title.value_or(QString()));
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
