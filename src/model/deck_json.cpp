/*
 * Reads and writes deck files as JSON. Reading parses into a JsonTree, then deckValue walks down
 * through slides, cards, actions and bodies with ObjectReader. Any problem is reported through
 * fail with its key path, and readDeck catches it as a CodingFailure and returns the error.
 * Reading accepts older forms (combined layout names, the older action kind, other reveal
 * spellings, bare-string and table-indexed bodies) and normalises some values. Writing mirrors
 * this with JsonWriter: each object's keys are emitted in code-unit order, and a value that could
 * not be stored or read back fails the write.
 */
#include "deck_json.h"

#include "bidi_text.h"
#include "colors.h"
#include "slide_functions.h"

#include "deck_json_values.h"
#include "json_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestova {

using namespace Qt::StringLiterals;
using namespace deckjson;

namespace {

// Keys of the attribute objects of a stored body. Alignment and block carry
// the names of their attribute keys; old bodies hold the two platform keys.
constexpr auto fontKey = "com.brenlow.kestova.SlideBodyFontAttribute"_L1;
constexpr auto underlineKey = "com.brenlow.kestova.SlideBodyUnderlineAttribute"_L1;
constexpr auto strikethroughKey = "com.brenlow.kestova.SlideBodyStrikethroughAttribute"_L1;
constexpr auto foregroundColorKey = "com.brenlow.kestova.SlideBodyForegroundColorAttribute"_L1;
constexpr auto alignmentKey = "com.brenlow.kestova.SlideBodyAlignmentAttribute"_L1;
constexpr auto blockKey = "com.brenlow.kestova.SlideBodyBlockAttribute"_L1;
// Sorts before the other attribute keys because upper-case letters precede lower-case ones. Holds
// a non-negative integer of bits.
constexpr auto inlinePresentationIntentKey = "NSInlinePresentationIntent"_L1;
constexpr auto linkKey = "NSLink"_L1;

// writeAttributes indexes fontNames by monospaced*4 + italic*2 + bold, so the array's entries must
// stay in that bit order.
struct FontName
{
    SlideBodyFont font;
    QLatin1StringView name;
};

// Every combination of traits has a name, so that any body round-trips. The
// entries stand in the order of the bits monospaced, italic, bold.
constexpr FontName fontNames[] = {
    {{.bold = false, .italic = false}, "regular"_L1},
    {{.bold = true}, "bold"_L1},
    {{.italic = true}, "italic"_L1},
    {{.bold = true, .italic = true}, "boldItalic"_L1},
    {{.monospaced = true}, "monospaced"_L1},
    {{.bold = true, .monospaced = true}, "monospacedBold"_L1},
    {{.italic = true, .monospaced = true}, "monospacedItalic"_L1},
    {{.bold = true, .italic = true, .monospaced = true}, "monospacedBoldItalic"_L1},
};

// An older layout name that fixes both the layout and the position.
struct LegacyLayout
{
    QLatin1StringView name;
    SlideLayout layout;
    SlidePosition position;
};

// Checked before the current names. "title" becomes a full regular slide and "split" a
// top-and-bottom web slide.
constexpr LegacyLayout legacyLayouts[] = {
    {"title"_L1, SlideLayout::regular, SlidePosition::full},
    {"webFull"_L1, SlideLayout::web, SlidePosition::full},
    {"webLeft"_L1, SlideLayout::web, SlidePosition::left},
    {"webRight"_L1, SlideLayout::web, SlidePosition::right},
    {"split"_L1, SlideLayout::web, SlidePosition::topBottom},
};

bool hasLinks(const AttributedText &body)
{
    return std::any_of(body.runs().begin(), body.runs().end(), [](const AttributedText::Run &run) {
        return run.attributes.link.has_value();
    });
}

// Names compare exactly, and an unknown name fails the read instead of falling back to regular.
SlideBodyFont fontValue(const JsonValue &value, const KeyPath &path)
{
    const QString text = stringValue(value, path);
    for (const FontName &entry : fontNames) {
        if (text == entry.name)
            return entry.font;
    }
    fail(path, problemText("unknown font \u201C%1\u201D").arg(isolatedText(text)));
}

// Stored as the QRgb of an opaque colour, so alpha is always full and never comes from the file.
QRgb colorValue(const JsonValue &value, const KeyPath &path)
{
    const auto color = colorFromHex(stringValue(value, path));
    if (!color)
        fail(path, problemText("expected a colour such as \u201C#3B5A7A\u201D"));
    return color->rgb();
}

// Negative numbers fail, so the cast to unsigned never wraps.
quint64 bitsValue(const JsonValue &value, const KeyPath &path)
{
    const qint64 bits = integerValue(value, path);
    if (bits < 0)
        fail(path, problemText("expected a whole number of at least 0"));
    return quint64(bits);
}

SlideBodyAttributes attributesValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    SlideBodyAttributes attributes;
    // Most runs of a body carry no attribute at all.
    if (object.isEmpty())
        return attributes;
    attributes.font = object.optional(fontKey, fontValue);
    attributes.underline = object.boolean(underlineKey);
    attributes.strikethrough = object.boolean(strikethroughKey);
    attributes.foregroundColor = object.optional(foregroundColorKey, colorValue);
    attributes.alignment = object.optional(alignmentKey, enumValue<SlideBodyAlignment>);
    attributes.block = object.optional(blockKey, enumValue<SlideBodyBlockKind>);
    // Absent bits read as 0, which the writer leaves out, so they round-trip.
    attributes.inlinePresentationIntent =
        object.optional(inlinePresentationIntentKey, bitsValue).value_or(0);
    attributes.link = object.optional(linkKey, stringValue);
    return attributes;
}

