#include "quicklook_folder.h"

#include "document/slide_render_cache.h"

#include <QBuffer>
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

} // namespace

std::optional<QByteArray> renderThumbnailPNG(const Deck &deck)
{
    if (deck.slides.isEmpty())
        return std::nullopt;
    const QImage image = SlideRenderCache::shared().image(
        renderKey(deck, deck.slides.first(), 0, thumbnailSize), deck);
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

std::optional<QByteArray> renderPreviewPDF(const Deck &deck)
{
    QList<Slide> pages = deck.slides;
    if (pages.isEmpty())
        pages.append(newSlide());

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
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const QImage image =
            SlideRenderCache::shared().image(renderKey(deck, pages[i], i, previewPageSize), deck);
        if (i > 0)
            writer.newPage();
        if (!image.isNull())
            painter.drawImage(page, image);
    }
    if (!painter.end())
        return std::nullopt;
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
