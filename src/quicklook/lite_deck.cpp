/*
 * Decodes a package's deck.json into the light deck model the previews show, then loads slide
 * images from the package's media folder under a byte budget. ObjectReader checks each key's type
 * and throws DecodeFailure, naming a dotted path, at the first bad value; decodeDeckJson catches
 * it and turns it into a QuickLookError, so a DecodeFailure never leaves this file. loadLiteDeck
 * reads deck.json through readPackageFile, decodes it, then fills in images for the leading
 * slides. The placeholder and the shown helpers supply what a preview displays where the deck
 * leaves things empty.
 */
#include "lite_deck.h"

#include "package_file.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <array>

namespace kestova {

namespace {

// Thrown inside the decoder only: one wrong value spoils the whole read.
struct DecodeFailure
{
    // Already carries the "deck.json:" prefix and the path of the bad value.
    QString message;
};

[[noreturn]] void failAt(const QString &path, const QString &what)
{
    // For example, path "slides[2].url" and "is not a valid web address" give "deck.json:
    // slides[2].url is not a valid web address".
    throw DecodeFailure{QStringLiteral("deck.json: %1 %2").arg(path, what)};
}

// Reads the keys of one JSON object, where absent and null both mean "not given".
class ObjectReader
{
public:
    // The path is this object's dotted place in the document, empty for the top level; a value
    // that is not an object fails at once.
    ObjectReader(const QJsonValue &value, QString path) : m_path(std::move(path))
    {
        if (!value.isObject())
            failAt(m_path, QStringLiteral("must be an object"));
        m_object = value.toObject();
    }

    // Absent or null gives nullopt; any value that is not a string, a number included, fails
    // instead of being converted.
    std::optional<QString> text(QLatin1StringView key) const
    {
        const QJsonValue value = given(key);
        if (value.isUndefined())
            return std::nullopt;
        if (!value.isString())
            fail(key, QStringLiteral("must be text"));
        return value.toString();
    }

    // Absent or null reads as false.
    bool flag(QLatin1StringView key) const
    {
        const QJsonValue value = given(key);
        if (value.isUndefined())
            return false;
        if (!value.isBool())
            fail(key, QStringLiteral("must be true or false"));
        return value.toBool();
    }

    // The item type is whatever decode returns; each element gets its own path, so key "links" on
    // the reader for "slides[2]" hands "slides[2].links[0]" to the first link. An absent list
    // gives an empty one.
    template <typename Decode> auto list(QLatin1StringView key, Decode decode) const
    {
        QList<decltype(decode(QJsonValue(), QString()))> items;
        const QJsonValue value = given(key);
        if (value.isUndefined())
            return items;
        if (!value.isArray())
            fail(key, QStringLiteral("must be a list"));
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            items.append(decode(array.at(i), QStringLiteral("%1[%2]").arg(pathOf(key)).arg(i)));
        return items;
    }

    // Throws, never returns.
    [[noreturn]] void fail(QLatin1StringView key, const QString &what) const
    {
        failAt(pathOf(key), what);
    }

private:
    // Null counts as absent; undefined stands for both.
    QJsonValue given(QLatin1StringView key) const
    {
        const QJsonValue value = m_object.value(key);
        // Folding null into undefined lets every caller test one case for "not given".
        return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
    }

    QString pathOf(QLatin1StringView key) const
    {
        // The top-level reader has an empty path, so its keys appear bare, as "slides" rather than
        // ".slides".
        return m_path.isEmpty() ? QString(key) : m_path + QLatin1Char('.') + key;
    }