// Runs stored as text, attributes, text, attributes, ...; with a table, the
// attributes may also be an index into it.
AttributedText bodyFromRuns(const JsonValue &runs, const QList<SlideBodyAttributes> *table,
                            const KeyPath &path)
{
    // Runs alternate text and attributes, so an odd count means a text with no attributes after
    // it.
    const qsizetype count = runs.size();
    if (count % 2 != 0)
        fail(path, problemText("expected attributes after every text"));
    AttributedText body;
    qsizetype index = 0;
    // The element advances twice per pass, once in the body and once in the header, while index
    // moves by 2 to keep the key paths in step.
    for (auto element = runs.begin(); element != runs.end(); ++element, index += 2) {
        const KeyPath textPath = path[index];
        const KeyPath attributesPath = path[index + 1];
        const QString text = stringValue(*element, textPath);
        const JsonValue stored = *++element;
        SlideBodyAttributes attributes;
        // With a table, a number is an index into it and any other value is read as an inline
        // attribute object, so both forms may mix within one body.
        if (table && stored.isNumber()) {
            const qint64 entry = integerValue(stored, attributesPath);
            if (entry < 0 || entry >= table->size())
                fail(attributesPath, problemText("no attribute table entry %1").arg(entry));
            attributes = table->at(entry);
        } else {
            attributes = attributesValue(stored, attributesPath);
        }
        // An empty text is allowed only as the single run of a body, and only with default
        // attributes. For example, ["", {}] is accepted.
        if (text.isEmpty() && count > 2)
            fail(textPath, problemText("empty text among several runs"));
        if (text.isEmpty() && attributes != SlideBodyAttributes{})
            fail(textPath, problemText("attributes on an empty text"));
        body.append(text, attributes);
    }
    return body;
}

AttributedText bodyValue(const JsonValue &value, const KeyPath &path)
{
    // Three stored forms: a bare string for plain text, an array of runs, or an object holding an
    // attributeTable and runs that may index into it.
    if (value.isString())
        return AttributedText(value.toString());
    if (value.isArray())
        return bodyFromRuns(value, nullptr, path);
    if (!value.isObject())
        fail(path, problemText("expected a text or runs of text"));
    const ObjectReader object(value, path);
    const QList<SlideBodyAttributes> table = object.list("attributeTable"_L1, attributesValue);
    const JsonValue runs = object.required("runs"_L1, arrayValue);
    // Errors in the runs get key paths under "runs", matching the stored object.
    return bodyFromRuns(runs, &table, path / "runs"_L1);
}

DeckPalette paletteValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    const auto swatches =
        object.optional("swatches"_L1, [](const JsonValue &array, const KeyPath &arrayPath) {
            // null entries become empty slots. DeckPalette then cuts or pads the list to eight, so
            // a short or long list is not an error.
            return ObjectReader::listValue(
                array, arrayPath, [](const JsonValue &entry, const KeyPath &entryPath) -> Swatch {
                    if (entry.isNull())
                        return std::nullopt;
                    return stringValue(entry, entryPath);
                });
        });
    // A palette object without swatches reads as the default palette. An empty swatches array
    // gives eight empty slots instead.
    return swatches ? DeckPalette(*swatches) : DeckPalette();
}

