/*
 * Tests loadLiteDeck, which reads a package's deck.json into a LiteDeck or a QuickLookError, using
 * PackageFixture to write each package. The first test runs JSON cases through loadJson: missing,
 * null and unknown keys fall back to defaults, legacy layout names are mapped, and a mistyped
 * value fails with a message naming its path, such as slides[0].links[0].label. The second checks
 * which media file names load. The third checks how MediaLoading's slide count and byte budget
 * decide which slides get image bytes, with one shared copy per file.
 */
#include "package_fixture.h"

#include "quicklook/lite_deck.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace kestova;

namespace {

// Every slide's image, within a budget no test reaches.
const MediaLoading allMedia{std::numeric_limits<qsizetype>::max(), maximumMediaFileBytes};

// Each call writes only deck.json into its own fresh package and reads it with every image
// allowed, so cases cannot affect each other.
QuickLookResult<LiteDeck> loadJson(const QByteArray &json)
{
    PackageFixture fixture;
    fixture.writeFile(QStringLiteral("deck.json"), json);
    return loadLiteDeck(QUrl::fromLocalFile(fixture.packagePath()), allMedia);
}

QJsonObject imageSlideNaming(const QString &imageFile)
{
    return {{QStringLiteral("layout"), QStringLiteral("image")},
            {QStringLiteral("imageFile"), imageFile}};
}

// Expected slides start from a default LiteSlide and change only the fields a case sets, so each
// case states just its differences from the defaults.
LiteSlide slideWith(const std::function<void(LiteSlide &)> &change)
{
    LiteSlide slide;
    change(slide);
    return slide;
}

} // namespace

TEST(LiteDeckReader, DecodesTolerantlyAndRejectsWrongTypes)
{
    // A case with error set must fail with a message containing that text; otherwise expected
    // edits a default deck into what the read must return.
    struct Case
    {
        const char *name;
        const char *json;
        std::function<void(LiteDeck &)> expected; // applied to a default deck
        const char *error = nullptr;              // part of the message when the read fails
    };
    // Copies the list into the returned edit, so the edit stays valid after this call returns.
    const auto slides = [](QList<LiteSlide> list) {
        return [list](LiteDeck &deck) { deck.slides = list; };
    };
    const std::vector<Case> cases{
        {"empty object", "{}", [](LiteDeck &) {}},
        {"null slides", R"({"slides": null, "title": null, "theme": null})", [](LiteDeck &) {}},
        {"empty title stays empty", R"({"title": ""})", [](LiteDeck &d) { d.title = QString(); }},
        {"theme kept as written", R"({"theme": "Dark", "accentHex": "#112233"})",
         [](LiteDeck &d) {
             d.theme = QStringLiteral("Dark");
             d.accentHex = QStringLiteral("#112233");
         }},
        {"slide without keys", R"({"slides": [{}]})", slides({LiteSlide()})},
        {"unknown keys ignored", R"({"palette": 3, "slides": [{"notes": 5, "body": {}}]})",
         slides({LiteSlide()})},
        {"legacy names set layout and position",
         R"({"slides": [{"layout": "split", "position": 7}, {"layout": "title"},
             {"layout": "webFull"}, {"layout": "webLeft", "position": "right"},
             {"layout": "webRight"}]})",
         slides({slideWith([](LiteSlide &s) {
                     // Legacy names map onto the web layout: "split" gives topBottom and its
                     // numeric position is ignored, "title" gives a default slide, "webFull" gives
                     // no position, and "webLeft" or "webRight" set the side even over a written
                     // position.
                     s.layout = QStringLiteral("web");
                     s.position = QStringLiteral("topBottom");
                 }),
                 LiteSlide(), slideWith([](LiteSlide &s) { s.layout = QStringLiteral("web"); }),
                 slideWith([](LiteSlide &s) {
                     s.layout = QStringLiteral("web");
                     s.position = QStringLiteral("left");
                 }),
                 slideWith([](LiteSlide &s) {
                     s.layout = QStringLiteral("web");
                     s.position = QStringLiteral("right");
                 })})},
        {"other layouts and positions kept",
         R"({"slides": [{"layout": "callout"}, {"layout": "Image", "position": "middle"}]})",
         slides({slideWith([](LiteSlide &s) { s.layout = QStringLiteral("callout"); }),
                 slideWith([](LiteSlide &s) {
                     // Names outside the legacy set are kept exactly as written, capitals and
                     // unknown positions included.
                     s.layout = QStringLiteral("Image");
                     s.position = QStringLiteral("middle");
                 })})},
        {"every slide field",
         R"({"slides": [{"layout": "image", "position": "left",
             "url": "https://example.com/a?b=1&c=2", "imageData": "QUJD", "imageFile": "x.png",
             "imageName": "photo.png", "imageFill": true, "eyebrow": "E", "title": "T",
             "subtitle": "S", "accentHex": "#ABCDEF",
             "links": [{"label": "A", "subtitle": null}, {}]}]})",
         slides({slideWith([](LiteSlide &s) {
             s.layout = QStringLiteral("image");
             s.position = QStringLiteral("left");
             // The address is kept both parsed and as its original text, query included.
             s.url = QUrl(QStringLiteral("https://example.com/a?b=1&c=2"));
             s.urlText = QStringLiteral("https://example.com/a?b=1&c=2");
             // imageData is stored as the bytes decoded from its Base64 text.
             s.imageData = QByteArray("ABC");
             s.imageFile = QStringLiteral("x.png");
             s.imageName = QStringLiteral("photo.png");
             s.imageFill = true;
             s.eyebrow = QStringLiteral("E");
             s.title = QStringLiteral("T");
             s.subtitle = QStringLiteral("S");
             s.accentHex = QStringLiteral("#ABCDEF");
             // A null subtitle reads as a null string, and a link with no keys reads as a default
             // link.
             s.links = {{QStringLiteral("A"), QString()}, {}};
         })})},
        {"null image fill", R"({"slides": [{"imageFill": null}]})", slides({LiteSlide()})},
        {"number as image fill",
         R"({"slides": [{"imageFill": 1}]})",
         {},
         "slides[0].imageFill must be true or false"},
        {"number as deck title", R"({"title": 5})", {}, "title must be text"},
        {"null slide", R"({"slides": [{}, null]})", {}, "slides[1] must be an object"},
        {"object as slides", R"({"slides": {}})", {}, "slides must be a list"},
        {"number as card label",
         R"({"slides": [{"links": [{"label": 1}]}]})",
         {},
         "slides[0].links[0].label must be text"},
        {"number as accent", R"({"accentHex": 1})", {}, "accentHex must be text"},
        {"number as image name",
         R"({"slides": [{"imageName": 2}]})",
         {},
         "slides[0].imageName must be text"},
        {"unparsable address",
         R"({"slides": [{"url": "https://exa mple.com/"}]})",
         {},
         "slides[0].url is not a valid web address"},
        {"image data not Base64",
         R"({"slides": [{"imageData": "not base64!"}]})",
         {},
         "slides[0].imageData is not valid Base64"},
        {"not JSON", "{", {}, "deck.json is not valid JSON"},
        {"list at the top", "[]", {}, "deck.json does not hold a JSON object"},
    };
    // Failing cases only check that the message contains the expected part, then skip comparing
    // decks.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = loadJson(c.json);
        if (c.error) {
            const auto *error = std::get_if<QuickLookError>(&result);
            ASSERT_NE(error, nullptr);
            EXPECT_TRUE(error->message.contains(QLatin1StringView(c.error)))
                << error->message.toStdString();
            continue;
        }
        const auto *deck = std::get_if<LiteDeck>(&result);
        // When a read that should succeed fails, the message printed with the assertion shows why.
        ASSERT_NE(deck, nullptr) << std::get<QuickLookError>(result).message.toStdString();
        LiteDeck expected;
        c.expected(expected);
        // Comparing the whole deck also catches fields a case did not mention that failed to keep
        // their defaults.
        EXPECT_EQ(*deck, expected);
    }
}

