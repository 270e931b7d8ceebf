// Opening and saving a deck of 200 slides with 20 images, in place and with
// Save As into a new package, beside a plain recursive copy of the saved
// package (the least any save must cost) and the snapshots drawn and encoded
// one after another as they once were; the same as whole programs, each in a
// new process with an empty user cache, beside a durable copy of the
// package; editing a deck of 1,000 slides with 50 images, and how long a save
// running in the background holds up the thread that asked for it.
#include "document/deck_document.h"
#include "document/quicklook_folder.h"
#include "document/slide_render_cache.h"
#include "snapshots/slide_drawing.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <functional>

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

Slide generatedSlide(int i, int imageEvery)
{
    const SlideLayout layouts[] = {SlideLayout::regular, SlideLayout::callout,
                                   SlideLayout::decisions, SlideLayout::web};
    Slide slide = newSlide(i % imageEvery == 0 ? SlideLayout::image : layouts[i % 4]);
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
    return slide;
}

// `count` slides with formatted bodies; every `imageEvery`th holds an image.
Deck generatedDeck(int count = 200, int imageEvery = 10)
{
    Deck deck = newDeck();
    deck.title = QStringLiteral("Benchmark deck");
    deck.slides.clear();
    for (int i = 0; i < count; ++i)
        deck.slides.append(generatedSlide(i, imageEvery));
    return deck;
}