BrowserProfile profileValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    BrowserProfile profile;
    profile.id = object.required("id"_L1, uuidValue);
    profile.name = object.string("name"_L1);
    return profile;
}

HTTPHeaderField headerValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    HTTPHeaderField header;
    header.id = object.identity();
    header.name = object.string("name"_L1);
    header.value = object.string("value"_L1);
    return header;
}

APIRequestSpec requestValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    APIRequestSpec request;
    // A missing method keeps GET from the default request.
    request.method = object.string("method"_L1, request.method);
    request.urlString = object.string("urlString"_L1);
    request.headers = object.list("headers"_L1, headerValue);
    request.body = object.string("body"_L1);
    request.useProfileCookies = object.boolean("useProfileCookies"_L1);
    return request;
}

// The older kind: {"apiRequest": {"_0": request}} or {"pageScript": {"_0": script}}.
SlideActionKind olderKindValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    const auto request = object.find("apiRequest"_L1);
    const auto script = object.find("pageScript"_L1);
    // Exactly one of the two keys must be present; both or neither fails the read.
    if (request.has_value() == script.has_value())
        fail(path, problemText("Invalid number of keys found, expected one."));
    if (request) {
        const ObjectReader payload(*request, path / "apiRequest"_L1);
        return SlideActionKind::apiRequest(payload.required("_0"_L1, requestValue));
    }
    const ObjectReader payload(*script, path / "pageScript"_L1);
    return SlideActionKind::pageScript(payload.required("_0"_L1, stringValue));
}

SlideAction actionValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    SlideAction action;
    action.id = object.identity();
    action.name = object.string("name"_L1);
    // The current form wins: the older "kind" object is read only when kindCase is absent. With
    // neither key, the action keeps apiRequest and a default request.
    if (const auto kindCase = object.optional("kindCase"_L1, enumValue<SlideActionKindCase>)) {
        action.kindCase = *kindCase;
        action.request = object.optional("request"_L1, requestValue).value_or(APIRequestSpec{});
        action.script = object.string("script"_L1);
    } else if (const auto kind = object.optional("kind"_L1, olderKindValue)) {
        action.kindCase = kind->kindCase();
        if (const auto *request = std::get_if<APIRequestSpec>(&kind->value))
            action.request = *request;
        else
            action.script = std::get<QString>(kind->value);
    }
    action.reloadsLiveView = object.boolean("reloadsLiveView"_L1);
    action.autoRun = object.boolean("autoRun"_L1);
    // Missing timing keys take the same defaults as a new SlideAction.
    action.autoRunDelaySeconds = object.optional("autoRunDelaySeconds"_L1, numberValue).value_or(0);
    action.repeats = object.boolean("repeats"_L1);
    action.repeatIntervalSeconds =
        object.optional("repeatIntervalSeconds"_L1, numberValue).value_or(5.0);
    action.repeatMaxRuns = object.optional("repeatMaxRuns"_L1, integerValue).value_or(0);
    return action;
}

SlideLink linkValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    SlideLink link;
    link.id = object.required("id"_L1, uuidValue);
    link.label = object.string("label"_L1);
    link.subtitle = object.string("subtitle"_L1);
    link.fillHex = object.optional("fillHex"_L1, stringValue);
    // Older cards without "filled" count as filled when they have a fill colour.
    link.filled = object.optional("filled"_L1, boolValue).value_or(link.fillHex.has_value());
    link.targetId = object.string("targetId"_L1);
    return link;
}

void readLayoutAndPosition(const ObjectReader &object, Slide &slide)
{
    // A missing layout reads as regular. Unknown layout or position names fall back to regular and
    // full instead of failing.
    const QString layout = object.string("layout"_L1, u"regular"_s);
    for (const LegacyLayout &legacy : legacyLayouts) {
        if (layout == legacy.name) {
            slide.layout = legacy.layout;
            slide.position = legacy.position;
            // A combined layout name already fixes the position, so any stored position is
            // ignored.
            return;
        }
    }
    slide.layout = fromRawValue<SlideLayout>(layout).value_or(SlideLayout::regular);
    slide.position =
        fromRawValue<SlidePosition>(object.string("position"_L1)).value_or(SlidePosition::full);
}

