#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace kestova {

// What a finished run of one of the programs left behind.
struct ProgramRun
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// A deck package in a temporary folder, with room beside it for files the
// package must not reach and a temporary directory of its own for the programs.
class PackageFixture
{
public:
    PackageFixture();

    QString packagePath() const;
    // A path beside the package, outside of it.
    QString outsidePath(const QString &name) const;
    // The temporary directory the programs are given.
    QString temporaryPath() const;
    // Where the preview program is to keep its pages: in the run-time folder
    // the programs are given, or in their cache folder once they have none.
    QString previewFoldersPath() const;
    // Runs the programs from now on without a run-time folder.
    void dropRuntimeFolder();
    // What the programs left in their temporary directory and preview folders.
    QStringList temporaryEntries() const;

    void writeFile(const QString &relativePath, const QByteArray &bytes) const;
    // Writes a file beside the package and gives back its path.
    QString writeOutsideFile(const QString &name, const QByteArray &bytes) const;
    void writeDeck(const QJsonObject &deck) const;
    // A symbolic link inside the package that points at target.
    void linkFile(const QString &relativePath, const QString &target) const;

    // Runs the program to its end. With a memory limit the program's address
    // space is capped at that many bytes, so that a blow-up ends it early.
    ProgramRun run(const QString &program, const QStringList &arguments,
                   std::optional<qint64> memoryLimit = std::nullopt) const;

private:
    QTemporaryDir m_root;
    bool m_hasRuntimeFolder = true;
};

QByteArray pngBytes(QSize size, const QColor &colour);
QByteArray jpegBytes(QSize size, const QColor &colour);

// The name under which the application stores these bytes in media.
QString mediaName(const QByteArray &bytes, const QString &extension);

} // namespace kestova
