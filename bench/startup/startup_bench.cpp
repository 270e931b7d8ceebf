// Time from starting the kestova program to its first painted deck window,
// offscreen, for the sample deck and for a deck of 200 slides with 20 images.
// Each start gets fresh settings, data and runtime folders, so no earlier
// process takes the package over and nothing is cached from a previous run.
#include "document/deck_package.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kestova;

namespace {

// The program prints this line on its standard output once its first deck window is painted.
// timeToFirstPaint looks for it to stop the clock.
const QByteArray firstPaintMarker = "kestova: first deck window painted";

// Encodes a 1600×1000 gradient as a JPEG at quality 85. The hues come from the seed: for seed 10,
// the start hue is 370 % 360 = 10 and the end hue is 650 % 360 = 290.
QByteArray gradientPicture(int seed)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((seed * 53 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// 200 slides, every tenth an image slide.
QString writeLargeDeck(const QString &folder)
{
    Deck deck = newDeck();
    // The new deck's own slides are dropped, so the package holds only the 200 generated ones.
    deck.slides.clear();
    for (int index = 0; index < 200; ++index) {
        // index % 10 == 0 picks slides 0, 10, …, 190, which makes 20 image slides.
        Slide slide = newSlide(index % 10 == 0 ? SlideLayout::image : SlideLayout::regular);
        slide.title = QStringLiteral("Slide %1").arg(index + 1);
        slide.body =
            AttributedText(QStringLiteral("A point of slide %1\nAnother point").arg(index));
        if (slide.layout == SlideLayout::image)
            slide.imageData = gradientPicture(index);
        deck.slides.append(slide);
    }
    const QString path = folder + QStringLiteral("/Large.kestova");
    // Returns an empty path if the package could not be written.
    if (std::holds_alternative<PackageError>(writePackage(deck, path, nullptr)))
        return {};
    return path;
}

// Seconds from the start to the marker line, or a negative value on failure.
double timeToFirstPaint(const QString &package)
{
    // The temporary folder lives until the function returns, which is after the process has been
    // killed.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KESTOVA_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    // Each XDG variable points into the fresh folder. Only the runtime folder is created, and it
    // gets owner-only permissions, as the XDG runtime folder is expected to have.
    for (const char *variable :
         {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(variable),
                           home.filePath(QString::fromLatin1(variable)));
    QDir().mkpath(home.filePath(QStringLiteral("XDG_RUNTIME_DIR")));
    QFile::setPermissions(home.filePath(QStringLiteral("XDG_RUNTIME_DIR")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess process;
    process.setProcessEnvironment(environment);
    // Keeping standard error apart means only standard output is searched for the marker.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(KESTOVA_PROGRAM), {package});
    QByteArray output;
    double seconds = -1;
    // Output is gathered across reads, because the marker can arrive split between chunks. The
    // loop ends when 30 seconds pass with no output or when the process stops. In either case
    // seconds stays −1.
    while (process.waitForReadyRead(30000)) {
        output += process.readAllStandardOutput();
        if (output.contains(firstPaintMarker)) {
            seconds = clock.nsecsElapsed() / 1e9;
            break;
        }
    }
    // The program is stopped as soon as the marker is seen. Its shutdown is not part of the time.
    process.kill();
    process.waitForFinished();
    return seconds;
}

void startToFirstPaint(benchmark::State &state, const QString &package)
{
    for (auto _ : state) {
        const double seconds = timeToFirstPaint(package);
        if (seconds < 0) {
            state.SkipWithError("kestova did not report a painted window");
            return;
        }
        // Reports the measured start time instead of the time spent in this loop, which also
        // includes setup and the kill.
        state.SetIterationTime(seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Writing the large deck draws its snapshots.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    const QString large = writeLargeDeck(folder.path());
    for (const auto &[name, package] :
         {std::pair{"Welcome", QStringLiteral(KESTOVA_WELCOME_DECK)}, std::pair{"Large", large}}) {
        // The lambda captures the package path by value, so each registered benchmark keeps its
        // own path after this loop ends.
        benchmark::RegisterBenchmark(
            (std::string("StartToFirstPaint/") + name).c_str(),
            [package](benchmark::State &state) { startToFirstPaint(state, package); })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(10)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
