/*
 * Covers reading and writing deck JSON. On the reading side it checks defaults for missing keys,
 * legacy key forms, and error messages that name the failing key path. It also checks the several
 * stored forms of a slide body. On the writing side it checks round trips, key order and
 * byte-exact output against a fixture. The helpers wrap readDeck and writeDeck so a failure
 * reports its message and the test carries on with a default deck. deckWithSlide and
 * deckWithAction splice raw JSON keys into a minimal deck built with the fixed identifiers below.
 */
#include "model/deck_json.h"
#include "model/slide_functions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

using namespace kestova;

namespace {

// These identifiers match the ones typed into the JSON literals, so expected values can refer to
// them; profileId also stands in as a link and action id.
const QUuid deckId = QUuid::fromString(u"828AA810-8BA9-45EF-B696-2E13D81C74B5");
const QUuid slideId = QUuid::fromString(u"32091CC1-E7B7-4E62-9A39-552E9C3B1F4C");
const QUuid profileId = QUuid::fromString(u"156E0991-8F8B-445F-BC7C-258F779FB906");

// A file that fails to open records a test failure and returns empty data, which then fails to
// read.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(KESTOVA_SOURCE_DIR "/tests/model/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// On a read error it records the message with the input and returns a default Deck, so later
// comparisons fail instead of crashing.
Deck readOk(const QByteArray &json)
{
    const auto result = readDeck(json);
    if (!result) {
        ADD_FAILURE() << result.error().message().toStdString() << "\nin " << json.toStdString();
        return {};
    }
    return *result;
}

QString readError(const QByteArray &json)
{
    const auto result = readDeck(json);
    // On success it returns a marker text, so an expected error message cannot match by accident.
    return result ? QStringLiteral("(read without error)") : result.error().message();
}

// A deck holding one slide made of the given keys besides its "id".
QByteArray deckWithSlide(const QByteArray &slideKeys)
{
    // With no keys the slide holds only its id; otherwise the keys follow after a comma inside the
    // same slide object.
    return R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [{"id": "32091CC1-E7B7-4E62-9A39-552E9C3B1F4C")" +
           (slideKeys.isEmpty() ? QByteArray() : ", " + slideKeys) + "}]}";
}

Slide readSlide(const QByteArray &slideKeys)
{
    const Deck deck = readOk(deckWithSlide(slideKeys));
    // Falls back to an empty Slide when the read failed, rather than calling first() on an empty
    // list.
    return deck.slides.isEmpty() ? Slide{} : deck.slides.first();
}

QByteArray deckWithAction(const QByteArray &actionKeys)
{
    // Wraps the keys in the single action of the single slide.
    return deckWithSlide(R"("actions": [{)" + actionKeys + "}]");
}

Deck roundTrip(const Deck &deck)
{
    // A write failure records its message; a read failure is reported by readOk. Either way a
    // default Deck comes back.
    const auto written = writeDeck(deck);
    if (!written) {
        ADD_FAILURE() << written.error().message().toStdString();
        return {};
    }
    return readOk(*written);
}

AttributedText run(const QString &text, const SlideBodyAttributes &attributes)
{
    AttributedText result;
    result.append(text, attributes);
    return result;
}

// Every formatting attribute a body can hold, on more than one paragraph.
AttributedText richBody()
{
    // The runs mix line ends of three forms ("\r\n", "\n" and U+2029), a character outside the
    // Basic Multilingual Plane, every pairing of bold, italic and monospaced, command blocks, raw
    // inline presentation flags, and a final run ending in an empty paragraph.
    AttributedText body;
    body.append(QStringLiteral("Plain, "));
    body.append(QStringLiteral("bold"), {.font = SlideBodyFont{.bold = true}});
    body.append(QStringLiteral(", italic"), {.font = SlideBodyFont{.italic = true}});
    body.append(QStringLiteral(" both"), {.font = SlideBodyFont{.bold = true, .italic = true}});
    // An explicit font with no traits set, which is a different value from a run with no font at
    // all.
    body.append(QStringLiteral(" regular"), {.font = SlideBodyFont{}});
    body.append(QStringLiteral(" under"), {.underline = true});
    body.append(QStringLiteral(" struck"), {.strikethrough = true});
    body.append(QStringLiteral(" red\r\n"), {.foregroundColor = qRgb(0xC8, 0x32, 0x1E)});
    body.append(QStringLiteral("Centred \U0001F600 line\n"),
                {.alignment = SlideBodyAlignment::center});
    body.append(QStringLiteral("Trailing"), {.alignment = SlideBodyAlignment::trailing});
    body.append(QStringLiteral(" and more") + QChar(0x2029),
                {.underline = true, .alignment = SlideBodyAlignment::trailing});
    body.append(QStringLiteral("Leading on purpose\n"), {.alignment = SlideBodyAlignment::leading});
    const SlideBodyBlockKind command = SlideBodyBlockKind::command;
    body.append(QStringLiteral("kestova present"),
                {.font = SlideBodyFont{.monospaced = true}, .block = command});
    body.append(QStringLiteral(" --bold"),
                {.font = SlideBodyFont{.bold = true, .monospaced = true}, .block = command});
    body.append(QStringLiteral(" --italic"),
                {.font = SlideBodyFont{.italic = true, .monospaced = true}, .block = command});
    body.append(QStringLiteral(" --both\n"),
                {.font = SlideBodyFont{.bold = true, .italic = true, .monospaced = true},
                 .block = command});
    body.append(QStringLiteral("Old emphasis"),
                {.inlinePresentationIntent = InlinePresentationIntent::emphasized |
                                             InlinePresentationIntent::strikethrough});
    body.append(QStringLiteral(" everything at once\n\n"),
                {.font = SlideBodyFont{.bold = true},
                 .underline = true,
                 .strikethrough = true,
                 .foregroundColor = qRgb(0x04, 0x78, 0x57)});
    return body;
}

// A deck in which every field differs from its default.
Deck fullDeck()
{
    Deck deck;
    deck.id = deckId;
    deck.title = QStringLiteral("Full \"deck\"\n");
    deck.theme = Theme::dark;
    deck.accentHex = QStringLiteral("#b91c1c");
    // One palette slot holds a colour, one is empty, and one is an empty string; all three must be
    // kept apart.
    deck.palette = DeckPalette({QStringLiteral("#111111"), std::nullopt, QStringLiteral("")});
    deck.browserProfiles = {{profileId, QStringLiteral("Presenter")}};
    deck.targetMinutes = 25;

    Slide slide;
    slide.id = slideId;
    slide.layout = SlideLayout::web;
    slide.position = SlidePosition::topBottom;
    slide.url = QUrl(QStringLiteral("https://example.com/a%20b?q=1#top"));
    slide.browserProfileId = profileId;
    // The explicit length 10 keeps the bytes after the embedded NUL, which would otherwise end the
    // literal; the data is binary and not text.
    slide.imageData = QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10);
    slide.imageName = QStringLiteral("photo.png");
    slide.imageFill = true;
    slide.eyebrow = QStringLiteral("Eyebrow");
    slide.title = QStringLiteral("Title");
    slide.subtitle = QStringLiteral("Subtitle");
    slide.body = richBody();
    slide.links = {{QUuid::createUuid(), QStringLiteral("Go"), QStringLiteral("There"),
                    QStringLiteral(""), true, QStringLiteral("home")},
                   {QUuid::createUuid(), QStringLiteral("Plain"), {}, std::nullopt, true, {}}};
    slide.reveal = RevealMode::reveal;
    slide.revealGranularity = RevealGranularity::listItem;
    // A plan with an empty group and a repeated index is kept exactly as stored.
    slide.revealPlan = QList<QList<qint64>>{{2, 0}, {}, {7, 7}};
    // An accent that is not a colour is still stored as text and must come back as it was.
    slide.accentHex = QStringLiteral("not a colour");
    slide.showLinkSubtitles = true;
    slide.notes = QStringLiteral("  notes with spaces  ");
    slide.isSection = false;
    slide.sectionId = QUuid::createUuid();
    slide.sectionTitle = QStringLiteral("Section");
    slide.nextSlideAction = QStringLiteral("overview");
    slide.isSkipped = true;
    slide.webZoom = 2.25;

    SlideAction request = newSlideAction({});
    request.request = {QStringLiteral("post"),
                       QStringLiteral("http://localhost:3000/reset"),
                       {{QUuid::createUuid(), QStringLiteral("X-Token"), QStringLiteral("secret")}},
                       QStringLiteral("{\"a\": 1}"),
                       true};
    request.reloadsLiveView = true;
    request.autoRun = true;
    // Tiny fractions and the largest qint64 check that numbers keep full precision through JSON.
    request.autoRunDelaySeconds = 0.1;
    request.repeats = true;
    request.repeatIntervalSeconds = 1e-3;
    request.repeatMaxRuns = std::numeric_limits<qint64>::max();
    SlideAction script = newSlideAction({request});
    // The copy is turned into a page script, so the deck holds one action of each kind.
    script.kindCase = SlideActionKindCase::pageScript;
    script.script = QStringLiteral("document.title = 'x';");
    slide.actions = {request, script};

    Slide other = newSlide(SlideLayout::image);
    other.imageFile = QStringLiteral("0000.png");
    // A body with no attributes at all, which is written as a bare string.
    other.body = AttributedText(QStringLiteral("Only plain text"));
    deck.slides = {slide, other};
    return deck;
}

QJsonObject writtenJson(const Deck &deck)
{
    const auto written = writeDeck(deck);
    EXPECT_TRUE(written) << written.error().message().toStdString();
    // Parses the written bytes back into an object so tests can inspect single keys; a failed
    // write gives an empty object.
    return written ? QJsonDocument::fromJson(*written).object() : QJsonObject();
}

// Checks the written text line by line: every key stands on a line of its
// own, indented four spaces per level, after the keys of its object that sort
// before it.
void expectKeysSortedAtEveryLevel(const QByteArray &json)
{
    // keyLine captures the indent and the key, allowing escaped quotes in the key; closingLine
    // matches a line holding only a closing brace or bracket and an optional comma.
    static const QRegularExpression keyLine(QStringLiteral(R"re(^( *)"((?:[^"\\]|\\.)*)": )re"));
    static const QRegularExpression closingLine(QStringLiteral(R"re(^( *)[}\]],?$)re"));
    std::map<qsizetype, QString> lastKeyAtIndent;
    for (const QString &line : QString::fromUtf8(json).split(u'\n')) {
        if (const auto key = keyLine.match(line); key.hasMatch()) {
            const qsizetype indent = key.capturedLength(1);
            const QString name = key.captured(2);
            if (lastKeyAtIndent.contains(indent)) {
                // A key is only compared with the previous key at the same indent within the same
                // object.
                EXPECT_LT(lastKeyAtIndent[indent], name) << line.toStdString();
            }
            lastKeyAtIndent[indent] = name;
        } else if (const auto closing = closingLine.match(line); closing.hasMatch()) {
            // A closer at indent n ends the object whose keys sit deeper than n. Dropping every
            // entry above n lets the next sibling object start its ordering fresh, while the
            // parent's keys at n are kept.
            lastKeyAtIndent.erase(lastKeyAtIndent.upper_bound(closing.capturedLength(1)),
                                  lastKeyAtIndent.end());
        }
    }
}

} // namespace

TEST(DeckJsonRead, MinimalDeckAndSlideGetEveryDefault)
{
    const Deck deck = readOk(deckWithSlide({}));
    // A deck with no schema version reads as version 1.
    EXPECT_EQ(deck.schemaVersion, 1);
    EXPECT_EQ(deck.id, deckId);
    EXPECT_FALSE(deck.title);
    EXPECT_EQ(deck.theme, Theme::clinical);
    EXPECT_FALSE(deck.accentHex);
    EXPECT_EQ(deck.palette.swatches(), DeckPalette::defaultSwatches());
    EXPECT_TRUE(deck.browserProfiles.isEmpty());
    EXPECT_FALSE(deck.targetMinutes);
    ASSERT_EQ(deck.slides.size(), 1);
    Slide expected;
    expected.id = slideId;
    EXPECT_EQ(deck.slides.first(), expected);

    const Deck empty =
        readOk(R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [], "title": null})");
    EXPECT_TRUE(empty.slides.isEmpty());
    EXPECT_FALSE(empty.title);
}

TEST(DeckJsonRead, SlideKeysFollowTheirReadingRules)
{
    struct Case
    {
        const char *name;
        QByteArray keys;
        // Applies the expected differences to a default slide that carries the fixed slide id.
        std::function<void(Slide &)> expect;
    };
    const QByteArray png = "iVBORw0KGgo=";
    // Combined legacy layouts such as "webLeft" set both layout and position, and the position key
    // is then not read, even when its type is wrong. A layout in other capitals keeps the default
    // layout but still reads its position. webZoom is clamped to 0.5..3.0. A section title alone
    // marks a section unless isSection says otherwise. imageData takes precedence over imageFile.
    // Only http and https addresses are kept, in any capitals. Null counts as missing, the last
    // repeated key wins, and key names are case-sensitive. A fillHex key marks a link card as
    // filled.
    const std::vector<Case> cases{
        {"legacy layout wins over position", R"("layout": "webLeft", "position": "right")",
         [](Slide &s) {
             s.layout = SlideLayout::web;
             s.position = SlidePosition::left;
         }},
        {"legacy layout leaves position unread", R"("layout": "split", "position": 5)",
         [](Slide &s) {
             s.layout = SlideLayout::web;
             s.position = SlidePosition::topBottom;
         }},
        {"legacy title", R"("layout": "title", "position": "left")", [](Slide &) {}},
        {"legacy full web", R"("layout": "webFull")",
         [](Slide &s) { s.layout = SlideLayout::web; }},
        {"legacy right web", R"("layout": "webRight")",
         [](Slide &s) {
             s.layout = SlideLayout::web;
             s.position = SlidePosition::right;
         }},
        {"layout in other capitals", R"("layout": "Web", "position": "right")",
         [](Slide &s) { s.position = SlidePosition::right; }},
        {"unknown position", R"("layout": "image", "position": "middle")",
         [](Slide &s) { s.layout = SlideLayout::image; }},
        {"reveal auto", R"("reveal": "auto")", [](Slide &s) { s.reveal = RevealMode::reveal; }},
        {"reveal by paragraph", R"("reveal": "manualByParagraph")",
         [](Slide &s) { s.reveal = RevealMode::reveal; }},
        {"reveal unknown", R"("reveal": "step")", [](Slide &) {}},
        {"granularity", R"("revealGranularity": "line")",
         [](Slide &s) { s.revealGranularity = RevealGranularity::line; }},
        {"granularity unknown", R"("revealGranularity": "word")", [](Slide &) {}},
        {"zoom below range", R"("webZoom": 0.1)", [](Slide &s) { s.webZoom = 0.5; }},
        {"zoom above range", R"("webZoom": 7)", [](Slide &s) { s.webZoom = 3.0; }},
        {"zoom in range", R"("webZoom": 2.25)", [](Slide &s) { s.webZoom = 2.25; }},
        {"section title makes a section", R"("sectionTitle": " ")",
         [](Slide &s) {
             s.sectionTitle = QStringLiteral(" ");
             s.isSection = true;
         }},
        {"explicit isSection wins", R"("sectionTitle": "Part", "isSection": false)",
         [](Slide &s) { s.sectionTitle = QStringLiteral("Part"); }},
        {"empty section title", R"("sectionTitle": "")",
         [](Slide &s) { s.sectionTitle = QString(""); }},
        {"image data wins over file", R"("imageData": ")" + png + R"(", "imageFile": 12)",
         [&](Slide &s) { s.imageData = QByteArray::fromBase64(png); }},
        {"null image data reads the file", R"("imageData": null, "imageFile": "a.png")",
         [](Slide &s) { s.imageFile = QStringLiteral("a.png"); }},
        {"other scheme dropped", R"("url": "ftp://example.com/file")", [](Slide &) {}},
        {"no scheme dropped", R"("url": "example.com/page")", [](Slide &) {}},
        {"capital scheme kept", R"("url": "HTTPS://example.com/Page")",
         [](Slide &s) { s.url = parseStoredAddress(QStringLiteral("HTTPS://example.com/Page")); }},
        {"reveal plan kept as stored", R"("revealPlan": [[2, 0], [], [7]])",
         [](Slide &s) {
             s.revealPlan = QList<QList<qint64>>{{2, 0}, {}, {7}};
         }},
        {"null counts as missing", R"("title": null, "webZoom": null, "body": null, "links": null)",
         [](Slide &) {}},
        {"last of a repeated key counts", R"("title": 5, "title": "Second")",
         [](Slide &s) { s.title = QStringLiteral("Second"); }},
        {"unknown keys ignored", R"("future": {"deep": [1, 2]}, "Title": 5)", [](Slide &) {}},
        {"nil identifier", R"("sectionId": "00000000-0000-0000-0000-000000000000")",
         [](Slide &s) { s.sectionId = QUuid(); }},
        {"lower-case identifiers", R"("sectionId": "156e0991-8f8b-445f-bc7c-258f779fb906")",
         [](Slide &s) { s.sectionId = profileId; }},
        {"card fill makes it filled",
         R"("links": [{"id": "156E0991-8F8B-445F-BC7C-258F779FB906", "fillHex": ""}])",
         [](Slide &s) {
             s.links = {{profileId, {}, {}, QString(""), true, {}}};
         }},
        {"card without fill",
         R"("links": [{"id": "156E0991-8F8B-445F-BC7C-258F779FB906", "label": "Go"}])",
         [](Slide &s) {
             s.links = {{profileId, QStringLiteral("Go"), {}, std::nullopt, false, {}}};
         }},
    };
    for (const Case &c : cases) {
        Slide expected;
        expected.id = slideId;
        c.expect(expected);
        // The whole slide is compared, so any field set by mistake also fails the case.
        EXPECT_EQ(readSlide(c.keys), expected) << c.name;
    }
}

// An address comes back exactly as it was written, capitals and all, through a
// read, a write and a second read.
TEST(DeckJsonRead, AddressesKeepTheirStoredText)
{
    for (const QString &text :
         {QStringLiteral("HTTPS://example.com/Page"), QStringLiteral("https://Example.COM/Page"),
          QStringLiteral("HTTP://LOCALHOST:3000/Api"), QStringLiteral("file:Pages/Index.html")}) {
        // Each address is read from a slide, checked as text, then written and read again.
        const Slide read = readSlide(R"("url": ")" + text.toUtf8() + '"');
        ASSERT_TRUE(read.url) << text.toStdString();
        EXPECT_EQ(read.url->text(), text);
        Deck deck;
        deck.id = deckId;
        deck.slides = {read};
        // The written JSON must hold exactly the text that was read, without any normalising of
        // the scheme or host.
        EXPECT_EQ(writtenJson(deck)[u"slides"][0][u"url"].toString(), text);
        const Deck again = roundTrip(deck);
        ASSERT_EQ(again.slides.size(), 1);
        EXPECT_EQ(again.slides.first().url->text(), text);
        EXPECT_EQ(again.slides.first(), read);
    }
}

TEST(DeckJsonRead, DeckKeysFollowTheirReadingRules)
{
    // Builds a deck with no slides plus the given deck keys.
    const auto read = [](const QByteArray &keys) {
        return readOk(R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [], )" + keys +
                      "}");
    };
    // A target of zero or less reads as no target.
    EXPECT_FALSE(read(R"("targetMinutes": 0)").targetMinutes);
    EXPECT_FALSE(read(R"("targetMinutes": -5)").targetMinutes);
    EXPECT_EQ(read(R"("targetMinutes": 1)").targetMinutes, 1);
    // Theme names are case-sensitive; "Dark" is not recognised and falls back to the clinical
    // theme.
    EXPECT_EQ(read(R"("theme": "Dark")").theme, Theme::clinical);
    EXPECT_EQ(read(R"("theme": "monochrome")").theme, Theme::monochrome);
    // 3.0 is accepted as the whole number 3.
    EXPECT_EQ(read(R"("schemaVersion": 3.0)").schemaVersion, 3);

    const QList<Swatch> ten{"#000001", "#000002", "#000003", "#000004", "#000005",
                            "#000006", "#000007", "#000008", "#000009", "#00000A"};
    // A palette of ten swatches keeps only its first eight.
    EXPECT_EQ(read(R"("palette": {"swatches": ["#000001", "#000002", "#000003", "#000004",
                   "#000005", "#000006", "#000007", "#000008", "#000009", "#00000A"]})")
                  .palette.swatches(),
              ten.first(8));
    // A shorter list is padded with empty slots to eight, and null and "" stay distinct.
    EXPECT_EQ(read(R"("palette": {"swatches": ["#000001", null, ""]})").palette.swatches(),
              (QList<Swatch>{"#000001", std::nullopt, "", std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt}));
    EXPECT_EQ(read(R"("palette": {})").palette, DeckPalette());
}

TEST(DeckJsonRead, SlidesKeepOnlyProfilesOfTheirDeck)
{
    // The slide names its profile in lower case.
    const QByteArray slide =
        R"({"id": "32091CC1-E7B7-4E62-9A39-552E9C3B1F4C", "browserProfileId": "156e0991-8f8b-445f-bc7c-258f779fb906"})";
    const Deck without =
        readOk(R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [)" + slide + "]}");
    // A deck with no profiles drops the slide's profile reference.
    EXPECT_FALSE(without.slides.first().browserProfileId);

    const Deck otherProfile = readOk(
        R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "browserProfiles": [{"id": "2A629540-5E93-433D-A0F6-DBC8848C484C"}], "slides": [)" +
        slide + "]}");
    EXPECT_FALSE(otherProfile.slides.first().browserProfileId);

    const Deck with = readOk(
        R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "browserProfiles": [{"id": "156E0991-8F8B-445F-BC7C-258F779FB906", "name": "Presenter"}], "slides": [)" +
        slide + "]}");
    // The reference is kept only when the deck lists a profile with that id, matched without
    // regard to case.
    EXPECT_EQ(with.slides.first().browserProfileId, profileId);
    EXPECT_EQ(with.browserProfiles, (QList<BrowserProfile>{{profileId, "Presenter"}}));
}

TEST(DeckJsonRead, ActionsReadTheCurrentAndTheOlderKind)
{
    struct Case
    {
        const char *name;
        QByteArray keys;
        SlideActionKindCase kindCase;
        APIRequestSpec request;
        QString script;
    };
    // A default request, expected whenever the action is not an API request or has no request
    // data.
    const APIRequestSpec fresh;
    const APIRequestSpec posted{QStringLiteral("post"), QStringLiteral("http://x/"), {}, {}, true};
    // The older form stores the kind as an object with one key that wraps its value in "_0". When
    // "kindCase" is present, the older "kind" is ignored even if it is malformed. The older page
    // script also ignores a top-level "script".
    const std::vector<Case> cases{
        {"no kind at all", R"("name": "A")", SlideActionKindCase::apiRequest, fresh, {}},
        {"older page script", R"("kind": {"pageScript": {"_0": "run();"}}, "script": "ignored")",
         SlideActionKindCase::pageScript, fresh, "run();"},
        {"older request",
         R"("kind": {"apiRequest": {"_0": {"method": "post", "urlString": "http://x/", "useProfileCookies": true}}, "other": 1})",
         SlideActionKindCase::apiRequest,
         posted,
         {}},
        {"current kind ignores the older one",
         R"("kindCase": "pageScript", "kind": {"apiRequest": 5}, "script": "go();")",
         SlideActionKindCase::pageScript, fresh, "go();"},
        {"current request",
         R"("kindCase": "apiRequest", "request": {"method": "post", "urlString": "http://x/", "useProfileCookies": true})",
         SlideActionKindCase::apiRequest,
         posted,
         {}},
    };
    for (const Case &c : cases) {
        const Deck deck = readOk(deckWithAction(c.keys));
        ASSERT_EQ(deck.slides.size(), 1) << c.name;
        ASSERT_EQ(deck.slides.first().actions.size(), 1) << c.name;
        const SlideAction &action = deck.slides.first().actions.first();
        EXPECT_FALSE(action.id.isNull()) << c.name;
        EXPECT_EQ(action.kindCase, c.kindCase) << c.name;
        EXPECT_EQ(action.request, c.request) << c.name;
        EXPECT_EQ(action.script, c.script) << c.name;
        // A missing repeat interval defaults to 5 seconds.
        EXPECT_EQ(action.repeatIntervalSeconds, 5.0) << c.name;
    }

    // Actions and headers without an identity get a new one on every read.
    const QByteArray withHeader = deckWithAction(
        R"("kindCase": "apiRequest", "request": {"headers": [{"name": "A", "value": "1"}]})");
    const SlideAction first = readOk(withHeader).slides.first().actions.first();
    const SlideAction second = readOk(withHeader).slides.first().actions.first();
    // Two reads of the same bytes give different ids.
    EXPECT_NE(first.id, second.id);
    ASSERT_EQ(first.request.headers.size(), 1);
    EXPECT_NE(first.request.headers.first().id, second.request.headers.first().id);
    EXPECT_EQ(first.request.headers.first().name, QStringLiteral("A"));
}

TEST(DeckJsonRead, OlderKindIsWrittenAsTheCurrentOne)
{
    const Deck deck = readOk(deckWithAction(R"("kind": {"pageScript": {"_0": "S"}})"));
    const QJsonObject action = writtenJson(deck)["slides"][0]["actions"][0].toObject();
    EXPECT_EQ(action["kindCase"], QStringLiteral("pageScript"));
    EXPECT_EQ(action["script"], QStringLiteral("S"));
    // The default request is written in full, with method "GET" and five keys.
    EXPECT_EQ(action["request"]["method"], QStringLiteral("GET"));
    EXPECT_EQ(action["request"].toObject().size(), 5);
    // The older "kind" key is never written back.
    EXPECT_FALSE(action.contains(QStringLiteral("kind")));
}

TEST(DeckJsonRead, BrokenFilesNameTheOffendingKey)
{
    // Each message starts with the dotted path to the key, with array indexes. An id must be
    // exactly five groups of hex digits joined by hyphens, with no braces, other separators or
    // spaces. Whole-number fields reject fractions and values too large such as 1e30. A legacy
    // layout still checks the type of the position key it falls back to.
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"[]", "expected an object"},
        {R"({"slides": []})", "id: missing required value"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5"})", "slides: missing required value"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": null})",
         "slides: missing required value"},
        {R"({"id": "{828AA810-8BA9-45EF-B696-2E13D81C74B5}", "slides": []})",
         "id: expected a UUID"},
        {R"({"id": "828AA8108BA945EFB6962E13D81C74B5", "slides": []})", "id: expected a UUID"},
        {R"({"id": "828AA810+8BA9-45EF-B696-2E13D81C74B5", "slides": []})", "id: expected a UUID"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5 ", "slides": []})", "id: expected a UUID"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74", "slides": []})", "id: expected a UUID"},
        {R"({"id": "00000000-0000-0000-0000-00000000000g", "slides": []})", "id: expected a UUID"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74BG", "slides": []})", "id: expected a UUID"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [], "title": 4})",
         "title: expected a string"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [], "theme": true})",
         "theme: expected a string"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [], "palette": {"swatches": ["#000000", 3]}})",
         "palette.swatches[1]: expected a string"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [], "browserProfiles": [{"name": "A"}]})",
         "browserProfiles[0].id: missing required value"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [], "schemaVersion": 2.5})",
         "schemaVersion: expected a whole number"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [], "targetMinutes": 1e30})",
         "targetMinutes: expected a whole number"},
        {R"({"id": "828AA810-8BA9-45EF-B696-2E13D81C74B5", "slides": [{"id": "32091CC1-E7B7-4E62-9A39-552E9C3B1F4C"}, 7]})",
         "slides[1]: expected an object"},
        {deckWithSlide(R"("reveal": 1)"), "slides[0].reveal: expected a string"},
        {deckWithSlide(R"("layout": "regular", "position": 1)"),
         "slides[0].position: expected a string"},
        {deckWithSlide(R"("isSkipped": "true")"), "slides[0].isSkipped: expected true or false"},
        {deckWithSlide(R"("webZoom": "2")"), "slides[0].webZoom: expected a number"},
        {deckWithSlide(R"("url": "")"), "slides[0].url: not a valid address"},
        {deckWithSlide(R"("url": "http://[")"), "slides[0].url: not a valid address"},
        {deckWithSlide(R"("imageData": "QQ")"), "slides[0].imageData: expected Base64 data"},
        {deckWithSlide(R"("imageData": "QQ=A")"), "slides[0].imageData: expected Base64 data"},
        {deckWithSlide(R"("imageData": "QU JD")"), "slides[0].imageData: expected Base64 data"},
        {deckWithSlide(R"("revealPlan": [[0], [1.5]])"),
         "slides[0].revealPlan[1][0]: expected a whole number"},
        {deckWithSlide(R"("revealPlan": [0])"), "slides[0].revealPlan[0]: expected an array"},
        {deckWithSlide(R"("links": [{"label": "Go"}])"),
         "slides[0].links[0].id: missing required value"},
        {deckWithSlide(R"("links": [{"id": null}])"),
         "slides[0].links[0].id: missing required value"},
        {deckWithAction(R"("kindCase": "shell")"),
         QStringLiteral("slides[0].actions[0].kindCase: unknown value \u201Cshell\u201D")},
        // The deck's own text cannot turn the message around it.
        {deckWithAction(R"("kindCase": "\u202Ellehs")"),
         QStringLiteral("slides[0].actions[0].kindCase: unknown value \u201Cllehs\u201D")},
        {deckWithAction(R"("kind": {"apiRequest": {"_0": {}}, "pageScript": {"_0": ""}})"),
         "slides[0].actions[0].kind: Invalid number of keys found, expected one."},
        {deckWithAction(R"("kind": {"shell": {"_0": ""}})"),
         "slides[0].actions[0].kind: Invalid number of keys found, expected one."},
        {deckWithAction(R"("kind": {"pageScript": {}})"),
         "slides[0].actions[0].kind.pageScript._0: missing required value"},
        {deckWithAction(R"("kind": {"pageScript": null})"),
         "slides[0].actions[0].kind.pageScript: expected an object"},
        {deckWithAction(R"("repeatMaxRuns": 2.5)"),
         "slides[0].actions[0].repeatMaxRuns: expected a whole number"},
        {deckWithAction(R"("kindCase": "apiRequest", "request": {"headers": [{"id": "x"}]})"),
         "slides[0].actions[0].request.headers[0].id: expected a UUID"},
    };
    for (const auto &[json, message] : cases)
        EXPECT_EQ(readError(json), message) << json.toStdString();

    // A damaged file says so, and where an editor finds the fault: the
    // column counts characters, not bytes.
    const std::pair<QByteArray, const char *> damaged[] = {
        {"{\n  \"id\": \"A\",\n  \"slides\": [] \"x\"\n}",
         "The deck file is damaged: expected a comma or } at line 3, column 16."},
        {"{\"title\": \"Caf\xC3\xA9\" 1}",
         "The deck file is damaged: expected a comma or } at line 1, column 18."},
    };
    for (const auto &[json, message] : damaged)
        EXPECT_EQ(readError(json).toStdString(), message) << json.toStdString();
    // For truncated or empty input, the column is one past the last character: 8 for the seven
    // characters of `{"id": `, and 1 for empty data.
    for (const QByteArray &json : {QByteArray(R"({"id": )"), QByteArray()}) {
        const QString error = readError(json);
        EXPECT_TRUE(error.startsWith(QStringLiteral("The deck file is damaged: ")) &&
                    error.endsWith(QStringLiteral(" at line 1, column %1.").arg(json.size() + 1)))
            << error.toStdString();
    }
}

