/*
 * Benchmarks the presenting stage and the overview grid on 1,000-slide decks. It times four
 * things: a change to an image slide whose image is already decoded or still needs decoding on the
 * pool, that decode-and-cache on its own, opening the overview grid, and one grid scroll step.
 * Image decks are built from one generated JPEG; distinctCopy gives each slide different bytes so
 * that no two slides share a cache entry. Per-iteration milliseconds go to recordPercentiles, and
 * waits for the pool are kept out of the timed span.
 */
#include "document/deck_document.h"
#include "presentation/presentation_state.h"
#include "stage/image_caches.h"
#include "stage/image_layout.h"
#include "stage/overview_grid.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include "bench_percentiles.h"
#include "bench_render.h"

#include <algorithm>
#include <vector>

using namespace kestova;

namespace {

// A 2048 × 1536 photo-like JPEG.
QByteArray photoJpeg()
{
    QImage image(2048, 1536, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 2048, 1536);
    gradient.setColorAt(0, QColor("#24476B"));
    gradient.setColorAt(1, QColor("#E3A857"));
    painter.fillRect(image.rect(), gradient);
    // Rectangle corners run over (i*97)%2000 and (i*53)%1500; for example, i = 21 gives (37,
    // 1113). At 40 × 30, even the farthest rectangle ends at 2039 × 1529, inside the image.
    for (int i = 0; i < 200; ++i)
        painter.fillRect((i * 97) % 2000, (i * 53) % 1500, 40, 30,
                         QColor::fromHsv(i % 360, 120, 200));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // QImageWriter's default JPEG quality is used.
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// The same picture under other bytes: a comment segment after the start
// marker, so that every copy is a new cache key.
QByteArray distinctCopy(const QByteArray &jpeg, quint32 number)
{
    // Four fixed bytes, then the number's four bytes highest first; for example, 258 appends 00 00
    // 01 02. The eight bytes go right after the first two bytes of the JPEG.
    QByteArray comment("\xFF\xFE\x00\x06", 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        comment.append(char((number >> shift) & 0xFF));
    return jpeg.left(2) + comment + jpeg.mid(2);
}

Deck imageDeck(const QByteArray &jpeg, bool distinct)
{
    Deck deck = newDeck();
    for (int i = 0; i < 1000; ++i) {
        Slide slide = newSlide(SlideLayout::image);
        slide.title = QStringLiteral("Site photo %1").arg(i + 1);
        // Positions cycle full, left, topBottom as i runs through 0, 1, 2, ….
        slide.position = std::array{SlidePosition::full, SlidePosition::left,
                                    SlidePosition::topBottom}[std::size_t(i) % 3];
        // In the cached deck all slides share identical bytes, so one decoded entry serves every
        // slide.
        slide.imageData = distinct ? distinctCopy(jpeg, quint32(i)) : jpeg;
        deck.slides.append(slide);
    }
    return deck;
}

// From setCurrent to the new image slide drawn, presenting: with the image
// decoded already, and with a new image whose decoding runs on the pool
// while the pane is drawn empty.
void imageSlideChange(benchmark::State &state, bool cached)
{
    const QByteArray jpeg = photoJpeg();
    DeckDocument document(imageDeck(jpeg, !cached));
    PresentationState presentation;
    // Editor closed, so the stage lays out as when presenting.
    presentation.setEditorOpen(false);
    Stage stage(&presentation, &document);
    stage.resize(1440, 900);
    stage.show();
    // The shared JPEG is decoded into the cache before timing, so every slide change finds it.
    if (cached)
        cachedImage(jpeg);
    QCoreApplication::processEvents();
    QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> milliseconds;
    qint64 index = 0;
    for (auto _ : state) {
        // Since 37 and 1,000 share no factor, the index visits all 1,000 slides before repeating.
        // The 100 iterations therefore reach 100 different slides, and the uncached case never
        // meets an image twice.
        index = (index + 37) % 1000;
        QElapsedTimer timer;
        timer.start();
        presentation.setCurrent(index);
        drawLaidOut(stage, image);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The sample is already recorded; pausing also keeps the wait out of the library's own
        // time.
        state.PauseTiming();
        // The decode started by this change must not run into the next one.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    recordPercentiles(state, milliseconds);
}

void BM_ImageSlideChangeCached(benchmark::State &state)
{
    imageSlideChange(state, true);
}
BENCHMARK(BM_ImageSlideChangeCached)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ImageSlideChangeUncached(benchmark::State &state)
{
    imageSlideChange(state, false);
}
BENCHMARK(BM_ImageSlideChangeUncached)->Unit(benchmark::kMillisecond)->Iterations(100);

// The work the pool does for a new 2048 × 1536 JPEG: decode and cache it.
void BM_ImageDecodeOffThread(benchmark::State &state)
{
    const QByteArray jpeg = photoJpeg();
    quint32 number = 0;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        // A new key every iteration, starting at 1, so each call decodes. The copy is made before
        // the timer starts.
        const QByteArray bytes = distinctCopy(jpeg, ++number);
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(cachedImage(bytes));
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_ImageDecodeOffThread)->Unit(benchmark::kMillisecond)->Iterations(30);

Deck textDeck()
{
    Deck deck = newDeck();
    for (int i = 0; i < 1000; ++i) {
        Slide slide = newSlide(SlideLayout::regular);
        // An eyebrow only on slides whose index divides by 3, naming section i / 10 + 1.
        slide.eyebrow = i % 3 ? QString() : QStringLiteral("Section %1").arg(i / 10 + 1);
        slide.title =
            QStringLiteral("Where the product stands, chapter %1 of the review").arg(i + 1);
        // Skips 59 slides (every seventh teenth: multiples of 17); every 23rd slide, 44 in all,
        // gets a URL.
        slide.isSkipped = i % 17 == 0;
        if (i % 23 == 0)
            slide.url = QUrl(QStringLiteral("https://status.example.com/"));
        deck.slides.append(slide);
    }
    return deck;
}

struct OverviewSetup
{
    // Members are built in declaration order, so document and presentation exist before grid takes
    // their addresses.
    OverviewSetup() : document(textDeck()), grid(&presentation, &document)
    {
        grid.resize(1440, 900);
        // The current slide is set after resizing, as in the navigator benchmark.
        presentation.setCurrent(500);
    }

    void render() { drawLaidOut(grid, image); }

    DeckDocument document;
    PresentationState presentation;
    OverviewGrid grid;
    QImage image{1440, 900, QImage::Format_ARGB32_Premultiplied};
};

// From `overview` turned on to the first grid drawn, 1,000 slides.
void BM_OverviewOpen(benchmark::State &state)
{
    OverviewSetup setup;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        setup.presentation.setOverview(true);
        setup.render();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Turned off outside the timed span so that each iteration measures a fresh open.
        setup.presentation.setOverview(false);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_OverviewOpen)->Unit(benchmark::kMillisecond)->Iterations(100);

// One scroll step and the grid drawn again.
void BM_OverviewScrollStep(benchmark::State &state)
{
    OverviewSetup setup;
    // Turned on once; the scroll benchmark times only steps within the open grid.
    setup.presentation.setOverview(true);
    QScrollBar *bar = setup.grid.verticalScrollBar();
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Wraps to the top at the maximum so that all 300 steps move the view.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->singleStep());
        setup.render();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_OverviewScrollStep)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
