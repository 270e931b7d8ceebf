#pragma once

// Small helpers shared by the document tests: images, files and folder
// listings in temporary folders.

#include "document/media_store.h"
#include "model/deck.h"
#include "model/deck_json.h"
#include "support/print_text.h"
#include "support/wait_limits.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestova::fixtures {

inline QByteArray imageBytes(QColor color, const char *format = "PNG", QSize size = {8, 8})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline Slide imageSlide(const QByteArray &bytes)
{
    Slide slide = newSlide(SlideLayout::image);
    slide.imageData = bytes;
    return slide;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Writes each file under `folder` with its bytes, making the folders on
// the way.
inline void writeFiles(const QString &folder, const QList<std::pair<QString, QByteArray>> &files)
{
    for (const auto &[file, bytes] : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder + '/' + file).path()));
        writeFile(folder + '/' + file, bytes);
    }
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

inline QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Every file and folder below `path` with a digest of each file's bytes, so
// that a test can tell that nothing changed.
inline QStringList treeText(const QString &path)
{
    QStringList lines;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString item = it.next();
        const QFileInfo info(item);
        const QByteArray digest =
            QCryptographicHash::hash(readFile(item), QCryptographicHash::Sha256);
        lines.append(item + (info.isFile() ? u' ' + QString::fromLatin1(digest.toHex())
                                           : QStringLiteral(" /")));
    }
    lines.sort();
    return lines;
}

// Every image the deck.json at `package` names is in the images folder
// `media` and holds the bytes of its name.
inline void expectEveryNamedImagePresent(const QString &package, const QString &media)
{
    const auto deck = readDeck(readFile(package + "/deck.json"));
    ASSERT_TRUE(deck) << package.toStdString();
    for (const Slide &slide : deck->slides) {
        if (!slide.imageFile)
            continue;
        const QString file = media + '/' + *slide.imageFile;
        EXPECT_EQ(mediaFileName(readFile(file)), *slide.imageFile) << file.toStdString();
    }
}

// The same in the package's own images folder.
inline void expectEveryNamedImagePresent(const QString &package)
{
    expectEveryNamedImagePresent(package, package + "/media");
}

// The names in `folder` that start with `prefix`.
inline QStringList namesStarting(const QString &folder, const QString &prefix)
{
    return entries(folder).filter(QRegularExpression('^' + QRegularExpression::escape(prefix)));
}

// Reads the lines of a program (the save loop) until `line`; false when it
// ended or said nothing for a minute.
inline bool waitForLine(QProcess &program, const QByteArray &line)
{
    for (;;) {
        while (program.canReadLine()) {
            if (program.readLine().trimmed() == line)
                return true;
        }
        if (!program.waitForReadyRead(test::expectedWaitMs))
            return false;
    }
}

} // namespace kestova::fixtures
