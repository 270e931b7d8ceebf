// The kestova program as a process, offscreen: the time from its start to its
// first painted deck window, for the sample deck and for a deck of 200 slides
// with 20 images, and its resident memory idle with the large deck open in
// the editor (the web engine's helper processes are not counted). Each start
// gets fresh settings, data and runtime folders, so no earlier process takes
// the package over and nothing is cached from a previous run.
#include "bench_environment.h"
#include "document/deck_package.h"
#include "process_memory.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace kestova;

namespace {

const QByteArray firstPaintMarker = "kestova: first deck window painted";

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
    deck.slides.clear();
    for (int index = 0; index < 200; ++index) {
        Slide slide = newSlide(index % 10 == 0 ? SlideLayout::image : SlideLayout::regular);
        slide.title = QStringLiteral("Slide %1").arg(index + 1);
        slide.body =
            AttributedText(QStringLiteral("A point of slide %1\nAnother point").arg(index));
        if (slide.layout == SlideLayout::image)
            slide.imageData = gradientPicture(index);
        deck.slides.append(slide);
    }
    const QString path = folder + QStringLiteral("/Large.kestova");
    if (std::holds_alternative<PackageError>(writePackage(deck, path, nullptr)))
        return {};
    return path;
}

// One start of the program on a package, stopped when it goes.
class Program
{
public:
    explicit Program(const QString &package)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QString::fromLatin1(offscreenDesktop));
        environment.insert(QStringLiteral("KESTOVA_REPORT_FIRST_PAINT"), QStringLiteral("1"));
        for (const char *variable :
             {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QString::fromLatin1(variable),
                               m_home.filePath(QString::fromLatin1(variable)));
        QDir().mkpath(m_home.filePath(QStringLiteral("XDG_RUNTIME_DIR")));
        QFile::setPermissions(m_home.filePath(QStringLiteral("XDG_RUNTIME_DIR")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_clock.start();
        m_process.start(QStringLiteral(KESTOVA_PROGRAM), {package});
    }

    ~Program()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // Seconds from the start to the marker line, or a negative value on
    // failure.
    double waitForFirstPaint()
    {
        QByteArray output;
        while (m_process.waitForReadyRead(30000)) {
            output += m_process.readAllStandardOutput();
            if (output.contains(firstPaintMarker))
                return double(m_clock.nsecsElapsed()) / 1e9;
        }
        return -1;
    }

    pid_t pid() const { return pid_t(m_process.processId()); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QElapsedTimer m_clock;
};

void startToFirstPaint(benchmark::State &state, const QString &package)
{
    for (auto _ : state) {
        const double seconds = Program(package).waitForFirstPaint();
        if (seconds < 0) {
            state.SkipWithError("kestova did not report a painted window");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

// The program's own resident memory once it has stood idle for a while with
// the package open in the editor.
void idleResidentMemory(benchmark::State &state, const QString &package)
{
    for (auto _ : state) {
        Program program(package);
        if (program.waitForFirstPaint() < 0) {
            state.SkipWithError("kestova did not report a painted window");
            return;
        }
        // The editor draws the navigator's thumbnails and decodes the images
        // after the first paint.
        QThread::sleep(10);
        const qint64 kibibytes = residentKibibytes(program.pid());
        if (kibibytes < 0) {
            state.SkipWithError("kestova ended");
            return;
        }
        state.counters["rss_MiB"] = double(kibibytes) / 1024;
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
        benchmark::RegisterBenchmark(
            (std::string("StartToFirstPaint/") + name).c_str(),
            [package](benchmark::State &state) { startToFirstPaint(state, package); })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(10)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(
        "IdleResidentMemory/Large",
        [large](benchmark::State &state) { idleResidentMemory(state, large); })
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
