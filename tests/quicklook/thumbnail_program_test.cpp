#include "package_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPoint>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace kestova;

namespace {

const QString thumbnailProgram = QStringLiteral(THUMBNAIL_PROGRAM);

const QColor clinicalBackground(250, 250, 250);
const QColor clinicalMediaBackground(237, 237, 237);
const QColor red(255, 0, 0);

// Runs the thumbnailer as a file manager would and reads back the image it wrote.
QImage thumbnail(const PackageFixture &fixture, const QStringList &sizeArguments)
{
    const QString output = fixture.outsidePath(QStringLiteral("thumbnail.png"));
    const ProgramRun run =
        fixture.run(thumbnailProgram, sizeArguments + QStringList{fixture.packagePath(), output});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
    // The answer is the output file: nothing is left in the temporary directory.
    EXPECT_TRUE(fixture.temporaryEntries().isEmpty());
    return QImage(output);
}

::testing::AssertionResult hasColour(const QImage &image, QPoint point, const QColor &expected)
{
    const QColor found = image.pixelColor(point);
    const int distance = std::max({std::abs(found.red() - expected.red()),
                                   std::abs(found.green() - expected.green()),
                                   std::abs(found.blue() - expected.blue())});
    if (distance <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << point.x() << ", " << point.y() << ") found " << found.name().toStdString()
           << ", expected " << expected.name().toStdString();
}

// Whether any pixel in the rows from top to bottom (exclusive) differs from the background.
bool hasInk(const QImage &image, int left, int right, int top, int bottom, const QColor &background)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (!hasColour(image, QPoint(x, y), background))
                return true;
        }
    }
    return false;
}

void keepForPeople(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder + QStringLiteral("/quicklook"));
    image.save(folder + QStringLiteral("/quicklook/") + name + QStringLiteral(".png"));
}

QJsonObject deckWithSlides(const QJsonArray &slides)
{
    return {{QStringLiteral("slides"), slides}};
}

} // namespace

TEST(ThumbnailProgram, AnswersWithThePackageThumbnailMadeSmallerToFit)
{
    const QColor blue(10, 120, 200);
    const QByteArray ready = pngBytes(QSize(960, 540), blue);
    struct Case
    {
        QStringList sizeArguments;
        QSize expectedSize;
    };
    const std::vector<Case> cases{
        {{"-s", "256"}, QSize(256, 144)},
        {{"-s", "128"}, QSize(128, 72)},
        {{"-s", "1024"}, QSize(960, 540)},
        {{}, QSize(960, 540)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sizeArguments.join(' ').toStdString());
        PackageFixture fixture;
        // No deck.json: the ready thumbnail is all it takes.
        fixture.writeFile("QuickLook/Thumbnail.png", ready);
        const QImage image = thumbnail(fixture, c.sizeArguments);
        EXPECT_EQ(image.size(), c.expectedSize);
        EXPECT_TRUE(hasColour(image, QPoint(image.width() / 2, image.height() / 2), blue));
        if (c.expectedSize == QSize(960, 540)) {
            QFile written(fixture.outsidePath("thumbnail.png"));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), ready);
        }
    }
}