RevealMode revealValue(const JsonValue &value, const KeyPath &path)
{
    const QString text = stringValue(value, path);
    // The older spellings auto and manualByParagraph mean reveal. Every other string, known or
    // not, means all.
    const bool reveal = text == "reveal"_L1 || text == "auto"_L1 || text == "manualByParagraph"_L1;
    return reveal ? RevealMode::reveal : RevealMode::all;
}

QList<QList<qint64>> revealPlanValue(const JsonValue &value, const KeyPath &path)
{
    return ObjectReader::listValue(
        value, path, [](const JsonValue &group, const KeyPath &groupPath) {
            return ObjectReader::listValue(group, groupPath, integerValue);
        });
}

Slide slideValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    Slide slide;
    slide.id = object.required("id"_L1, uuidValue);
    readLayoutAndPosition(object, slide);
    // An address that does not parse fails the read. One that parses but is neither a web nor a
    // package-page address is dropped without an error.
    if (const auto text = object.optional("url"_L1, stringValue)) {
        const auto address = parseStoredAddress(*text);
        if (!address)
            fail(path / "url"_L1, problemText("not a valid address"));
        if (webURL(address) || packagePageURL(address))
            slide.url = address;
    }
    slide.browserProfileId = object.optional("browserProfileId"_L1, uuidValue);
    slide.imageData = object.optional("imageData"_L1, dataValue);
    // imageFile is read only when there is no imageData, so image data wins.
    if (!slide.imageData)
        slide.imageFile = object.optional("imageFile"_L1, stringValue);
    slide.imageName = object.optional("imageName"_L1, stringValue);
    slide.imageFill = object.boolean("imageFill"_L1);
    slide.eyebrow = object.string("eyebrow"_L1);
    slide.title = object.string("title"_L1);
    slide.subtitle = object.string("subtitle"_L1);
    // Links are stripped when reading as well as when writing, so a loaded body never holds one.
    if (const auto body = object.optional("body"_L1, bodyValue))
        slide.body = hasLinks(*body) ? stripBodyLinks(*body) : *body;
    slide.links = object.list("links"_L1, linkValue);
    slide.reveal = object.optional("reveal"_L1, revealValue).value_or(RevealMode::all);
    slide.revealGranularity = fromRawValue<RevealGranularity>(object.string("revealGranularity"_L1))
                                  .value_or(RevealGranularity::paragraph);
    slide.revealPlan = object.optional("revealPlan"_L1, revealPlanValue);
    slide.accentHex = object.optional("accentHex"_L1, stringValue);
    slide.showLinkSubtitles = object.boolean("showLinkSubtitles"_L1);
    slide.notes = object.string("notes"_L1);
    slide.sectionTitle = object.optional("sectionTitle"_L1, stringValue);
    // Without an isSection key, a slide is a section when it has a non-empty sectionTitle.
    slide.isSection = object.optional("isSection"_L1, boolValue)
                          .value_or(slide.sectionTitle && !slide.sectionTitle->isEmpty());
    slide.sectionId = object.optional("sectionId"_L1, uuidValue);
    slide.nextSlideAction = object.optional("nextSlideAction"_L1, stringValue);
    slide.isSkipped = object.boolean("isSkipped"_L1);
    const double zoom = object.optional("webZoom"_L1, numberValue).value_or(1.0);
    // A non-finite zoom becomes 1.0 and the rest are clamped: 4 reads as 3.0 and 0.2 as 0.5.
    slide.webZoom = std::isfinite(zoom) ? std::clamp(zoom, 0.5, 3.0) : 1.0;
    slide.actions = object.list("actions"_L1, actionValue);
    return slide;
}