TEST(DeckJsonBody, StoredFormsReadIntoTheSameText)
{
    SlideBodyAttributes bold{.font = SlideBodyFont{.bold = true}};
    AttributedText expected;
    expected.append(QStringLiteral("Plain "));
    expected.append(QStringLiteral("bold"), bold);
    expected.append(QStringLiteral(" again"));
    // The key of the font attribute with the value "bold".
    const QByteArray boldKey = R"("com.brenlow.kestova.SlideBodyFontAttribute": "bold")";
    // The body can be stored in three ways. One is an array alternating texts and attribute
    // objects. Another is a "runs" array whose integer entries index into "attributeTable", where
    // index 0 in the mixed form is the bold entry. Runs whose remaining attributes are equal merge
    // on reading. Unknown keys and the link attribute are dropped, so the split form reads as the
    // same three runs.
    const std::vector<std::pair<const char *, QByteArray>> forms{
        {"alternating", R"(["Plain ", {}, "bold", {)" + boldKey + R"(}, " again", {}])"},
        {"table", R"({"runs": ["Plain ", 0, "bold", 1, " again", 0], "attributeTable": [{}, {)" +
                      boldKey + "}]}"},
        {"table and objects",
         R"({"runs": ["Plain ", {}, "bold", 0, " again", {}], "attributeTable": [{)" + boldKey +
             "}]}"},
        {"split runs merge", R"(["Pl", {}, "ain ", {"unknown": 1}, "bo", {)" + boldKey +
                                 R"(}, "ld", {"NSLink": "https://example.com", )" + boldKey +
                                 R"(}, " again", {"NSLink": "https://example.com"}])"},
    };
    for (const auto &[name, body] : forms)
        EXPECT_EQ(readSlide(R"("body": )" + body).body, expected) << name;
}

TEST(DeckJsonBody, ReadsTheAttributesOfOldBodies)
{
    // Inline presentation intent 35 is kept as a raw number. A colour without "#" is accepted, and
    // an explicit false underline equals no underline.
    const Slide slide = readSlide(
        R"("body": ["a", {"NSInlinePresentationIntent": 35}, "b", {"com.brenlow.kestova.SlideBodyForegroundColorAttribute": "3b5a7a", "com.brenlow.kestova.SlideBodyUnderlineAttribute": false}])");
    AttributedText expected;
    expected.append(QStringLiteral("a"), {.inlinePresentationIntent = 35});
    expected.append(QStringLiteral("b"), {.foregroundColor = qRgb(0x3B, 0x5A, 0x7A)});
    EXPECT_EQ(slide.body, expected);
}

TEST(DeckJsonBody, BrokenBodiesFailTheRead)
{
    // Every text needs attributes after it. An empty text may appear only as the sole run, and
    // only with empty attributes. Table indexes must exist, negative ones included, and the table
    // form needs "runs". Attribute values must have the right type and a known value.
    const std::vector<std::pair<QByteArray, QString>> cases{
        {"5", "slides[0].body: expected a text or runs of text"},
        {R"(["a"])", "slides[0].body: expected attributes after every text"},
        {R"([1, {}])", "slides[0].body[0]: expected a string"},
        {R"(["a", 0])", "slides[0].body[1]: expected an object"},
        {R"(["a", {}, "", {}])", "slides[0].body[2]: empty text among several runs"},
        {R"(["", {"com.brenlow.kestova.SlideBodyUnderlineAttribute": true}])",
         "slides[0].body[0]: attributes on an empty text"},
        {R"({"runs": ["a", 1], "attributeTable": [{}]})",
         "slides[0].body.runs[1]: no attribute table entry 1"},
        {R"({"runs": ["a", -1]})", "slides[0].body.runs[1]: no attribute table entry -1"},
        {R"({"attributeTable": []})", "slides[0].body.runs: missing required value"},
        {R"({"runs": [], "attributeTable": [3]})",
         "slides[0].body.attributeTable[0]: expected an object"},
        {R"(["a", {"com.brenlow.kestova.SlideBodyFontAttribute": "heavy"}])",
         QStringLiteral("slides[0].body[1].com.brenlow.kestova.SlideBodyFontAttribute: unknown "
                        "font \u201Cheavy\u201D")},
        {R"(["a", {"com.brenlow.kestova.SlideBodyForegroundColorAttribute": "red"}])",
         QStringLiteral("slides[0].body[1].com.brenlow.kestova.SlideBodyForegroundColorAttribute: "
                        "expected a colour such as \u201C#3B5A7A\u201D")},
        {R"(["a", {"com.brenlow.kestova.SlideBodyAlignmentAttribute": "justified"}])",
         QStringLiteral("slides[0].body[1].com.brenlow.kestova.SlideBodyAlignmentAttribute: "
                        "unknown value \u201Cjustified\u201D")},
        {R"(["a", {"NSInlinePresentationIntent": -1}])",
         "slides[0].body[1].NSInlinePresentationIntent: expected a whole number of at least 0"},
        {R"(["a", {"NSLink": 1}])", "slides[0].body[1].NSLink: expected a string"},
    };
    for (const auto &[body, message] : cases)
        EXPECT_EQ(readError(deckWithSlide(R"("body": )" + body)), message) << body.toStdString();

    // One empty run without attributes is simply an empty body.
    EXPECT_TRUE(readSlide(R"("body": ["", {}])").body.isEmpty());
    EXPECT_TRUE(readSlide(R"("body": [])").body.isEmpty());
}

TEST(DeckJsonBody, EveryAttributeRoundTrips)
{
    Deck deck = fullDeck();
    const Deck read = roundTrip(deck);
    ASSERT_EQ(read.slides.size(), 2);
    EXPECT_EQ(read.slides.first().body, richBody());
    EXPECT_EQ(read.slides.last().body, deck.slides.last().body);

    // Bodies holding text only are stored as a string; others keep their
    // attributes under their own keys.
    const QJsonObject json = writtenJson(deck);
    // The body with no attributes is written as a single string.
    EXPECT_EQ(json["slides"][1]["body"], QStringLiteral("Only plain text"));
    const QJsonArray runs = json["slides"][0]["body"].toArray();
    // The array alternates text and attributes: entry 2k is the text of run k and 2k + 1 its
    // attributes. An unstyled run is written as an empty object.
    EXPECT_EQ(runs[0], QStringLiteral("Plain, "));
    EXPECT_EQ(runs[1].toObject(), QJsonObject());
    EXPECT_EQ(runs[2], QStringLiteral("bold"));
    EXPECT_EQ(runs[3].toObject(),
              QJsonObject({{"com.brenlow.kestova.SlideBodyFontAttribute", "bold"}}));
    // Entry 15 is the attributes of the eighth run, " red\r\n", written with "#" and capital
    // digits.
    EXPECT_EQ(runs[15].toObject(),
              QJsonObject({{"com.brenlow.kestova.SlideBodyForegroundColorAttribute", "#C8321E"}}));

    // Links never survive a read, so they are not written either.
    AttributedText linked;
    linked.append(QStringLiteral("see "));
    linked.append(QStringLiteral("here"), {.link = QStringLiteral("https://example.com")});
    linked.append(QStringLiteral(" now"), {.underline = true, .link = QStringLiteral("x")});
    deck.slides.first().body = linked;
    // The read result must equal the links stripped while every other attribute, such as the
    // underline, is kept.
    EXPECT_EQ(roundTrip(deck).slides.first().body, stripBodyLinks(linked));
    // Entry 1 holds the attributes of "here"; with its link gone nothing is left to write.
    EXPECT_EQ(writtenJson(deck)["slides"][0]["body"][1].toObject(), QJsonObject());
}

TEST(DeckJsonBody, UnpairedSurrogatesRoundTrip)
{
    Deck deck = fullDeck();
    // A lone high surrogate and a lone low surrogate that do not form a pair; both must come back
    // unchanged in the body and the title.
    const QString odd = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
    deck.slides.first().body = run(odd, {.underline = true});
    deck.slides.first().title = odd;
    const Deck read = roundTrip(deck);
    EXPECT_EQ(read.slides.first().body, deck.slides.first().body);
    EXPECT_EQ(read.slides.first().title, odd);
}

TEST(DeckJsonWrite, EveryFieldRoundTrips)
{
    Deck deck = fullDeck();
    // Every field of the deck differs from its default, so equality after the round trip checks
    // each one.
    EXPECT_EQ(roundTrip(deck), deck);
    const auto written = writeDeck(deck);
    ASSERT_TRUE(written);
    expectKeysSortedAtEveryLevel(*written);
    // A second round with a section slide that has no title, an image file in place of image data,
    // and no address.
    deck.schemaVersion = 1;
    deck.slides.first().isSection = true;
    deck.slides.first().sectionTitle.reset();
    deck.slides.first().imageData.reset();
    deck.slides.first().imageFile = QStringLiteral("abc.jpg");
    deck.slides.first().url.reset();
    EXPECT_EQ(roundTrip(deck), deck);
}

TEST(DeckJsonWrite, MatchesTheStoredFormExactly)
{
    Deck deck;
    deck.id = deckId;
    // A profile name with an accent checks how non-ASCII text is written.
    deck.browserProfiles = {{profileId, QStringLiteral("Présentateur")}};
    deck.palette = DeckPalette({QStringLiteral("#3B5A7A")});
    Slide slide;
    slide.id = QUuid::fromString(u"32091cc1-e7b7-4e62-9a39-552e9c3b1f4c");
    slide.layout = SlideLayout::decisions;
    slide.body = run(QStringLiteral("Hi"), {.alignment = SlideBodyAlignment::center});
    slide.links = {{profileId, QStringLiteral("Go"), {}, QStringLiteral("#047857"), true, {}}};
    slide.webZoom = 1.5;
    SlideAction action;
    action.id = profileId;
    action.kindCase = SlideActionKindCase::pageScript;
    action.script = QStringLiteral("alert(\"hi\")");
    slide.actions = {action};
    deck.slides = {slide};

    const auto written = writeDeck(deck);
    ASSERT_TRUE(written) << written.error().message().toStdString();
    // Compared byte for byte, so any change in key order, indentation, escaping or number format
    // fails here.
    EXPECT_EQ(written->toStdString(), fixture("written_deck.json").toStdString());
}

TEST(DeckJsonWrite, ValuesThatCannotBeReadBackFailTheWrite)
{
    struct Case
    {
        std::function<void(Slide &)> change;
        QString message;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {[](Slide &s) { s.webZoom = std::nan(""); }, "slides[1].webZoom: not a finite number"},
        {[&](Slide &s) { s.actions[0].autoRunDelaySeconds = inf; },
         "slides[1].actions[0].autoRunDelaySeconds: not a finite number"},
        {[&](Slide &s) { s.actions[1].repeatIntervalSeconds = -inf; },
         "slides[1].actions[1].repeatIntervalSeconds: not a finite number"},
        {[](Slide &s) { s.url = QUrl(); }, "slides[1].url: not a valid address"},
        {[](Slide &s) { s.body = run("x", {.inlinePresentationIntent = quint64(1) << 63}); },
         "slides[1].body[1].NSInlinePresentationIntent: too large to store"},
    };
    for (const Case &c : cases) {
        Deck deck = fullDeck();
        // After the swap the rich slide is at index 1, so the change can reach both of its actions
        // and the messages name slides[1].
        deck.slides.swapItemsAt(0, 1);
        c.change(deck.slides[1]);
        const auto written = writeDeck(deck);
        ASSERT_FALSE(written) << c.message.toStdString();
        EXPECT_EQ(written.error().message(), c.message);
    }
}

// Legacy values are mapped to the current ones: a combined web layout, the older action kinds, raw
// inline intents on the body, and an image stored as data.
TEST(DeckJsonRead, LegacyDeckReadsWithCurrentValues)
{
    const Deck deck = readOk(fixture("legacy_deck.json"));
    EXPECT_EQ(deck.schemaVersion, 1);
    EXPECT_EQ(deck.title, QStringLiteral("Old deck"));
    ASSERT_EQ(deck.slides.size(), 2);

    const Slide &web = deck.slides[0];
    EXPECT_EQ(web.layout, SlideLayout::web);
    EXPECT_EQ(web.position, SlidePosition::left);
    EXPECT_EQ(web.reveal, RevealMode::reveal);
    EXPECT_EQ(web.url, QUrl(QStringLiteral("https://example.com/dashboard")));
    EXPECT_EQ(web.browserProfileId, profileId);
    ASSERT_EQ(web.actions.size(), 2);
    EXPECT_EQ(web.actions[0].kindCase, SlideActionKindCase::pageScript);
    EXPECT_EQ(web.actions[0].script, QStringLiteral("location.reload()"));
    EXPECT_EQ(web.actions[1].kindCase, SlideActionKindCase::apiRequest);
    EXPECT_EQ(web.actions[1].request.method, QStringLiteral("POST"));
    EXPECT_EQ(web.actions[1].request.headers.size(), 1);
    AttributedText body;
    body.append(QStringLiteral("Sign in "));
    body.append(QStringLiteral("first"), {.inlinePresentationIntent = 2});
    body.append(QStringLiteral(", then "));
    body.append(QStringLiteral("click"), {.inlinePresentationIntent = 1});
    EXPECT_EQ(web.body, body);

    const Slide &image = deck.slides[1];
    EXPECT_EQ(image.layout, SlideLayout::image);
    ASSERT_TRUE(image.imageData);
    EXPECT_TRUE(image.imageData->startsWith("\x89PNG"));
    EXPECT_FALSE(image.imageFile);
    EXPECT_TRUE(image.isSection);

    // The deck read from the legacy form survives a write and a second read unchanged.
    EXPECT_EQ(roundTrip(deck), deck);
}

TEST(DeckJsonRead, SampleDeckReads)
{
    QFile file(QStringLiteral(KESTOVA_SOURCE_DIR "/examples/Welcome.kestova/deck.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Deck deck = readOk(file.readAll());
    EXPECT_EQ(deck.schemaVersion, 3);
    EXPECT_EQ(deck.title, QStringLiteral("Welcome to Kestova"));
    EXPECT_EQ(deck.browserProfiles.size(), 2);
    ASSERT_FALSE(deck.slides.isEmpty());
    const AttributedText &body = deck.slides.first().body;
    EXPECT_FALSE(body.isPlain());
    // The sample body must hold at least one command block run, so the block attribute is read
    // from a real deck.
    EXPECT_TRUE(std::any_of(body.runs().begin(), body.runs().end(), [](const auto &run) {
        return run.attributes.block == SlideBodyBlockKind::command;
    }));
    EXPECT_EQ(roundTrip(deck), deck);
}
