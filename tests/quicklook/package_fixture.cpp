#include "package_fixture.h"

#include "support/wait.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace kestova {

namespace {

QByteArray encoded(QSize size, const QColor &colour, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

} // namespace

PackageFixture::PackageFixture()
{
    const QDir root(m_root.path());
    root.mkpath(QStringLiteral("Deck.kestova"));
    root.mkdir(QStringLiteral("outside"));
    // A run-time folder of its own keeps Qt from making one in the temporary directory.
    for (const QString &name : {QStringLiteral("tmp"), QStringLiteral("runtime")})
        root.mkdir(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString PackageFixture::packagePath() const
{
    return m_root.filePath(QStringLiteral("Deck.kestova"));
}

QString PackageFixture::outsidePath(const QString &name) const
{
    return m_root.filePath(QStringLiteral("outside/") + name);
}

QString PackageFixture::temporaryPath() const
{
    return m_root.filePath(QStringLiteral("tmp"));
}

QString PackageFixture::previewFoldersPath() const
{
    return m_root.filePath(m_hasRuntimeFolder ? QStringLiteral("runtime/kestova-quicklook")
                                              : QStringLiteral("cache/kestova-quicklook"));
}

void PackageFixture::dropRuntimeFolder()
{
    m_hasRuntimeFolder = false;
}

QStringList PackageFixture::temporaryEntries() const
{
    const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    return QDir(temporaryPath()).entryList(filter) + QDir(previewFoldersPath()).entryList(filter);
}

void PackageFixture::writeFile(const QString &relativePath, const QByteArray &bytes) const
{
    const QString path = QDir(packagePath()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString PackageFixture::writeOutsideFile(const QString &name, const QByteArray &bytes) const
{
    const QString path = outsidePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        << path.toStdString();
    return path;
}

void PackageFixture::writeDeck(const QJsonObject &deck) const
{
    writeFile(QStringLiteral("deck.json"), QJsonDocument(deck).toJson());
}

void PackageFixture::linkFile(const QString &relativePath, const QString &target) const
{
    const QString path = QDir(packagePath()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

ProgramRun PackageFixture::run(const QString &program, const QStringList &arguments,
                               std::optional<qint64> memoryLimit) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporaryPath());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
    if (m_hasRuntimeFolder)
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           m_root.filePath(QStringLiteral("runtime")));
    else
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (memoryLimit) {
        process.setChildProcessModifier([limit = rlim_t(*memoryLimit)] {
            const rlimit addressSpace{limit, limit};
            ::setrlimit(RLIMIT_AS, &addressSpace);
        });
    }
    process.start(program, arguments);
    ProgramRun run;
    // Only a program that hangs takes this long: every run here, the
    // largest pages included, ends within a second on an idle machine.
    if (!process.waitForFinished(kestova::test::expectedWaitMs) ||
        process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "the program did not finish normally: " << program.toStdString();
        return run;
    }
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

QByteArray pngBytes(QSize size, const QColor &colour)
{
    return encoded(size, colour, "PNG");
}

QByteArray jpegBytes(QSize size, const QColor &colour)
{
    return encoded(size, colour, "JPEG");
}

QString mediaName(const QByteArray &bytes, const QString &extension)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) +
           QLatin1Char('.') + extension;
}

} // namespace kestova
