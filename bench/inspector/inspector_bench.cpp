/*
 * Times the inspector's response in a 1,000-slide deck to a slide switch, a deck-title edit and a
 * slide edit. Each benchmark builds an InspectorSetup, which connects an Inspector to a
 * DeckDocument and a PresentationState and shows it. It then measures one change plus a
 * drawLaidOut into an offscreen image. Times are taken per iteration with QElapsedTimer and passed
 * to recordPercentiles, so untimed steps inside the loop are left out.
 */
#include "document/deck_document.h"
#include "inspector/inspector.h"
#include "inspector/slide_section.h"
#include "presentation/presentation_state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <benchmark/benchmark.h>

#include "bench_percentiles.h"
#include "bench_render.h"

#include <algorithm>
#include <vector>

using namespace kestova;

namespace {

// Slides cycle through these layouts, so slide i has layout i % 4.
const std::vector<SlideLayout> layouts{SlideLayout::regular, SlideLayout::web,
                                       SlideLayout::decisions, SlideLayout::image};

// Positions cycle as i % 5, and decisions slides get four links each; slide 2, for example, is a
// decisions slide with four cards.
Deck thousandSlides()
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Spring release review");
    deck.accentHex = QStringLiteral("#B91C1C");
    deck.slides.clear();
    for (int i = 0; i < 1000; ++i) {
        Slide slide = newSlide(layouts[std::size_t(i) % layouts.size()]);
        slide.title = QStringLiteral("Where the product stands, chapter %1").arg(i + 1);
        slide.body = AttributedText(QStringLiteral("Active teams grew by a third\nTwo pilots"));
        slide.position = SlidePosition(i % 5);
        for (int card = 0; slide.layout == SlideLayout::decisions && card < 4; ++card)
            slide.links.append(newSlideLink());
        deck.slides.append(slide);
    }
    return deck;
}

struct InspectorSetup
{
    InspectorSetup() : document(thousandSlides()), inspector(&state, &document)
    {
        inspector.resize(300, 900);
        inspector.show();
        // Pending show and layout events are handled here, before any benchmark starts its timer.
        QCoreApplication::processEvents();
    }

    void render() { drawLaidOut(inspector, image); }

    // Declared before inspector, so document and state exist when it is given their addresses, and
    // they outlive it.
    DeckDocument document;
    PresentationState state;
    Inspector inspector;
    QImage image{300, 900, QImage::Format_ARGB32_Premultiplied};
};

// From setCurrent to the inspector drawn for the new slide, which has the
// layout given by the benchmark's argument; the slide before it had another.
void BM_SlideChange(benchmark::State &state)
{
    InspectorSetup setup;
    setup.inspector.slidePage()->toggleLayoutExpanded();
    const qint64 layout = state.range(0);
    std::vector<double> milliseconds;
    qint64 block = 0;
    for (auto _ : state) {
        // 37 shares no factor with 250, so the 200 iterations use 200 different blocks. Slide
        // block*4 + k has layout k: for layout 2 and block 37, the untimed step goes to slide 151
        // (layout 3) and the timed one to slide 150.
        block = (block + 37) % 250;
        setup.state.setCurrent(block * 4 + (layout + 1) % 4);
        setup.render();
        QElapsedTimer timer;
        timer.start();
        setup.state.setCurrent(block * 4 + layout);
        setup.render();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
    // Checks that the last shown slide has the requested layout, so the run fails rather than
    // report timings of the wrong page.
    if (setup.inspector.slidePage()->slide().layout != layouts[std::size_t(layout)])
        state.SkipWithError("the inspector does not show the slide asked for");
}
BENCHMARK(BM_SlideChange)
    ->ArgName("layout")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// One edit of the deck's title while the deck page is shown: the edit, the
// change signal and the page's refresh, drawn.
void BM_DeckEdit(benchmark::State &state)
{
    InspectorSetup setup;
    setup.inspector.setInspectorFocus(InspectorFocus::deck);
    // Draws the deck page once, untimed, so the first iteration times only an edit's refresh.
    setup.render();
    std::vector<double> milliseconds;
    int run = 0;
    for (auto _ : state) {
        // Titles run "Review 1", "Review 2" and so on, so every edit changes the value.
        const QString title = QStringLiteral("Review %1").arg(++run);
        QElapsedTimer timer;
        timer.start();
        setup.document.editDeck([&title](Deck &deck) { deck.title = title; },
                                QStringLiteral("Rename"));
        setup.render();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_DeckEdit)->Unit(benchmark::kMillisecond)->Iterations(200);

// One edit of the current slide while its page is shown.
void BM_SlideEdit(benchmark::State &state)
{
    InspectorSetup setup;
    setup.state.setCurrent(2);
    setup.render();
    const QUuid id = setup.document.deck().slides.at(2).id;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Flipping the flag makes each edit a real change, alternating on and off.
        setup.document.editSlide(
            id, [](Slide &slide) { slide.showLinkSubtitles = !slide.showLinkSubtitles; },
            QStringLiteral("Card Subtitles"));
        setup.render();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    recordPercentiles(state, milliseconds);
}
BENCHMARK(BM_SlideEdit)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