Deck deckValue(const JsonValue &value, const KeyPath &path)
{
    const ObjectReader object(value, path);
    Deck deck;
    // A file without schemaVersion counts as version 1. The value is stored as it is, with no
    // migration here.
    deck.schemaVersion = object.optional("schemaVersion"_L1, integerValue).value_or(1);
    deck.id = object.required("id"_L1, uuidValue);
    deck.title = object.optional("title"_L1, stringValue);
    deck.theme = fromRawValue<Theme>(object.string("theme"_L1)).value_or(Theme::clinical);
    deck.accentHex = object.optional("accentHex"_L1, stringValue);
    deck.palette = object.optional("palette"_L1, paletteValue).value_or(DeckPalette());
    deck.browserProfiles = object.list("browserProfiles"_L1, profileValue);
    // slides is required, unlike the other lists, which may be absent.
    deck.slides =
        object.required("slides"_L1, [](const JsonValue &slides, const KeyPath &slidesPath) {
            return ObjectReader::listValue(slides, slidesPath, slideValue);
        });
    const auto minutes = object.optional("targetMinutes"_L1, integerValue);
    // A target below 1 is dropped as if it were absent.
    if (minutes && *minutes >= 1)
        deck.targetMinutes = minutes;

    // A slide may only use a profile of its own deck.
    for (Slide &slide : deck.slides) {
        // A reference that browserProfile does not resolve against this deck is cleared instead of
        // failing the read.
        if (slide.browserProfileId && !browserProfile(deck, slide.browserProfileId))
            slide.browserProfileId.reset();
    }
    return deck;
}

// ---- Writing -------------------------------------------------------------

} // namespace

// QUuid writes its hex digits in lower case. Only a to f are mapped, so digits and hyphens stay,
// and the result is the upper-case form without braces.
QString uuidText(const QUuid &id)
{
    // Only the hexadecimal letters need upper case; the general case mapping
    // shows when every action of a deck is fingerprinted.
    QString text = id.toString(QUuid::WithoutBraces);
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'f')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return text;
}