TEST(LiteDeckReader, LoadsOnlyMediaFilesWithValidNames)
{
    const QByteArray png = pngBytes(QSize(2, 2), Qt::red);
    const QByteArray jpeg = jpegBytes(QSize(2, 2), Qt::blue);
    const QString pngName = mediaName(png, QStringLiteral("png"));
    // Chopping ".png" leaves the 64-character stem the reader accepts for these bytes, used below
    // to build near misses.
    const QString digest = pngName.chopped(4);
    struct Case
    {
        const char *name;
        QString imageFile;
        QString storedAs; // the file written in media, empty for none
        QByteArray stored;
        std::optional<QByteArray> inlineData;
        std::optional<QByteArray> expected;
    };
    // The named file loads for the exact lowercase stem with .png or .jpg. Each near miss here,
    // and a missing file, leaves imageData empty without failing the read, and inline imageData
    // takes priority over the named file.
    const std::vector<Case> cases{
        {"png", pngName, pngName, png, {}, png},
        {"jpg",
         mediaName(jpeg, QStringLiteral("jpg")),
         mediaName(jpeg, QStringLiteral("jpg")),
         jpeg,
         {},
         jpeg},
        {"upper-case digits",
         digest.toUpper() + QStringLiteral(".png"),
         digest.toUpper() + QStringLiteral(".png"),
         png,
         {},
         {}},
        {"upper-case extension",
         digest + QStringLiteral(".PNG"),
         digest + QStringLiteral(".PNG"),
         png,
         {},
         {}},
        {"jpeg extension",
         digest + QStringLiteral(".jpeg"),
         digest + QStringLiteral(".jpeg"),
         png,
         {},
         {}},
        {"63 digits",
         digest.mid(1) + QStringLiteral(".png"),
         digest.mid(1) + QStringLiteral(".png"),
         png,
         {},
         {}},
        {"second dot",
         digest + QStringLiteral(".x.png"),
         digest + QStringLiteral(".x.png"),
         png,
         {},
         {}},
        {"missing file", pngName, QString(), {}, {}, {}},
        {"inline bytes win", pngName, pngName, png, QByteArray("inline"), QByteArray("inline")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PackageFixture fixture;
        // An empty storedAs writes no media file, which gives the missing-file case.
        if (!c.storedAs.isEmpty())
            fixture.writeFile(QStringLiteral("media/") + c.storedAs, c.stored);
        QJsonObject slide{{QStringLiteral("layout"), QStringLiteral("image")},
                          {QStringLiteral("imageFile"), c.imageFile}};
        if (c.inlineData)
            slide.insert(QStringLiteral("imageData"),
                         QString::fromLatin1(c.inlineData->toBase64()));
        fixture.writeDeck({{QStringLiteral("slides"), QJsonArray{slide}}});

        const auto result = loadLiteDeck(QUrl::fromLocalFile(fixture.packagePath()), allMedia);
        const auto *deck = std::get_if<LiteDeck>(&result);
        // Every case must still load: a bad or missing media name costs only the image.
        ASSERT_NE(deck, nullptr);
        ASSERT_EQ(deck->slides.size(), 1);
        EXPECT_EQ(deck->slides[0].imageData, c.expected);
    }
}

// Slides naming one file share one copy of its bytes; the loading decides how
// many slides get images and how many bytes all of them may hold, each slide
// counting its image even when shared.
TEST(LiteDeckReader, LoadsMediaOncePerFileForTheSlidesAskedForWithinTheBudget)
{
    const QByteArray png = pngBytes(QSize(2, 2), Qt::red);
    const QByteArray jpeg = jpegBytes(QSize(2, 2), Qt::blue);
    const QString pngName = mediaName(png, QStringLiteral("png"));
    const QString jpegName = mediaName(jpeg, QStringLiteral("jpg"));
    PackageFixture fixture;
    fixture.writeFile(QStringLiteral("media/") + pngName, png);
    fixture.writeFile(QStringLiteral("media/") + jpegName, jpeg);
    QJsonObject inlineSlide{{QStringLiteral("layout"), QStringLiteral("image")},
                            {QStringLiteral("imageData"), QString::fromLatin1(png.toBase64())}};
    fixture.writeDeck({{QStringLiteral("slides"),
                        QJsonArray{imageSlideNaming(pngName), imageSlideNaming(jpegName),
                                   imageSlideNaming(pngName), inlineSlide}}});
    // Loads the deck under the given MediaLoading and lists each slide's imageData in slide order;
    // a failed load yields an empty list.
    const auto loaded = [&](const MediaLoading &loading) {
        const auto result = loadLiteDeck(QUrl::fromLocalFile(fixture.packagePath()), loading);
        EXPECT_TRUE(std::holds_alternative<LiteDeck>(result));
        QList<std::optional<QByteArray>> images;
        if (const auto *deck = std::get_if<LiteDeck>(&result)) {
            for (const LiteSlide &slide : deck->slides)
                images.append(slide.imageData);
        }
        return images;
    };
    const std::optional<QByteArray> none;
    // Each slide charges its own image, shared or inline, so the full budget is three PNG copies
    // plus one JPEG, even though the PNG file is read once.
    const qint64 all = 3 * png.size() + jpeg.size();

    const QList<std::optional<QByteArray>> everything = loaded(allMedia);
    EXPECT_EQ(everything, (QList<std::optional<QByteArray>>{png, jpeg, png, png}));
    ASSERT_TRUE(everything[0] && everything[2]);
    // The two slides naming the PNG file point at the same byte buffer, showing it was read once
    // and shared.
    EXPECT_EQ(everything[0]->constData(), everything[2]->constData());
    // The count applies by slide position: slides within it charge the budget, and slides past it
    // keep their inline bytes uncharged. With all - 1, slides 0 to 2 use all but one PNG's size,
    // so the inline PNG falls one byte short. With 3 and two PNGs, the JPEG does not fit after the
    // first PNG, slide 2 fits, and slide 3 is past the count.
    EXPECT_EQ(loaded({4, all}), (QList<std::optional<QByteArray>>{png, jpeg, png, png}));
    // Too little budget left for the last slide drops even its inline bytes.
    EXPECT_EQ(loaded({4, all - 1}), (QList<std::optional<QByteArray>>{png, jpeg, png, none}));
    // A slide over the budget is skipped; a later, smaller one still fits.
    EXPECT_EQ(loaded({3, png.size() * 2}), (QList<std::optional<QByteArray>>{png, none, png, png}));
    // Slides past the count read no file; inline bytes are in deck.json anyway.
    EXPECT_EQ(loaded({1, all}), (QList<std::optional<QByteArray>>{png, none, none, png}));
}
