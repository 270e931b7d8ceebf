// Opening and saving a deck of 200 slides with 20 images, beside a plain
// recursive copy of the saved package (the least any save must cost).
#include "document/deck_document.h"
#include "document/slide_render_cache.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestova;

namespace {

QByteArray photo(int seed)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + seed * 13) & 255, (y + seed * 29) & 255, (x ^ y) & 255);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

Deck generatedDeck()
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Benchmark deck");
    deck.slides.clear();
    const SlideLayout layouts[] = {SlideLayout::regular, SlideLayout::callout,
                                   SlideLayout::decisions, SlideLayout::web};
    for (int i = 0; i < 200; ++i) {
        Slide slide = newSlide(i % 10 == 0 ? SlideLayout::image : layouts[i % 4]);
        slide.title = QStringLiteral("Slide %1").arg(i + 1);
        AttributedText body(QStringLiteral("First point of slide %1\n").arg(i + 1));
        body.append(QStringLiteral("Second point, in bold"), {.font = SlideBodyFont{.bold = true}});
        slide.body = body;
        for (int c = 0; c < 3; ++c) {
            SlideLink link = newSlideLink();
            link.label = QStringLiteral("Option %1").arg(c + 1);
            slide.links.append(link);
        }
        if (slide.layout == SlideLayout::web)
            slide.url = QUrl(QStringLiteral("https://example.com/page/%1").arg(i));
        if (slide.layout == SlideLayout::image)
            slide.imageData = photo(i);
        deck.slides.append(slide);
    }
    return deck;
}

void copyRecursively(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else
            QFile::copy(path, target);
    }
}

struct SavedPackage
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Bench.kestova"));

    SavedPackage() { DeckDocument(generatedDeck()).saveAs(path); }
};

SavedPackage &savedPackage()
{
    static SavedPackage package;
    return package;
}

void BM_Open(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DeckDocument::open(savedPackage().path));
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// A first save draws every slide: the render cache is emptied each time by
// giving the deck a new title.
void BM_FirstSave(benchmark::State &state)
{
    QTemporaryDir dir;
    Deck deck = generatedDeck();
    int round = 0;
    for (auto _ : state) {
        deck.title = QStringLiteral("Benchmark deck %1").arg(++round);
        DeckDocument document(deck);
        benchmark::DoNotOptimize(
            document.saveAs(dir.filePath(QStringLiteral("First%1.kestova").arg(round))));
    }
}
BENCHMARK(BM_FirstSave)->Unit(benchmark::kMillisecond);

void BM_UnchangedSecondSave(benchmark::State &state)
{
    auto document = DeckDocument::open(savedPackage().path);
    document->save();
    for (auto _ : state)
        benchmark::DoNotOptimize(document->save());
}
BENCHMARK(BM_UnchangedSecondSave)->Unit(benchmark::kMillisecond);

void BM_RecursiveCopy(benchmark::State &state)
{
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state)
        copyRecursively(savedPackage().path, dir.filePath(QString::number(++round)));
}
BENCHMARK(BM_RecursiveCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