namespace {

// JSON has no NaN or infinity, so such a value fails the write at the field's path.
void writeNumber(JsonWriter &json, double value, const KeyPath &path)
{
    if (!std::isfinite(value))
        fail(path, problemText("not a finite number"));
    json.number(value);
}

// Passes each element its indexed key path, so a failure names the element.
template <typename T, typename Write>
void writeArray(JsonWriter &json, const QList<T> &values, const KeyPath &path, Write write)
{
    json.beginArray();
    for (qsizetype i = 0; i < values.size(); ++i)
        write(json, values[i], path[i]);
    json.endArray();
}

void writeOptionalString(JsonWriter &json, QLatin1StringView key,
                         const std::optional<QString> &value)
{
    if (value)
        json.member(key, *value);
}

void writeOptionalUuid(JsonWriter &json, QLatin1StringView key, const std::optional<QUuid> &id)
{
    if (id)
        json.member(key, uuidText(*id));
}

void writeAttributes(JsonWriter &json, const SlideBodyAttributes &attributes, const KeyPath &path)
{
    json.beginObject();
    // Only non-zero bits are written. Values above the qint64 maximum fail, because they are
    // stored as a signed integer.
    if (const quint64 bits = attributes.inlinePresentationIntent) {
        if (bits > quint64(std::numeric_limits<qint64>::max()))
            fail(path / inlinePresentationIntentKey, problemText("too large to store"));
        json.member(inlinePresentationIntentKey, qint64(bits));
    }
    if (attributes.alignment)
        json.member(alignmentKey, rawValue(*attributes.alignment));
    if (attributes.block)
        json.member(blockKey, rawValue(*attributes.block));
    if (const auto &font = attributes.font) {
        // Bold italic gives 0 + 2 + 1 = 3, the "boldItalic" entry.
        const int entry =
            (font->monospaced ? 4 : 0) + (font->italic ? 2 : 0) + (font->bold ? 1 : 0);
        json.member(fontKey, QString(fontNames[entry].name));
    }
    if (attributes.foregroundColor)
        json.member(foregroundColorKey, *hexString(QColor::fromRgb(*attributes.foregroundColor)));
    if (attributes.strikethrough)
        json.member(strikethroughKey, true);
    if (attributes.underline)
        json.member(underlineKey, true);
    json.endObject();
}

// Links are not written: no read keeps them.
void writeBody(JsonWriter &json, const AttributedText &body, const KeyPath &path)
{
    // Writes a copy from stripBodyLinks in place of the body.
    if (hasLinks(body))
        return writeBody(json, stripBodyLinks(body), path);
    // A body without attributes is stored as a bare string, the first form bodyValue reads back.
    if (body.isPlain())
        return json.string(body.text());
    json.beginArray();
    qsizetype index = 0;
    for (const AttributedText::Run &run : body.runs()) {
        // Each run is written with its attributes inline, so no attribute table is ever written.
        json.string(QStringView(body.text()).sliced(run.start, run.length));
        // Attribute errors take the odd index that the attribute object has in the written array.
        writeAttributes(json, run.attributes, path[index + 1]);
        index += 2;
    }
    json.endArray();
}

void writeHeader(JsonWriter &json, const HTTPHeaderField &header, const KeyPath &)
{
    json.beginObject();
    json.member("id"_L1, uuidText(header.id));
    json.member("name"_L1, header.name);
    json.member("value"_L1, header.value);
    json.endObject();
}

void writeRequest(JsonWriter &json, const APIRequestSpec &request, const KeyPath &path)
{
    json.beginObject();
    json.member("body"_L1, request.body);
    json.key("headers"_L1);
    writeArray(json, request.headers, path / "headers"_L1, writeHeader);
    json.member("method"_L1, request.method);
    json.member("urlString"_L1, request.urlString);
    json.member("useProfileCookies"_L1, request.useProfileCookies);
    json.endObject();
}

void writeAction(JsonWriter &json, const SlideAction &action, const KeyPath &path)
{
    json.beginObject();
    json.member("autoRun"_L1, action.autoRun);
    json.key("autoRunDelaySeconds"_L1);
    writeNumber(json, action.autoRunDelaySeconds, path / "autoRunDelaySeconds"_L1);
    json.member("id"_L1, uuidText(action.id));
    // Request and script are both written whatever kindCase is, so switching the kind later loses
    // neither.
    json.member("kindCase"_L1, rawValue(action.kindCase));
    json.member("name"_L1, action.name);
    json.member("reloadsLiveView"_L1, action.reloadsLiveView);
    json.key("repeatIntervalSeconds"_L1);
    writeNumber(json, action.repeatIntervalSeconds, path / "repeatIntervalSeconds"_L1);
    json.member("repeatMaxRuns"_L1, action.repeatMaxRuns);
    json.member("repeats"_L1, action.repeats);
    json.key("request"_L1);
    writeRequest(json, action.request, path / "request"_L1);
    json.member("script"_L1, action.script);
    json.endObject();
}

void writeLink(JsonWriter &json, const SlideLink &link, const KeyPath &)
{
    json.beginObject();
    writeOptionalString(json, "fillHex"_L1, link.fillHex);
    json.member("filled"_L1, link.filled);
    json.member("id"_L1, uuidText(link.id));
    json.member("label"_L1, link.label);
    json.member("subtitle"_L1, link.subtitle);
    json.member("targetId"_L1, link.targetId);
    json.endObject();
}

void writeRevealPlan(JsonWriter &json, const QList<QList<qint64>> &plan)
{
    json.beginArray();
    for (const QList<qint64> &group : plan) {
        json.beginArray();
        for (const qint64 index : group)
            json.integer(index);
        json.endArray();
    }
    json.endArray();
}

void writeSlide(JsonWriter &json, const Slide &slide, const KeyPath &path)
{
    json.beginObject();
    writeOptionalString(json, "accentHex"_L1, slide.accentHex);
    json.key("actions"_L1);
    writeArray(json, slide.actions, path / "actions"_L1, writeAction);
    json.key("body"_L1);
    writeBody(json, slide.body, path / "body"_L1);
    writeOptionalUuid(json, "browserProfileId"_L1, slide.browserProfileId);
    json.member("eyebrow"_L1, slide.eyebrow);
    json.member("id"_L1, uuidText(slide.id));
    // Image bytes are stored as Base64 text.
    if (slide.imageData)
        json.member("imageData"_L1, QString::fromLatin1(slide.imageData->toBase64()));
    writeOptionalString(json, "imageFile"_L1, slide.imageFile);
    json.member("imageFill"_L1, slide.imageFill);
    writeOptionalString(json, "imageName"_L1, slide.imageName);
    json.member("isSection"_L1, slide.isSection);
    json.member("isSkipped"_L1, slide.isSkipped);
    json.member("layout"_L1, rawValue(slide.layout));
    json.key("links"_L1);
    writeArray(json, slide.links, path / "links"_L1, writeLink);
    writeOptionalString(json, "nextSlideAction"_L1, slide.nextSlideAction);
    json.member("notes"_L1, slide.notes);
    json.member("position"_L1, rawValue(slide.position));
    json.member("reveal"_L1, rawValue(slide.reveal));
    json.member("revealGranularity"_L1, rawValue(slide.revealGranularity));
    if (slide.revealPlan) {
        json.key("revealPlan"_L1);
        writeRevealPlan(json, *slide.revealPlan);
    }
    writeOptionalUuid(json, "sectionId"_L1, slide.sectionId);
    writeOptionalString(json, "sectionTitle"_L1, slide.sectionTitle);
    json.member("showLinkSubtitles"_L1, slide.showLinkSubtitles);
    json.member("subtitle"_L1, slide.subtitle);
    json.member("title"_L1, slide.title);
    if (slide.url) {
        // Never write an address that would make the file unreadable.
        const QString &address = slide.url->text();
        // A url that does not parse fails the whole write at the url path.
        if (!parseAddress(address))
            fail(path / "url"_L1, problemText("not a valid address"));
        json.member("url"_L1, address);
    }
    json.key("webZoom"_L1);
    writeNumber(json, slide.webZoom, path / "webZoom"_L1);
    json.endObject();
}

void writeProfile(JsonWriter &json, const BrowserProfile &profile, const KeyPath &)
{
    json.beginObject();
    json.member("id"_L1, uuidText(profile.id));
    json.member("name"_L1, profile.name);
    json.endObject();
}

void writePalette(JsonWriter &json, const DeckPalette &palette)
{
    json.beginObject();
    json.key("swatches"_L1);
    json.beginArray();
    for (const Swatch &swatch : palette.swatches()) {
        // Empty slots are written as null, which paletteValue reads back as empty slots.
        if (swatch)
            json.string(*swatch);
        else
            json.null();
    }
    json.endArray();
    json.endObject();
}

void writeDeckObject(JsonWriter &json, const Deck &deck, const KeyPath &path)
{
    json.beginObject();
    writeOptionalString(json, "accentHex"_L1, deck.accentHex);
    json.key("browserProfiles"_L1);
    writeArray(json, deck.browserProfiles, path / "browserProfiles"_L1, writeProfile);
    json.member("id"_L1, uuidText(deck.id));
    json.key("palette"_L1);
    writePalette(json, deck.palette);
    // The version is written as held, not raised to currentSchemaVersion here.
    json.member("schemaVersion"_L1, deck.schemaVersion);
    json.key("slides"_L1);
    writeArray(json, deck.slides, path / "slides"_L1, writeSlide);
    if (deck.targetMinutes)
        json.member("targetMinutes"_L1, *deck.targetMinutes);
    json.member("theme"_L1, rawValue(deck.theme));
    writeOptionalString(json, "title"_L1, deck.title);
    json.endObject();
}

} // namespace