// The deck of the saving benchmarks, made once: a deck made anew for each
// repetition would leave the pages of the earlier ones in the memory cache,
// and the peak of a save would count them.
const Deck &savedDeck()
{
    static const Deck deck = generatedDeck();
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

    SavedPackage() { DeckDocument(savedDeck()).saveAs(path); }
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

// The most memory the process has held since the last reset, in MB; the
// reset works where the kernel allows it, else the peak counts from the start.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A memory figure of this process from /proc/self/status, in MB.
double memoryMB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

double peakMemoryMB()
{
    return memoryMB("VmHWM");
}

double fileMB(const QString &path)
{
    return static_cast<double>(QFileInfo(path).size()) / 1e6;
}

// CPU time of all threads of the process, in milliseconds.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A first save draws every slide: both caches are passed by giving the deck a
// title it has not had before in this process.
void BM_FirstSave(benchmark::State &state)
{
    QTemporaryDir dir;
    Deck deck = savedDeck();
    static int titles = 0;
    int round = 0;
    double peak = 0;
    QString path;
    const quint64 draws = SlideRenderCache::shared().drawCount();
    double cpu = 0;
    double added = 0;
    for (auto _ : state) {
        deck.title = QStringLiteral("Benchmark deck %1").arg(++titles);
        DeckDocument document(deck);
        path = dir.filePath(QStringLiteral("First%1.kestova").arg(++round));
        const double before = memoryMB("VmRSS");
        resetPeakMemory();
        const double cpuBefore = processCpuMs();
        benchmark::DoNotOptimize(document.saveAs(path));
        cpu += processCpuMs() - cpuBefore;
        peak = std::max(peak, peakMemoryMB());
        // What the save itself added, whatever earlier benchmarks left.
        added = std::max(added, peakMemoryMB() - before);
    }
    state.counters["peakAddedMB"] = added;
    // The work of every thread, which a loaded machine does not inflate.
    state.counters["allThreadsCpuMs"] = cpu / round;
    state.counters["pagesDrawn"] =
        static_cast<double>(SlideRenderCache::shared().drawCount() - draws) / round;
    state.counters["peakMB"] = peak;
    state.counters["previewMB"] = fileMB(path + QStringLiteral("/QuickLook/Preview.pdf"));
}
BENCHMARK(BM_FirstSave)->Unit(benchmark::kMillisecond);

// The snapshots of a first save as they were once made, for comparison: each
// page drawn and then encoded by the PDF writer, one after another.
void BM_SerialSnapshotsReference(benchmark::State &state)
{
    const Deck deck = generatedDeck();
    for (auto _ : state) {
        QByteArray png;
        QBuffer pngBuffer(&png);
        pngBuffer.open(QIODevice::WriteOnly);
        renderSlideImage(thumbnailSize, deck.slides.first(), deck).save(&pngBuffer, "PNG");

        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(previewPageSize), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (qsizetype i = 0; i < deck.slides.size(); ++i) {
            if (i > 0)
                writer.newPage();
            painter.drawImage(QRect(QPoint(), previewPageSize),
                              renderSlideImage(previewPageSize, deck.slides[i], deck));
        }
        painter.end();
        state.counters["previewMB"] = static_cast<double>(pdf.size()) / 1e6;
    }
}
BENCHMARK(BM_SerialSnapshotsReference)->Unit(benchmark::kMillisecond);

// The first save after reopening an unchanged deck, as in a new process: the
// memory cache is emptied, and the package holds what the last save drew.
void BM_FirstSaveAfterReopening(benchmark::State &state)
{
    const quint64 draws = SlideRenderCache::shared().drawCount();
    for (auto _ : state) {
        state.PauseTiming();
        auto document = DeckDocument::open(savedPackage().path);
        SlideRenderCache::shared().clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(document->save());
    }
    state.counters["pagesDrawn"] =
        static_cast<double>(SlideRenderCache::shared().drawCount() - draws) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstSaveAfterReopening)->Unit(benchmark::kMillisecond);

void BM_UnchangedSecondSave(benchmark::State &state)
{
    auto document = DeckDocument::open(savedPackage().path);
    document->save();
    for (auto _ : state)
        benchmark::DoNotOptimize(document->save());
}
BENCHMARK(BM_UnchangedSecondSave)->Unit(benchmark::kMillisecond);

// Save As of an opened, unchanged deck into a new package each time: the
// images come from memory and the pictures are reused, while the files of
// the user's in the package (a page with 40 files of 128 KB beside it) are
// copied. Each round saves the copy the last one made.
void BM_SaveAsOfAnOpenedDeck(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Copy0.kestova"));
    copyRecursively(savedPackage().path, source);
    QDir().mkpath(source + QStringLiteral("/page/assets"));
    for (int i = 0; i < 40; ++i) {
        QFile file(source + QStringLiteral("/page/assets/%1.bin").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(128 * 1024, char('a' + i % 26)));
    }
    auto document = DeckDocument::open(source);
    int round = 0;
    for (auto _ : state) {
        const QString target = dir.filePath(QStringLiteral("Copy%1.kestova").arg(++round));
        benchmark::DoNotOptimize(document->saveAs(target));
        state.PauseTiming();
        QDir(dir.filePath(QStringLiteral("Copy%1.kestova").arg(round - 1))).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveAsOfAnOpenedDeck)->Unit(benchmark::kMillisecond);

// Copies the folder `from` to `to` and makes every file and folder of the
// copy reach the disk, as a save must.
void durableCopy(const QString &from, const QString &to)
{
    const auto flush = [](const QString &path, int flags) {
        const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fsync(descriptor);
            ::close(descriptor);
        }
    };
    copyRecursively(from, to);
    QDirIterator it(to, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        flush(path, it.fileInfo().isDir() ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    }
    flush(to, O_RDONLY | O_DIRECTORY);
    flush(QFileInfo(to).path(), O_RDONLY | O_DIRECTORY);
}

// Copies of the saved package: a plain one, and a durable one.
void BM_Copy(benchmark::State &state, void (*copy)(const QString &, const QString &))
{
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state)
        copy(savedPackage().path, dir.filePath(QString::number(++round)));
}
BENCHMARK_CAPTURE(BM_Copy, Recursive, copyRecursively)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Copy, Durable, durableCopy)->Unit(benchmark::kMillisecond);

// What one whole program run in a new process measured: the wall time of
// the process by the parent's clock, and what the process reported itself.
struct ProgramRun
{
    double wallMs = 0;
    double cpuMs = 0;
    double saveMs = 0;
    double drawn = 0;
};

