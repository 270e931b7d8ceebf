/*
 * Measures reading and writing a 1,000-slide deck as JSON, alongside Qt's bare parse and indented
 * serialization of the same document. The deck and its serialized bytes are built once on first
 * use and shared by every benchmark. Each benchmark reports throughput against the size of those
 * bytes.
 */
#include "model/deck_json.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace kestova;

namespace {

constexpr int slideCount = 1000;

// One body mixing bold, italic, colour, centred alignment, a monospaced command block and
// underline, so the JSON carries many kinds of run attributes.
AttributedText formattedBody(int n)
{
    AttributedText body;
    body.append(QStringLiteral("Point %1 starts plain, ").arg(n));
    body.append(QStringLiteral("then turns bold"), {.font = SlideBodyFont{.bold = true}});
    body.append(QStringLiteral(" and "));
    body.append(QStringLiteral("italic"), {.font = SlideBodyFont{.italic = true}});
    body.append(QStringLiteral(", with a coloured word.\n"),
                {.foregroundColor = qRgb(185, 28, 28)});
    body.append(QStringLiteral("A centred second line that is a little longer than the first\n"),
                {.alignment = SlideBodyAlignment::center});
    body.append(QStringLiteral("curl -X POST http://localhost:3000/reset\n"),
                {.font = SlideBodyFont{.monospaced = true}, .block = SlideBodyBlockKind::command});
    body.append(QStringLiteral("Underlined closing words."), {.underline = true});
    return body;
}

// A deck of every kind of slide, each with formatted text, cards and actions.
Deck generatedDeck()
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Benchmark deck");
    // A single browser profile; every slide refers to it by id.
    deck.browserProfiles = {newBrowserProfile({})};
    deck.slides.clear();
    for (int n = 0; n < slideCount; ++n) {
        Slide slide = newSlide(SlideLayout(n % 5));
        slide.title = QStringLiteral("Slide number %1").arg(n);
        slide.subtitle = QStringLiteral("A subtitle for the slide");
        slide.notes = QStringLiteral("Presenter notes: say something about slide %1.").arg(n);
        slide.body = formattedBody(n);
        slide.url = QUrl(QStringLiteral("https://example.com/dashboard/%1?tab=overview").arg(n));
        slide.browserProfileId = deck.browserProfiles.first().id;
        slide.revealPlan = QList<QList<qint64>>{{0, 1}, {2}};
        for (int i = 0; i < 3; ++i) {
            SlideLink link = newSlideLink();
            link.subtitle = QStringLiteral("Where this card leads");
            link.fillHex = QStringLiteral("#047857");
            link.filled = true;
            slide.links.append(link);
        }
        // Each slide carries one HTTP request action, with a header, a body and auto-run, plus one
        // page-script action.
        SlideAction request = newSlideAction({});
        request.request.method = QStringLiteral("POST");
        request.request.urlString = QStringLiteral("http://localhost:3000/api/reset");
        request.request.headers = {newHTTPHeaderField()};
        request.request.headers.first().name = QStringLiteral("Content-Type");
        request.request.headers.first().value = QStringLiteral("application/json");
        request.request.body = QStringLiteral("{\"state\": \"clean\"}");
        request.autoRun = true;
        request.autoRunDelaySeconds = 0.5;
        SlideAction script = newSlideAction({request});
        script.kindCase = SlideActionKindCase::pageScript;
        script.script = QStringLiteral("document.querySelector('#start').click();");
        slide.actions = {request, script};
        deck.slides.append(slide);
    }
    return deck;
}

const Deck &deck()
{
    static const Deck value = generatedDeck();
    return value;
}

const QByteArray &deckBytes()
{
    // Serialized once from deck() and reused, so every benchmark works on identical bytes.
    static const QByteArray bytes = *writeDeck(deck());
    return bytes;
}

void setBytes(benchmark::State &state)
{
    // Bytes processed is iterations times the serialized deck size for all four benchmarks, so the
    // writers are also rated against the size of deckBytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * deckBytes().size());
}

void readDeck(benchmark::State &state)
{
    // Qualified with kestova:: to reach the library function rather than this benchmark, which has
    // the same name.
    for (auto _ : state)
        benchmark::DoNotOptimize(kestova::readDeck(deckBytes()));
    setBytes(state);
}
BENCHMARK(readDeck)->Unit(benchmark::kMillisecond);

void parseJson(benchmark::State &state)
{
    // Qt's parse alone, without building a Deck, on the same bytes readDeck takes.
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(deckBytes()));
    setBytes(state);
}
BENCHMARK(parseJson)->Unit(benchmark::kMillisecond);

void writeDeck(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kestova::writeDeck(deck()));
    setBytes(state);
}
BENCHMARK(writeDeck)->Unit(benchmark::kMillisecond);

void serializeJson(benchmark::State &state)
{
    // The tree is parsed once before the loop, so only toJson is timed.
    const QJsonDocument tree = QJsonDocument::fromJson(deckBytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.toJson(QJsonDocument::Indented));
    setBytes(state);
}
BENCHMARK(serializeJson)->Unit(benchmark::kMillisecond);

} // namespace

// Google Benchmark's standard main, which runs every benchmark registered above.
BENCHMARK_MAIN();
