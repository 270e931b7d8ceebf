#include "package_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

using namespace kestova;

// Packages come from anywhere: whatever one holds, the programs answer within
// bounded memory, or refuse with a line saying what is wrong.

namespace {

const QString previewProgram = QStringLiteral(PREVIEW_PROGRAM);
const QString thumbnailProgram = QStringLiteral(THUMBNAIL_PROGRAM);

// Far more than either program needs for a preview, far less than holding a
// large media file once per slide.
constexpr qint64 memoryLimit = 768LL * 1024 * 1024;

// The media name the slides below use; nothing compares a file's content with its name.
const QString mediaFileName = QString(64, QLatin1Char('a')) + QStringLiteral(".png");

QJsonObject deckOfImageSlides(int count)
{
    QJsonArray slides;
    for (int i = 0; i < count; ++i)
        slides.append(QJsonObject{{"layout", "image"}, {"imageFile", mediaFileName}});
    return {{"slides", slides}};
}

// A file of that size that takes no disk space.
void writeSparseFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(file.resize(size)) << file.errorString().toStdString();
}

QString fileText(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The page a successful preview run wrote.
QString previewPage(const ProgramRun &run)
{
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    return fileText(QString::fromLocal8Bit(run.standardOutput).trimmed());
}

ProgramRun thumbnailRun(const PackageFixture &fixture)
{
    return fixture.run(thumbnailProgram,
                       {"-s", "256", fixture.packagePath(), fixture.outsidePath("thumbnail.png")},
                       memoryLimit);
}

} // namespace

TEST(HostilePackage, ManySlidesNamingOneLargeFileStayWithinMemory)
{
    PackageFixture fixture;
    // Not a picture that decodes, but bytes the programs must carry all the same.
    const QByteArray large = QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(8 * 1024 * 1024, '\x01');
    fixture.writeFile("media/" + mediaFileName, large);
    fixture.writeDeck(deckOfImageSlides(300));

    // The page embeds images up to its cap of 32 MiB; later slides show their placeholder.
    const QString page =
        previewPage(fixture.run(previewProgram, {fixture.packagePath()}, memoryLimit));
    EXPECT_EQ(page.count("<img src=\"data:image/png;base64,"), 3);
    EXPECT_EQ(page.count("<div class=\"media\">Image slide</div>"), 297);

    const ProgramRun thumbnail = thumbnailRun(fixture);
    EXPECT_EQ(thumbnail.exitCode, 0) << thumbnail.standardError.toStdString();
    EXPECT_EQ(QImage(fixture.outsidePath("thumbnail.png")).size(), QSize(320, 256));
}

TEST(HostilePackage, SparseHugeFilesAreRefusedWithoutBeingRead)
{
    constexpr qint64 huge = 64LL * 1024 * 1024 * 1024;
    {
        SCOPED_TRACE("deck.json");
        PackageFixture fixture;
        writeSparseFile(fixture.packagePath() + "/deck.json", huge);
        const QString message = "\"deck.json\" cannot be read: it is larger than 256 MiB\n";
        const ProgramRun preview =
            fixture.run(previewProgram, {fixture.packagePath()}, memoryLimit);
        EXPECT_EQ(preview.exitCode, 1);
        EXPECT_EQ(preview.standardError, "kestova-quicklook-preview: " + message.toUtf8());
        const ProgramRun thumbnail = thumbnailRun(fixture);
        EXPECT_EQ(thumbnail.exitCode, 1);
        EXPECT_EQ(thumbnail.standardError, "kestova-quicklook-thumbnail: " + message.toUtf8());
    }
    {
        // A media file or ready thumbnail too large to read costs only its picture.
        SCOPED_TRACE("media and thumbnail");
        PackageFixture fixture;
        writeSparseFile(fixture.packagePath() + "/media/" + mediaFileName, huge);
        writeSparseFile(fixture.packagePath() + "/QuickLook/Thumbnail.png", huge);
        fixture.writeDeck(deckOfImageSlides(2));
        const QString page =
            previewPage(fixture.run(previewProgram, {fixture.packagePath()}, memoryLimit));
        EXPECT_EQ(page.count("<div class=\"media\">Image slide</div>"), 2);
        const ProgramRun thumbnail = thumbnailRun(fixture);
        EXPECT_EQ(thumbnail.exitCode, 0) << thumbnail.standardError.toStdString();
        EXPECT_EQ(QImage(fixture.outsidePath("thumbnail.png")).size(), QSize(320, 256));
    }
}

TEST(HostilePackage, APlainFileIsNotADeckPackage)
{
    PackageFixture fixture;
    const QString file = fixture.writeOutsideFile("Deck.kestova", "{}");
    const QByteArray message = "\"" + QFile::encodeName(file) + "\" is not a deck package\n";
    const ProgramRun preview = fixture.run(previewProgram, {file});
    EXPECT_EQ(preview.exitCode, 1);
    EXPECT_EQ(preview.standardError, "kestova-quicklook-preview: " + message);
    const ProgramRun thumbnail =
        fixture.run(thumbnailProgram, {file, fixture.outsidePath("thumbnail.png")});
    EXPECT_EQ(thumbnail.exitCode, 1);
    EXPECT_EQ(thumbnail.standardError, "kestova-quicklook-thumbnail: " + message);
    EXPECT_FALSE(QFile::exists(fixture.outsidePath("thumbnail.png")));
}