    QJsonObject m_object;
    QString m_path;
};

// A stored layout name and the layout and position it now stands for.
struct LegacyLayout
{
    QLatin1StringView stored;
    QLatin1StringView layout;
    QLatin1StringView position;
};

// Older decks named a web slide's placement in its layout.
constexpr std::array<LegacyLayout, 5> legacyLayouts{{
    {QLatin1StringView("title"), QLatin1StringView("regular"), QLatin1StringView("full")},
    {QLatin1StringView("webFull"), QLatin1StringView("web"), QLatin1StringView("full")},
    {QLatin1StringView("webLeft"), QLatin1StringView("web"), QLatin1StringView("left")},
    {QLatin1StringView("webRight"), QLatin1StringView("web"), QLatin1StringView("right")},
    {QLatin1StringView("split"), QLatin1StringView("web"), QLatin1StringView("topBottom")},
}};

LiteLink decodeLink(const QJsonValue &value, const QString &path)
{
    const ObjectReader in(value, path);
    LiteLink link;
    link.label = in.text(QLatin1StringView("label")).value_or(QString());
    link.subtitle = in.text(QLatin1StringView("subtitle")).value_or(QString());
    return link;
}

LiteSlide decodeSlide(const QJsonValue &value, const QString &path)
{
    const ObjectReader in(value, path);
    LiteSlide slide;
    // The default "regular" stays when no layout is given; it is not in the legacy table.
    slide.layout = in.text(QLatin1StringView("layout")).value_or(slide.layout);
    // For example, a stored "webLeft" becomes layout "web" with position "left".
    const auto legacy =
        std::find_if(legacyLayouts.begin(), legacyLayouts.end(),
                     [&](const LegacyLayout &l) { return l.stored == slide.layout; });
    if (legacy != legacyLayouts.end()) {
        // The old name says it all; a stored position is not even looked at.
        slide.layout = legacy->layout;
        slide.position = legacy->position;
    } else {
        slide.position = in.text(QLatin1StringView("position")).value_or(slide.position);
    }
    // An address that strict parsing rejects fails the whole deck; both the parsed address and the
    // text as stored are kept.
    if (const auto url = in.text(QLatin1StringView("url"))) {
        const QUrl parsed(*url, QUrl::StrictMode);
        if (!parsed.isValid())
            in.fail(QLatin1StringView("url"), QStringLiteral("is not a valid web address"));
        slide.url = parsed;
        slide.urlText = *url;
    }
    if (const auto data = in.text(QLatin1StringView("imageData"))) {
        // Decoding aborts on any character outside Base64, and the whole read fails rather than
        // keeping partial bytes.
        auto decoded = QByteArray::fromBase64Encoding(data->toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            in.fail(QLatin1StringView("imageData"), QStringLiteral("is not valid Base64"));
        slide.imageData = std::move(decoded.decoded);
    }
    // The file name is kept as given; it is checked only when loadLiteDeck asks mediaFileURL for
    // it.
    slide.imageFile = in.text(QLatin1StringView("imageFile"));
    slide.imageName = in.text(QLatin1StringView("imageName"));
    slide.imageFill = in.flag(QLatin1StringView("imageFill"));
    slide.eyebrow = in.text(QLatin1StringView("eyebrow")).value_or(QString());
    slide.title = in.text(QLatin1StringView("title")).value_or(QString());
    slide.subtitle = in.text(QLatin1StringView("subtitle")).value_or(QString());
    slide.links = in.list(QLatin1StringView("links"), decodeLink);
    slide.accentHex = in.text(QLatin1StringView("accentHex"));
    return slide;
}

LiteDeck decodeDeck(const QJsonValue &value)
{
    const ObjectReader in(value, QString());
    LiteDeck deck;
    deck.title = in.text(QLatin1StringView("title"));
    deck.theme = in.text(QLatin1StringView("theme")).value_or(deck.theme);
    deck.accentHex = in.text(QLatin1StringView("accentHex"));
    deck.slides = in.list(QLatin1StringView("slides"), decodeSlide);
    return deck;
}

// Two checks come before decoding: the bytes must be JSON, reported with the byte offset of the
// error, and the top level must be an object.
QuickLookResult<LiteDeck> decodeDeckJson(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QuickLookError{QStringLiteral("deck.json is not valid JSON: %1 at byte %2")
                                  .arg(parseError.errorString())
                                  .arg(parseError.offset)};
    if (!document.isObject())
        return QuickLookError{QStringLiteral("deck.json does not hold a JSON object")};
    try {
        return decodeDeck(document.object());
    } catch (const DecodeFailure &failure) {
        return QuickLookError{failure.message};
    }
}

QString untitledSlideTitle()
{
    return QStringLiteral("Untitled slide");
}

// Accepts exactly 64 lower-case hexadecimal digits, a dot and "png" or "jpg". "a.b.png" splits
// into three parts and is refused, as are upper-case digits, "jpeg" and any slash, so an accepted
// name cannot reach outside the media folder.
bool isMediaFileName(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() != 2 || (parts[1] != u"png" && parts[1] != u"jpg"))
        return false;
    const QString &digest = parts[0];
    return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

} // namespace

const LiteSlide &LiteSlide::placeholder()
{
    // Built once, on the first call.
    static const LiteSlide slide = [] {
        LiteSlide s;
        s.title = untitledSlideTitle();
        return s;
    }();
    return slide;
}

QuickLookResult<LiteDeck> loadLiteDeck(const QUrl &package, const MediaLoading &loading)
{
    const auto bytes = readPackageFile(
        package, packageFileURL(package, QStringLiteral("deck.json")), maximumDeckJsonBytes);
    if (const auto *error = std::get_if<QuickLookError>(&bytes))
        return *error;
    auto decoded = decodeDeckJson(std::get<QByteArray>(bytes));
    auto *deck = std::get_if<LiteDeck>(&decoded);
    if (!deck)
        return decoded;
    // Bytes read during this call, keyed by file name; a file that failed to read is not stored,
    // so a later slide naming it tries again.
    QHash<QString, QByteArray> mediaFiles;
    // Only sizes no larger than what is left are subtracted, so this never drops below zero.
    qint64 budgetLeft = loading.byteBudget;
    // A slide count beyond the deck is cut to the deck's size; slides past the count keep whatever
    // decoding gave them.
    const qsizetype slideCount = std::min(loading.slideCount, deck->slides.size());
    for (qsizetype i = 0; i < slideCount; ++i) {
        LiteSlide &slide = deck->slides[i];
        // Inline data wins: a named file is read only for a slide without inline data.
        if (!slide.imageData && slide.imageFile) {
            if (const auto known = mediaFiles.constFind(*slide.imageFile);
                known != mediaFiles.cend()) {
                slide.imageData = *known;
            } else if (const auto file = mediaFileURL(package, *slide.imageFile)) {
                // A media file that cannot be read only costs its slide the image.
                const auto image =
                    readPackageFile(package, *file, std::min(maximumMediaFileBytes, budgetLeft));
                if (const auto *imageBytes = std::get_if<QByteArray>(&image))
                    slide.imageData = mediaFiles.insert(*slide.imageFile, *imageBytes).value();
            }
        }
        // Every image, whether inline, cached or just read, is charged here. With 10 MB left and
        // two slides naming one 6 MB file, the first is charged 6 MB, leaving 4; the second gets
        // the cached 6 MB, which is more than 4, and loses its image.
        if (slide.imageData && slide.imageData->size() > budgetLeft)
            slide.imageData.reset();
        else if (slide.imageData)
            budgetLeft -= slide.imageData->size();
    }
    return decoded;
}

std::optional<QUrl> mediaFileURL(const QUrl &package, const QString &name)
{
    if (!isMediaFileName(name))
        return std::nullopt;
    return packageFileURL(package, QStringLiteral("media/") + name);
}

// Only the leading bytes are compared, with the PNG and the JPEG signatures; nothing after them is
// inspected.
ImageKind imageKind(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return ImageKind::png;
    if (bytes.startsWith("\xff\xd8\xff"))
        return ImageKind::jpeg;
    return ImageKind::unknown;
}

QList<LiteSlide> shownSlides(const LiteDeck &deck)
{
    // A deck with slides is returned as it is.
    return deck.slides.isEmpty() ? QList<LiteSlide>{LiteSlide::placeholder()} : deck.slides;
}

QString shownEyebrow(const LiteSlide &slide, const LiteDeck &deck)
{
    if (!slide.eyebrow.isEmpty())
        return slide.eyebrow;
    // An empty eyebrow with no deck title gives an empty string.
    return deck.title.value_or(QString());
}

QString shownTitle(const LiteSlide &slide)
{
    // An empty title, whether absent or stored as "", shows the placeholder title.
    return slide.title.isEmpty() ? untitledSlideTitle() : slide.title;
}

} // namespace kestova