TEST(ThumbnailProgram, DrawsTheFirstSlideAtTheRequestedSizeOnTheThemeBackground)
{
    struct Case
    {
        const char *theme; // nullptr leaves the key out
        QStringList sizeArguments;
        QSize expectedSize;
        QColor background;
    };
    const std::vector<Case> cases{
        {"dark", {"-s", "1024"}, QSize(1024, 1024), QColor(20, 20, 20)},
        {"editorial", {"-s", "512"}, QSize(512, 512), QColor(247, 245, 237)},
        {"clinical", {"-s", "320"}, QSize(320, 320), clinicalBackground},
        {"monochrome", {"-s", "256"}, QSize(320, 256), clinicalBackground},
        {"Dark", {"-s", "64"}, QSize(320, 180), clinicalBackground},
        {"sepia", {"--size", "400"}, QSize(400, 400), clinicalBackground},
        {nullptr, {}, QSize(320, 180), clinicalBackground},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme ? c.theme : "no theme");
        PackageFixture fixture;
        QJsonObject deck = deckWithSlides({QJsonObject{
            {"title", "Quarterly review"}, {"eyebrow", "Finance"}, {"subtitle", "What changed"}}});
        deck.insert("title", "Deck");
        if (c.theme)
            deck.insert("theme", c.theme);
        fixture.writeDeck(deck);

        const QImage image = thumbnail(fixture, c.sizeArguments);
        keepForPeople(image, QStringLiteral("%1-%2x%3")
                                 .arg(c.theme ? c.theme : "default")
                                 .arg(image.width())
                                 .arg(image.height()));
        EXPECT_EQ(image.size(), c.expectedSize);
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
            EXPECT_TRUE(hasColour(image, corner, c.background));
        // The title is drawn in the content box, inset from the edges.
        EXPECT_TRUE(hasInk(image, 0, image.width(), 0, image.height() / 2, c.background));
    }
}

