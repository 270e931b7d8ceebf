/*
 * Measures renderSlideImage drawing one 1440 × 810 slide for seven layout and theme cases, which
 * are registered at run time in main. Each case builds a two-slide deck once, outside the timed
 * loop. Its first slide carries an eyebrow, a title, a subtitle and four body lines, plus content
 * for its layout, and only that slide is drawn. main chooses the platform before creating the
 * QGuiApplication, and creates it before any benchmark runs.
 */
#include "snapshots/slide_drawing.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <tuple>
#include <vector>

using namespace kestova;

namespace {

// A stored slide image is at most 2048 pixels on its longer side; photos
// are kept as JPEG. Smooth waves of colour compress like a photo.
QByteArray storedPhoto()
{
    // A 3:2 image whose longer side is 2048, the largest a stored slide image may be.
    QImage image(2048, 1365, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Each channel is 128 plus a wave of amplitude at most 100, so red stays within
            // 28–228, green within 38–218 and blue within 48–208, never clipping.
            line[x] = qRgb(128 + int(100 * std::sin(x / 90.0)), 128 + int(90 * std::cos(y / 70.0)),
                           128 + int(80 * std::sin((x + y) / 150.0)));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 85; the bytes returned are what the image slide holds.
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

Slide slideOf(SlideLayout layout)
{
    Slide slide = newSlide(layout);
    slide.eyebrow = QStringLiteral("Quarterly review");
    slide.title = QStringLiteral("Where the product stands after the spring release");
    slide.subtitle = QStringLiteral("Numbers from the first six weeks");
    slide.body = AttributedText(QStringLiteral(
        "Active teams grew by a third\nSupport tickets halved after the onboarding rework\n"
        "Two enterprise pilots signed, one more in review\nThe mobile beta opens in June"));
    switch (layout) {
    // Nine link cards with subtitles shown; even indices are filled, so five are filled and four
    // are not.
    case SlideLayout::decisions:
        slide.showLinkSubtitles = true;
        for (int i = 0; i < 9; ++i) {
            SlideLink link = newSlideLink();
            link.label = QStringLiteral("Option %1").arg(i + 1);
            link.subtitle = QStringLiteral("What follows option %1").arg(i + 1);
            link.filled = i % 2 == 0;
            slide.links.append(link);
        }
        break;
    case SlideLayout::web:
        slide.position = SlidePosition::left;
        slide.url = QUrl(QStringLiteral("https://app.example.com/dashboard"));
        break;
    case SlideLayout::image:
        slide.position = SlidePosition::right;
        // The photo is generated anew for each call, but only for the image cases, and only before
        // timing starts.
        slide.imageData = storedPhoto();
        slide.imageFill = true;
        break;
    case SlideLayout::regular:
    case SlideLayout::callout:
        break;
    }
    return slide;
}

void drawSlide(benchmark::State &state, SlideLayout layout, Theme theme)
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Benchmark deck");
    deck.theme = theme;
    // A plain second slide follows the measured one; only deck.slides[0] is ever drawn.
    deck.slides = {slideOf(layout), newSlide()};
    // DoNotOptimize keeps the rendered image from being discarded, so each iteration does the full
    // draw.
    for (auto _ : state)
        benchmark::DoNotOptimize(renderSlideImage(QSize(1440, 810), deck.slides[0], deck));
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts need the application object.
    QGuiApplication app(argc, argv);
    // Each name becomes the benchmark's name, so cases can be picked with the library's filter
    // flag.
    const std::vector<std::tuple<const char *, SlideLayout, Theme>> cases{
        {"regular", SlideLayout::regular, Theme::clinical},
        {"regular/editorial", SlideLayout::regular, Theme::editorial},
        {"callout", SlideLayout::callout, Theme::clinical},
        {"decisions/9 cards", SlideLayout::decisions, Theme::clinical},
        {"web", SlideLayout::web, Theme::clinical},
        {"image", SlideLayout::image, Theme::clinical},
        {"image/monochrome", SlideLayout::image, Theme::monochrome},
    };
    for (const auto &[name, layout, theme] : cases) {
        // The layout and theme are bound as extra arguments and passed on to drawSlide on each
        // run.
        benchmark::RegisterBenchmark(name, drawSlide, layout, theme)->Unit(benchmark::kMillisecond);
    }
    // Initialize comes after registration so that its flags apply to the registered cases; the
    // library's required order is run, then Shutdown.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