// Runs this benchmark program again as `arguments`, with a user cache folder
// of its own that starts empty, as on a machine that never saw the deck.
ProgramRun runProgram(const QStringList &arguments)
{
    QTemporaryDir userCache;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), userCache.path());
    program.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    program.start(QCoreApplication::applicationFilePath(), arguments);
    program.waitForFinished(-1);
    ProgramRun run;
    run.wallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const QList<QByteArray> reported = program.readAllStandardOutput().trimmed().split(' ');
    if (program.exitCode() != 0 || reported.size() != 3) {
        qFatal("the program failed: %s", program.readAllStandardError().constData());
    }
    run.drawn = reported[0].toDouble();
    run.saveMs = reported[1].toDouble();
    run.cpuMs = reported[2].toDouble();
    if (!QDir(userCache.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        qFatal("the program wrote into the user's cache folder");
    return run;
}

// Runs the program once per iteration with the arguments for that round
// (counted from 1), timed by the process's wall clock.
void reportRuns(benchmark::State &state, const std::function<QStringList(int)> &arguments)
{
    ProgramRun total;
    int round = 0;
    for (auto _ : state) {
        const ProgramRun run = runProgram(arguments(++round));
        state.SetIterationTime(run.wallMs / 1e3);
        total.cpuMs += run.cpuMs;
        total.saveMs += run.saveMs;
        total.drawn += run.drawn;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["allThreadsCpuMs"] = total.cpuMs / iterations;
    state.counters["saveMs"] = total.saveMs / iterations;
    state.counters["pagesDrawn"] = total.drawn / iterations;
}

// A package of the deck as an earlier version left it: no snapshots.
const QString &packageWithoutSnapshots()
{
    static const QString path = [] {
        const QString copy = savedPackage().dir.filePath(QStringLiteral("Unsnapped.kestova"));
        copyRecursively(savedPackage().path, copy);
        QDir(copy + QStringLiteral("/QuickLook")).removeRecursively();
        return copy;
    }();
    return path;
}

// Opening the deck and saving it into a new package, with nothing to reuse:
// every slide drawn, as the office suite's export draws every slide.
void BM_ProgramColdFirstSave(benchmark::State &state)
{
    QTemporaryDir dir;
    reportRuns(state, [&dir](int round) {
        return QStringList{QStringLiteral("--open-and-save-as"), packageWithoutSnapshots(),
                           dir.filePath(QStringLiteral("Cold%1.kestova").arg(round))};
    });
}
BENCHMARK(BM_ProgramColdFirstSave)->UseManualTime()->Unit(benchmark::kMillisecond);

// Opening a saved package in a new process and saving it unchanged.
void BM_ProgramReopenAndSave(benchmark::State &state)
{
    reportRuns(state, [](int) {
        return QStringList{QStringLiteral("--open-and-save"), savedPackage().path};
    });
}
BENCHMARK(BM_ProgramReopenAndSave)->UseManualTime()->Unit(benchmark::kMillisecond);

// The deck the editing benchmarks work on: 1,000 slides, 50 with images.
constexpr int largeDeckImageEvery = 20;
const Deck &largeDeck()
{
    static const Deck deck = generatedDeck(1000, largeDeckImageEvery);
    return deck;
}
// A slide of it without an image, the kind typing goes to.
constexpr int editedSlide = 501;

// Heap in use, small and mapped blocks alike.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Edits the slide at the benchmark's argument: a text slide, or one whose
// image bytes the step must not read.
void BM_UnmergedSlideEdit(benchmark::State &state)
{
    DeckDocument document(largeDeck());
    const QUuid id = document.deck().slides[state.range(0)].id;
    int round = 0;
    for (auto _ : state) {
        document.editSlide(
            id, [&round](Slide &slide) { slide.title = QString::number(++round); },
            QStringLiteral("Rename"));
    }
}
BENCHMARK(BM_UnmergedSlideEdit)
    ->Unit(benchmark::kMicrosecond)
    ->Arg(editedSlide)
    ->Arg(editedSlide / largeDeckImageEvery * largeDeckImageEvery);

// What an unmerged step keeps, beside what the edited slide takes on its own
// (image bytes, which a step shares with the deck, are not counted).
void BM_UndoStepSize(benchmark::State &state)
{
    double slideBytes = heapBytes();
    const Slide alone = generatedSlide(editedSlide, largeDeckImageEvery);
    // Its place in the deck's list and what it holds on the heap.
    slideBytes = heapBytes() - slideBytes + sizeof(Slide);
    benchmark::DoNotOptimize(alone);

    DeckDocument document(largeDeck());
    const QUuid id = document.deck().slides[editedSlide].id;
    int round = 0;
    // The first edit takes the document's own copy of the slide list.
    document.editSlide(
        id, [](Slide &slide) { slide.notes = QStringLiteral("n"); }, QStringLiteral("Notes"));
    double stepBytes = 0;
    for (auto _ : state) {
        const double before = heapBytes();
        document.editSlide(
            id, [&round](Slide &slide) { slide.title = QString::number(++round); },
            QStringLiteral("Rename"));
        stepBytes += heapBytes() - before;
    }
    stepBytes /= static_cast<double>(state.iterations());
    state.counters["slideBytes"] = slideBytes;
    state.counters["stepBytes"] = stepBytes;
    state.counters["stepPerSlide"] = stepBytes / slideBytes;
}
// Fewer steps than the undo limit, so that none is dropped.
BENCHMARK(BM_UndoStepSize)->Iterations(DeckDocument::undoLimit / 2);

void BM_MergedKeystroke(benchmark::State &state)
{
    DeckDocument document(largeDeck());
    const QUuid id = document.deck().slides[editedSlide].id;
    int round = 0;
    for (auto _ : state) {
        document.editSlide(
            id, [&round](Slide &slide) { slide.title = QString::number(++round); },
            QStringLiteral("Typing"), QStringLiteral("title"));
    }
}
BENCHMARK(BM_MergedKeystroke)->Unit(benchmark::kMicrosecond);

// The heap that 10,000 unmerged edits spread over the deck's text slides add.
void BM_TenThousandEdits(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<DeckDocument>(largeDeck());
        const double before = heapBytes();
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            const int index = (i * 7) % 1000 | 1;
            document->editSlide(
                document->deck().slides[index].id,
                [i](Slide &slide) { slide.title = QStringLiteral("Edit %1").arg(i); },
                QStringLiteral("Rename"));
        }
        state.counters["addedMB"] = (heapBytes() - before) / 1e6;
    }
}
BENCHMARK(BM_TenThousandEdits)->Unit(benchmark::kMillisecond)->Iterations(1);

