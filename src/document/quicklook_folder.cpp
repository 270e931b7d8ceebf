#include "quicklook_folder.h"

#include "document/image_pdf_writer.h"
#include "document/slide_render_cache.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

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
// some 8 MB; more than seven of them buy little speed for their memory.
constexpr int maximumDrawingThreads = 7;

// The threads that draw pages while the one that saves waits for them: all
// cores but one, which stays free for the window.
QThreadPool &drawingPool()
{
    static QThreadPool pool;
    static std::once_flag configured;
    std::call_once(configured, [] {
        // Drawing allocates and frees blocks of several megabytes for every
        // page (the encoder's coefficients, decoded photos). Mapped afresh
        // each time, every page of them faults in again, which took more
        // time than encoding; served from each thread's heap and kept there
        // while the save runs, they are reused from page to page, and the
        // heap goes back once the save is done (encodedSnapshots).
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
        pool.setMaxThreadCount(
            std::max(1, std::min(QThread::idealThreadCount() - 1, maximumDrawingThreads)));
        // Its threads end with the application, as those of the shared pool do.
        qAddPostRoutine([] { pool.waitForDone(); });
    });
    return pool;
}

// One slide to draw and encode.
struct SnapshotJob
{
    RenderKey key;
    SnapshotEncoding encoding;
};

// The thumbnail's job: none for a deck without slides.
QList<SnapshotJob> thumbnailJobs(const Deck &deck)
{
    if (deck.slides.isEmpty())
        return {};
    return {{renderKey(deck, deck.slides.first(), 0, thumbnailSize), SnapshotEncoding::png}};
}

// One job per page, a blank slide for a deck without slides.
QList<SnapshotJob> pageJobs(const Deck &deck)
{
    QList<Slide> pages = deck.slides;
    if (pages.isEmpty())
        pages.append(newSlide());
    QList<SnapshotJob> jobs;
    jobs.reserve(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i)
        jobs.append({renderKey(deck, pages[i], i, previewPageSize), SnapshotEncoding::jpeg});
    return jobs;
}

// The encoded images of the jobs in order, drawn side by side where neither
// the memory cache nor the package has them.
QList<KeyedImage> encodedSnapshots(const Deck &deck, const QList<SnapshotJob> &jobs,
                                   const PackagedSnapshots &packaged = {})
{
    SlideRenderCache &cache = SlideRenderCache::shared();
    cache.forgetUnheldImages();
    const quint64 drawnBefore = cache.drawCount();
    QList<KeyedImage> images = QtConcurrent::blockingMapped(
        &drawingPool(), jobs, [&deck, &cache, &packaged](const SnapshotJob &job) {
            return cache.encodedImage(job.key, deck, job.encoding, packaged);
        });
    // What the drawing threads' heaps kept for reuse goes back now, once.
    if (cache.drawCount() != drawnBefore)
        malloc_trim(0);
    return images;
}

QString previewTitle(const Deck &deck)
{
    return deck.title.value_or(QString());
}

std::optional<QByteArray> thumbnailFile(const QList<KeyedImage> &images)
{
    if (images.isEmpty() || images.first().bytes.isEmpty())
        return std::nullopt;
    return pngWithKey(images.first().bytes, images.first().key);
}

// The pages are put together without encoding them again, and not even
// that when the package holds them so already.
std::optional<QByteArray> previewFile(const Deck &deck, const QList<KeyedImage> &pages,
                                      const PackagedSnapshots &packaged = {})
{
    if (auto unchanged = packaged.unchangedPreview(pages))
        return unchanged;
    return imagePagesPdf(pages, QSizeF(previewPageSize), previewTitle(deck));
}

} // namespace

std::optional<QByteArray> renderThumbnailPNG(const Deck &deck)
{
    return thumbnailFile(encodedSnapshots(deck, thumbnailJobs(deck)));
}

std::optional<QByteArray> renderPreviewPDF(const Deck &deck)
{
    return previewFile(deck, encodedSnapshots(deck, pageJobs(deck)));
}

PackageEntry makeQuickLookFolder(const Deck &deck, const PackageEntry *previousFolder)
{
    const PackagedSnapshots packaged = previousFolder
                                           ? PackagedSnapshots(*previousFolder, previewTitle(deck))
                                           : PackagedSnapshots();
    // The package's pages are read while the digests of the slides are
    // worked out, which takes as long.
    QFuture<void> reading = QtConcurrent::run([&packaged] { packaged.readPreview(); });
    const auto read = qScopeGuard([&reading] { reading.waitForFinished(); });
    // The thumbnail is drawn alongside the pages.
    const QList<SnapshotJob> thumbnail = thumbnailJobs(deck);
    const QList<KeyedImage> images = encodedSnapshots(deck, thumbnail + pageJobs(deck), packaged);
    PackageEntry folder = PackageEntry::directory();
    if (const auto png = thumbnailFile(images.first(thumbnail.size())))
        folder.setChild(thumbnailFileName.toString(),
                        packaged.snapshotFile(thumbnailFileName, *png));
    if (const auto pdf = previewFile(deck, images.sliced(thumbnail.size()), packaged))
        folder.setChild(previewFileName.toString(), packaged.snapshotFile(previewFileName, *pdf));
    return folder;
}

} // namespace kestova