QString DeckCodingError::message() const
{
    // Without a key path the problem text stands alone, so syntax errors carry no prefix.
    return keyPath.isEmpty() ? problem : keyPath + u": "_s + problem;
}

DeckCodingResult<Deck> readDeck(const QByteArray &json)
{
    const JsonTree tree(json);
    // A syntax error is reported with the parser's line and column, before any value is read.
    if (!tree.isValid()) {
        return DeckCodingError{{},
                               problemText("The deck file is damaged: %1 at line %2, column %3.")
                                   .arg(tree.error())
                                   .arg(tree.errorPlace().line)
                                   .arg(tree.errorPlace().column)};
    }
    // The value functions report problems through fail, caught here as CodingFailure, so a read
    // returns either a whole deck or one error.
    try {
        return deckValue(tree.root(), KeyPath());
    } catch (const CodingFailure &failure) {
        return failure.error;
    }
}

DeckCodingResult<QByteArray> writeDeck(const Deck &deck)
{
    try {
        JsonWriter json;
        writeDeckObject(json, deck, KeyPath());
        // On failure the partly written JSON is discarded with the writer, and only the error is
        // returned.
        return json.finish();
    } catch (const CodingFailure &failure) {
        return failure.error;
    }
}

// Writes one action into the caller's writer, with key paths starting at the action. When a later
// field fails, the members written before it stay in the writer.
std::optional<DeckCodingError> writeSlideAction(JsonWriter &json, const SlideAction &action)
{
    try {
        writeAction(json, action, KeyPath());
        return std::nullopt;
    } catch (const CodingFailure &failure) {
        return failure.error;
    }
}

} // namespace kestova