// The help says what each size gives, and the program does what it says.
TEST(ThumbnailProgram, TheHelpStatesTheSizeRulesItFollows)
{
    PackageFixture fixture;
    const ProgramRun help = fixture.run(thumbnailProgram, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    const QString text = QString::fromUtf8(help.standardOutput).simplified();
    EXPECT_TRUE(text.contains(QLatin1String("at least 320 wide and 180 high")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("SIZE from 1 to 4096"))) << text.toStdString();
    fixture.writeDeck(deckWithSlides({QJsonObject{{"title", "Quarterly review"}}}));
    const QRegularExpression claim(QStringLiteral("-s (\\d+) draws (\\d+)x(\\d+)"));
    int claims = 0;
    for (const QRegularExpressionMatch &match : claim.globalMatch(text)) {
        SCOPED_TRACE(match.captured().toStdString());
        ++claims;
        const QImage image = thumbnail(fixture, {QStringLiteral("-s"), match.captured(1)});
        EXPECT_EQ(image.size(), QSize(match.captured(2).toInt(), match.captured(3).toInt()));
    }
    EXPECT_EQ(claims, 3) << text.toStdString();
}

TEST(ThumbnailProgram, PlacesTheMediaPanelByLayoutAndPosition)
{
    // At 960 pixels the scale is 1: the content box runs from (82, 58) to (878, 902).
    const QPoint leftHalf(281, 733);
    const QPoint rightHalf(679, 733);
    const QPoint outsideContent(40, 733);
    struct Case
    {
        QJsonObject slide;
        bool leftIsPanel;
        bool rightIsPanel;
    };
    const std::vector<Case> cases{
        {{{"layout", "image"}}, true, true},
        {{{"layout", "image"}, {"position", "left"}}, false, true},
        {{{"layout", "image"}, {"position", "right"}}, false, true},
        {{{"layout", "web"}, {"position", "topBottom"}, {"url", "https://example.com"}},
         false,
         true},
        {{{"layout", "web"}, {"position", "inText"}}, false, true},
        {{{"layout", "webLeft"}, {"position", "full"}}, false, true},
        {{{"layout", "webFull"}}, true, true},
        {{{"layout", "title"}}, false, false},
        {{{"layout", "callout"}}, false, false},
        {{{"layout", "decisions"}, {"links", QJsonArray{QJsonObject{{"label", "A"}}}}},
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QJsonDocument(c.slide).toJson(QJsonDocument::Compact).toStdString());
        PackageFixture fixture;
        // Only the first slide is drawn: a full image panel after it must not show.
        fixture.writeDeck(deckWithSlides({c.slide, QJsonObject{{"layout", "image"}}}));
        const QImage image = thumbnail(fixture, {"-s", "960"});
        EXPECT_TRUE(hasColour(image, leftHalf,
                              c.leftIsPanel ? clinicalMediaBackground : clinicalBackground));
        EXPECT_TRUE(hasColour(image, rightHalf,
                              c.rightIsPanel ? clinicalMediaBackground : clinicalBackground));
        EXPECT_TRUE(hasColour(image, outsideContent, clinicalBackground));
    }
}

TEST(ThumbnailProgram, FitsTheImageInItsPanelOrCoversThePanel)
{
    // A tall image in the right-hand panel, which runs from (480, 58) to (878, 902).
    // Filled, it covers the panel's width and overhangs it above and below.
    const QByteArray tallPng = pngBytes(QSize(10, 100), red);
    const QByteArray tallJpeg = jpegBytes(QSize(10, 100), red);
    struct Case
    {
        const char *name;
        QJsonObject slide;
        std::vector<std::pair<QPoint, QColor>> expected;
    };
    const std::vector<Case> cases{
        {"filled",
         {{"imageData", QString::fromLatin1(tallPng.toBase64())}, {"imageFill", true}},
         {{QPoint(679, 480), red},
          {QPoint(490, 480), red},
          {QPoint(679, 30), red},
          {QPoint(679, 930), red},
          {QPoint(470, 480), clinicalBackground}}},
        {"fitted",
         {{"imageData", QString::fromLatin1(tallPng.toBase64())}},
         {{QPoint(679, 480), red},
          {QPoint(679, 70), red},
          {QPoint(520, 480), clinicalMediaBackground},
          {QPoint(679, 30), clinicalBackground}}},
        {"fitted from media",
         {{"imageFile", mediaName(tallJpeg, "jpg")}},
         {{QPoint(679, 480), red}, {QPoint(520, 480), clinicalMediaBackground}}},
        {"not an image",
         {{"imageData", QString::fromLatin1(QByteArray("no picture").toBase64())}},
         {{QPoint(679, 480), clinicalMediaBackground}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture fixture;
        fixture.writeFile("media/" + mediaName(tallJpeg, "jpg"), tallJpeg);
        QJsonObject slide = c.slide;
        slide.insert("layout", "image");
        slide.insert("position", "left");
        fixture.writeDeck(deckWithSlides({slide}));
        const QImage image = thumbnail(fixture, {"-s", "960"});
        keepForPeople(image, QStringLiteral("image-%1").arg(c.name).replace(' ', '-'));
        for (const auto &[point, colour] : c.expected)
            EXPECT_TRUE(hasColour(image, point, colour));
    }
}

TEST(ThumbnailProgram, KeepsTheTitleWithinItsTwoLinesAndShowsTheDeckTitleAsEyebrow)
{
    // At 960 pixels the eyebrow takes the rows from 58 to 82 and the title
    // those from 102 to 190, both starting at x 82.
    const QString longTitle = QStringLiteral("A title far too long for the two lines of its box, "
                                             "so that the end of it must give way to an ellipsis");
    for (const bool withDeckTitle : {false, true}) {
        SCOPED_TRACE(withDeckTitle);
        PackageFixture fixture;
        QJsonObject deck = deckWithSlides({QJsonObject{{"title", longTitle}}});
        if (withDeckTitle)
            deck.insert("title", "Deck title");
        fixture.writeDeck(deck);
        const QImage image = thumbnail(fixture, {"-s", "960"});
        keepForPeople(image, withDeckTitle ? "long-title-with-eyebrow" : "long-title");

        EXPECT_EQ(hasInk(image, 82, 878, 58, 82, clinicalBackground), withDeckTitle);
        EXPECT_FALSE(hasInk(image, 0, 960, 82, 100, clinicalBackground));
        EXPECT_TRUE(hasInk(image, 82, 656, 102, 140, clinicalBackground));
        EXPECT_TRUE(hasInk(image, 82, 656, 150, 190, clinicalBackground));
        EXPECT_FALSE(hasInk(image, 0, 960, 190, 960, clinicalBackground));
    }
}

TEST(ThumbnailProgram, NeverFollowsASymbolicLinkInsideThePackage)
{
    const QByteArray png = pngBytes(QSize(4, 4), red);
    const QString name = mediaName(png, "png");
    {
        SCOPED_TRACE("media file");
        PackageFixture fixture;
        fixture.writeDeck(deckWithSlides({QJsonObject{{"layout", "image"}, {"imageFile", name}}}));
        fixture.linkFile("media/" + name, fixture.writeOutsideFile(name, png));
        const QImage image = thumbnail(fixture, {"-s", "960"});
        EXPECT_TRUE(hasColour(image, QPoint(480, 480), clinicalMediaBackground));
    }
    {
        SCOPED_TRACE("Thumbnail.png");
        PackageFixture fixture;
        fixture.writeDeck({});
        fixture.linkFile("QuickLook/Thumbnail.png",
                         fixture.writeOutsideFile("Thumbnail.png", pngBytes(QSize(960, 540), red)));
        const QImage image = thumbnail(fixture, {"-s", "960"});
        EXPECT_EQ(image.size(), QSize(960, 960));
        EXPECT_TRUE(hasColour(image, QPoint(480, 480), clinicalBackground));
    }
}

TEST(ThumbnailProgram, ReportsWhatIsWrongOnOneLineAndWritesNoImage)
{
    struct Case
    {
        const char *name;
        std::function<void(const PackageFixture &)> setUp;
        QStringList sizeArguments;
        int exitCode;
        QString message;
    };
    const auto validDeck = [](const PackageFixture &f) { f.writeDeck({}); };
    const std::vector<Case> cases{
        {"no deck.json",
         [](const PackageFixture &) {},
         {"-s", "256"},
         1,
         "\"deck.json\" cannot be read"},
        {"wrong-typed key",
         [](const PackageFixture &f) {
             f.writeDeck({{"theme", 3}});
         },
         {"-s", "256"},
         1,
         "deck.json: theme must be text"},
        {"broken ready thumbnail",
         [](const PackageFixture &f) { f.writeFile("QuickLook/Thumbnail.png", "not a png"); },
         {"-s", "256"},
         1,
         "\"QuickLook/Thumbnail.png\" does not hold a readable PNG image"},
        {"size zero", validDeck, {"-s", "0"}, 2, "the size must be a whole number from 1 to"},
        {"size not a number",
         validDeck,
         {"-s", "large"},
         2,
         "the size must be a whole number from 1 to"},
        {"size too large",
         validDeck,
         {"-s", "100000"},
         2,
         "the size must be a whole number from 1 to"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture fixture;
        c.setUp(fixture);
        const QString output = fixture.outsidePath("thumbnail.png");
        const ProgramRun run = fixture.run(
            thumbnailProgram, c.sizeArguments + QStringList{fixture.packagePath(), output});
        EXPECT_EQ(run.exitCode, c.exitCode);
        const QString error = QString::fromLocal8Bit(run.standardError);
        EXPECT_TRUE(error.startsWith("kestova-quicklook-thumbnail: ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
        EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
        EXPECT_FALSE(QFile::exists(output));
    }
}

// A link at the output is replaced by the thumbnail; the file it pointed at
// stays as it was.
TEST(ThumbnailProgram, ReplacesALinkAtTheOutputWithoutWritingThroughIt)
{
    PackageFixture fixture;
    fixture.writeDeck({});
    const QString victim = fixture.writeOutsideFile("notes.txt", "the user's own words");
    const QString output = fixture.outsidePath("thumbnail.png");
    ASSERT_TRUE(QFile::link(victim, output));

    const ProgramRun run =
        fixture.run(thumbnailProgram, {"-s", "256", fixture.packagePath(), output});

    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_FALSE(QFileInfo(output).isSymLink());
    EXPECT_EQ(QImage(output).size(), QSize(320, 256));
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's own words");
    // Nothing is left beside the output.
    EXPECT_EQ(QDir(QFileInfo(output).path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}
