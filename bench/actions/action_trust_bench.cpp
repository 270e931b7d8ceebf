/*
 * Times ActionTrust::deckFingerprints on one generated deck: deckWithActions builds 100 web slides
 * of 10 actions each (1,000 actions, 3,000 headers), and the benchmark fingerprints that same
 * unchanged deck in every iteration, reporting milliseconds.
 */
#include "actions/action_trust.h"

#include <benchmark/benchmark.h>

using namespace kestova;

namespace {

// A deck of 100 web slides with 10 actions each, every action with a few
// headers and a body, as the trust watch fingerprints it after every edit.
Deck deckWithActions()
{
    Deck deck;
    for (int s = 0; s < 100; ++s) {
        Slide slide = newSlide(SlideLayout::web);
        slide.url = QUrl(QStringLiteral("https://demo.example.com/slide/%1").arg(s));
        // Fresh UUIDs make each run's deck differ, but every iteration within a run sees identical
        // input.
        slide.browserProfileId = QUuid::createUuid();
        for (int a = 0; a < 10; ++a) {
            SlideAction action;
            action.id = QUuid::createUuid();
            action.name = QStringLiteral("Action %1 of slide %2").arg(a).arg(s);
            action.request.method = QStringLiteral("POST");
            action.request.urlString = QStringLiteral("https://api.example.com/v1/items/%1").arg(a);
            for (int h = 0; h < 3; ++h) {
                action.request.headers.append({QUuid::createUuid(),
                                               QStringLiteral("X-Header-%1").arg(h),
                                               QStringLiteral("value/%1").arg(h)});
            }
            action.request.body = QStringLiteral("{\"slide\": %1, \"action\": %2}").arg(s).arg(a);
            action.script = QStringLiteral("return document.title;");
            action.autoRunDelaySeconds = 1.5;
            slide.actions.append(action);
        }
        deck.slides.append(slide);
    }
    return deck;
}

void deckFingerprints(benchmark::State &state)
{
    // Built once before the loop, so only the fingerprinting is timed.
    const Deck deck = deckWithActions();
    // DoNotOptimize keeps the unused result from being optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(ActionTrust::deckFingerprints(deck));
}
BENCHMARK(deckFingerprints)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