// CPU time of the calling thread, which leaves out the time the system gave
// other processes.
qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A first save of 200 slides runs on a worker while this thread types into
// the deck and handles events, as a window does. The counters are the longest
// time one of those calls held this thread up: by the clock, and in this
// thread's own work (the clock also counts time a loaded machine gives to
// other processes).
void BM_LongestStallDuringBackgroundSave(benchmark::State &state)
{
    QTemporaryDir dir;
    Deck deck = generatedDeck();
    int round = 0;
    qint64 longest = 0;
    qint64 longestWork = 0;
    for (auto _ : state) {
        deck.title = QStringLiteral("Background deck %1").arg(++round);
        DeckDocument document(deck);
        const QUuid id = document.deck().slides[1].id;
        const auto measured = [&](const std::function<void()> &call) {
            QElapsedTimer timer;
            timer.start();
            const qint64 work = threadCpuNanoseconds();
            call();
            longestWork = std::max(longestWork, threadCpuNanoseconds() - work);
            longest = std::max(longest, timer.nsecsElapsed());
        };
        measured([&] {
            document.saveAsAsync(dir.filePath(QStringLiteral("Background%1.kestova").arg(round)));
        });
        int typed = 0;
        while (document.isSaving()) {
            measured([&] {
                document.editSlide(
                    id, [&typed](Slide &slide) { slide.title = QString::number(++typed); },
                    QStringLiteral("Typing"), QStringLiteral("title"));
                QCoreApplication::processEvents();
            });
            QThread::msleep(1);
        }
    }
    state.counters["longestStallMs"] = static_cast<double>(longest) / 1e6;
    state.counters["longestWorkMs"] = static_cast<double>(longestWork) / 1e6;
}
BENCHMARK(BM_LongestStallDuringBackgroundSave)->Unit(benchmark::kMillisecond);

} // namespace

// The program the whole-program benchmarks run: opens the package, saves it
// in place or as a new one, and prints the slides drawn, the save's time in
// milliseconds and the CPU time of all its threads so far.
int openAndSave(const QStringList &arguments)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kestova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestova"));
    PackageError error;
    auto document = DeckDocument::open(arguments.value(2), &error);
    if (!document)
        return 3;
    QElapsedTimer timer;
    timer.start();
    const auto failure = arguments[1] == QStringLiteral("--open-and-save")
                             ? document->save()
                             : document->saveAs(arguments.value(3));
    const double saveMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (failure)
        return 4;
    std::printf("%llu %.2f %.2f\n",
                static_cast<unsigned long long>(SlideRenderCache::shared().drawCount()), saveMs,
                processCpuMs());
    return 0;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (const QStringList arguments = QCoreApplication::arguments();
        arguments.size() > 1 && arguments[1].startsWith(QStringLiteral("--open-and-save"))) {
        return openAndSave(arguments);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
