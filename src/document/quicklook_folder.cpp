#include "quicklook_folder.h"

#include "document/image_pdf_writer.h"
#include "document/slide_render_cache.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <malloc.h>
#include <mutex>

namespace kestova {

namespace {

RenderKey renderKey(const Deck &deck, const Slide &slide, qsizetype index, QSize size)
{
    return {slide, deck.theme, deck.accentHex, deck.title, index, deck.slides.size(), size};
}

// Each thread drawing a page holds a page image and the encoder's buffers,
// some 10 MB; more than seven of them buy little speed for their memory.
constexpr int maximumDrawingThreads = 7;

// The threads that draw pages beside the one that saves.
QThreadPool &drawingPool()
{
    static QThreadPool pool;
    static std::once_flag configured;
    std::call_once(configured, [] {
        // Drawing on many threads allocates and frees page-sized blocks over
        // and over. After the first is freed, glibc would serve such blocks
        // from each thread's own heap and keep them there, several times
        // what drawing needs; a fixed threshold hands them back when freed.
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
        pool.setMaxThreadCount(
            std::max(1, std::min(QThread::idealThreadCount(), maximumDrawingThreads) - 1));
        // Its threads end with the application, as those of the shared pool do.
        qAddPostRoutine([] { pool.waitForDone(); });
    });
    return pool;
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
    // The pages are drawn and encoded side by side (this thread takes its
    // share); the file is then put together from the encoded pages without
    // encoding them again.
    const QList<QByteArray> images =
        QtConcurrent::blockingMapped(&drawingPool(), keys, [&deck](const RenderKey &key) {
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
