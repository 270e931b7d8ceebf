// The preview program as the file manager runs it, a new process for each
// request, on packages without a Preview.pdf whose page must embed their
// images: three images of 8 MiB, and 32 of 1 MiB. The time is the process's
// by the clock; the counters give the processor time it took and the most
// memory any of its runs held.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QTemporaryDir &workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A package of `count` image slides, each naming a media file of its own of
// `bytes` bytes. The bytes carry a PNG signature and are otherwise random:
// the page embeds them as they are, and random bytes are what photos look
// like to Base64.
QString imagePackage(int count, qsizetype bytes)
{
    const QString path =
        workFolder().filePath(QStringLiteral("Images%1x%2.kestova").arg(count).arg(bytes));
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(path + QStringLiteral("/media"));
    QRandomGenerator random(count);
    QJsonArray slides;
    for (int i = 0; i < count; ++i) {
        QByteArray image("\x89PNG\r\n\x1a\n");
        image.resize(bytes);
        random.fillRange(reinterpret_cast<quint32 *>(image.data() + 8), (bytes - 8) / 4);
        const QString name = QString::fromLatin1(
            QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex() + ".png");
        writeFile(path + QStringLiteral("/media/") + name, image);
        slides.append(QJsonObject{{"layout", "image"},
                                  {"title", QStringLiteral("Slide %1").arg(i + 1)},
                                  {"imageFile", name}});
    }
    writeFile(path + QStringLiteral("/deck.json"),
              QJsonDocument(QJsonObject{{"title", "Photos"}, {"slides", slides}}).toJson());
    return path;
}

double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double childrenPeakMB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_PreviewPage(benchmark::State &state)
{
    const QString package = imagePackage(int(state.range(0)), state.range(1) * 1024 * 1024);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), workFolder().path());
    double cpu = 0;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(environment);
        const double cpuBefore = childrenCpuMs();
        QElapsedTimer timer;
        timer.start();
        program.start(QStringLiteral(PREVIEW_PROGRAM), {package});
        if (!program.waitForFinished(-1) || program.exitCode() != 0)
            qFatal("the preview failed: %s", program.readAllStandardError().constData());
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        cpu += childrenCpuMs() - cpuBefore;
        // The page goes with its folder, as old ones do.
        QDir(QFileInfo(QString::fromLocal8Bit(program.readAllStandardOutput().trimmed())).path())
            .removeRecursively();
    }
    state.counters["cpuMs"] = cpu / static_cast<double>(state.iterations());
    state.counters["peakMB"] = childrenPeakMB();
}
BENCHMARK(BM_PreviewPage)
    ->ArgNames({"images", "MiB"})
    ->Args({3, 8})
    ->Args({32, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
