/*
 * Times two slide-page interactions. The first is opening the route picker popover of a RouteRow
 * in a 1,000-slide deck. The second is how long the UI thread goes without serving events while
 * ImageSection imports a large JPEG. Both record one value per iteration in milliseconds and
 * report them through recordPercentiles.
 */
#include "document/deck_document.h"
#include "inspector/image_section.h"
#include "inspector/route_row.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bench_percentiles.h"
#include "bench_render.h"

#include <algorithm>
#include <vector>

using namespace kestova;

namespace {

Deck deckOf(int count)
{
    Deck deck = newDeck();
    deck.slides.clear();
    for (int i = 0; i < count; ++i) {
        // Layouts cycle through the five values 0 to 4 of SlideLayout.
        Slide slide = newSlide(SlideLayout(i % 5));
        slide.title = QStringLiteral("Where the product stands, chapter %1").arg(i + 1);
        deck.slides.append(slide);
    }
    return deck;
}

// From a click on the route row of a slide in a 1,000-slide deck to the
// popover laid out and drawn.
void BM_RoutePopoverOpen(benchmark::State &state)
{
    DeckDocument document(deckOf(1000));
    RouteRow row(&document);
    row.setSlide(document.deck().slides.at(500));
    row.resize(272, row.sizeHint().height());
    row.show();
    QImage image(RoutePopover::popoverWidth, 480, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        row.openRoutePicker();
        drawLaidOut(*row.popover(), image);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
        row.popover()->close();
        // Delivers pending deferred deletions now, after the time is recorded, so objects queued
        // with deleteLater are destroyed before the next open instead of accumulating.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_RoutePopoverOpen)->Unit(benchmark::kMillisecond)->Iterations(50);

// The longest the UI thread goes without turning its event loop while a
// 6000 × 4000 JPEG is imported into an image slide.
void BM_ImportStall(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    // The temporary QPainter ends with this statement, so the yellow top-left quarter is finished
    // before the image is saved.
    QPainter(&photo).fillRect(0, 0, 3000, 2000, QColor(250, 200, 40));
    photo.save(path, "JPEG", 90);

    std::vector<double> milliseconds;
    for (auto _ : state) {
        DeckDocument document(deckOf(1));
        ImageSection section(&document);
        section.setSlide(document.deck().slides.at(0));
        double longest = 0;
        QElapsedTimer sinceTurn;
        QTimer ticker;
        ticker.setInterval(1);
        // Each 1 ms tick records the gap since the previous tick; a late tick means the event loop
        // was blocked, and the longest gap is the stall.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
            sinceTurn.restart();
        });
        sinceTurn.start();
        ticker.start();
        section.importFile(path);
        QElapsedTimer limit;
        limit.start();
        // Turns the event loop in slices of at most 5 ms until the image lands in the slide,
        // giving up after 60 seconds.
        while (!document.deck().slides.at(0).imageData && limit.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The document's change reaches the section on this turn too.
        QCoreApplication::processEvents();
        // The gap still open when the waiting ends counts too.
        longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
        milliseconds.push_back(longest);
        if (!document.deck().slides.at(0).imageData)
            state.SkipWithError("the import never arrived");
        // Waits for the global thread pool to drain, so no work left from this import overlaps the
        // next iteration.
        QThreadPool::globalInstance()->waitForDone();
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_ImportStall)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
