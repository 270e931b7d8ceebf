/*
 * Benchmarks the slide navigator on a 1,000-slide deck in two ways: building and drawing it from
 * scratch with slide 500 selected and scrolled into view, and timing a move or a delete until the
 * list is drawn again. Each iteration is timed with its own QElapsedTimer, and the samples are
 * passed to recordPercentiles. render flushes queued calls before drawing so that the list's model
 * has taken the change when the frame is drawn.
 */
#include "bench_percentiles.h"
#include "bench_render.h"
#include "document/deck_document.h"
#include "navigator/slide_list_view.h"
#include "navigator/slide_navigator.h"
#include "presentation/presentation_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace kestova;

namespace {

// 1,000 slides in sections of ten: a header and nine members, some skipped.
Deck thousandSlidesInSections()
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Spring release review");
    // Whatever slides newDeck starts with are dropped, so the deck holds exactly the 1,000 built
    // below.
    deck.slides.clear();
    QUuid header;
    for (int i = 0; i < 1000; ++i) {
        Slide slide = newSlide();
        slide.title = QStringLiteral("Where the product stands, chapter %1").arg(i + 1);
        // Slides 0, 10, 20, … head sections. Slide 0 is a header, so header is always set before
        // any member reads it.
        if (i % 10 == 0) {
            slide.isSection = true;
            header = slide.id;
        } else {
            slide.sectionId = header;
        }
        // Every seventh slide is skipped, 143 in all. Slide 0 is both a header and skipped.
        slide.isSkipped = i % 7 == 0;
        deck.slides.append(slide);
    }
    return deck;
}

// The list's model hears of a change through queued calls.
void render(QWidget &widget, QImage &image)
{
    // Only MetaCall events are delivered, which runs the queued invocations. Other posted events
    // stay pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    drawLaidOut(widget, image);
}

// From the document to the navigator shown with slide 500 selected, drawn.
void BM_ShowNavigator(benchmark::State &state)
{
    DeckDocument document(thousandSlidesInSections());
    PresentationState presentation;
    presentation.setCurrent(500);
    QImage image(280, 900, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The navigator is built inside the timed span. It is destroyed at the end of the loop
        // body, after the sample is pushed, so its teardown is not counted.
        auto navigator = std::make_unique<SlideNavigator>(&presentation, &document);
        navigator->resize(280, 900);
        navigator->show();
        navigator->listView()->scrollTo(navigator->listView()->model()->index(500, 0));
        render(*navigator, image);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_ShowNavigator)->Unit(benchmark::kMillisecond)->Iterations(50);

// A move or a delete in a shown navigator until the list is drawn again.
void BM_MoveOrDelete(benchmark::State &state)
{
    DeckDocument document(thousandSlidesInSections());
    PresentationState presentation;
    SlideNavigator navigator(&presentation, &document);
    navigator.resize(280, 900);
    navigator.show();
    QImage image(280, 900, QImage::Format_ARGB32_Premultiplied);
    render(navigator, image);
    // DenseRange(0, 1) gives 0 for moves and 1 for deletes.
    const bool deletes = state.range(0) == 1;
    std::vector<double> milliseconds;
    int run = 0;
    for (auto _ : state) {
        // Steps by 37 modulo one less than the slide count; on 1,000 slides, run 3 gives 111.
        // Deletes shrink the deck by one each run.
        const qsizetype from = (run++ * 37) % (document.deck().slides.size() - 1);
        QElapsedTimer timer;
        timer.start();
        if (deletes)
            navigator.deleteSlide(document.deck().slides.at(from).id);
        else
            navigator.moveSlide(from, from + 20);
        // Drawing is inside the timed span, so each sample covers the change and the redraw.
        render(navigator, image);
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_MoveOrDelete)
    ->ArgName("delete")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

} // namespace
