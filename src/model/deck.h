/*
 * Declares the deck data model as plain value records: a Deck holds slides, browser profiles and a
 * palette, and a Slide holds decision cards, actions and attributed body text. Every record uses
 * defaulted equality over all its fields. The enums come with EnumNames arrays that list each
 * enum's cases in declaration order, one entry per case. Factory functions create new records with
 * identities, and qHash overloads cover the action and palette types.
 */
#pragma once

#include "attributed_text.h"
#include "enum_names.h"
#include "stored_url.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <variant>

namespace kestova {

// monochrome makes accentColor return the interface foreground instead of any accent.
enum class Theme { clinical, editorial, monochrome, dark };
// Older files name combined layouts such as "webLeft", which the reader splits into a layout and a
// position.
enum class SlideLayout { regular, callout, decisions, web, image };
enum class SlidePosition { full, left, right, topBottom, inText };
enum class RevealMode { all, reveal };
enum class RevealGranularity { paragraph, line, listItem };
enum class SlideActionKindCase { apiRequest, pageScript };

// These arrays hold the stored spelling of each case, at the index of its declaration.
template <> struct EnumNames<Theme>
{
    static constexpr std::array<std::u16string_view, 4> names{u"clinical", u"editorial",
                                                              u"monochrome", u"dark"};
};
template <> struct EnumNames<SlideLayout>
{
    static constexpr std::array<std::u16string_view, 5> names{u"regular", u"callout", u"decisions",
                                                              u"web", u"image"};
};
template <> struct EnumNames<SlidePosition>
{
    static constexpr std::array<std::u16string_view, 5> names{u"full", u"left", u"right",
                                                              u"topBottom", u"inText"};
};
template <> struct EnumNames<RevealMode>
{
    static constexpr std::array<std::u16string_view, 2> names{u"all", u"reveal"};
};
template <> struct EnumNames<RevealGranularity>
{
    static constexpr std::array<std::u16string_view, 3> names{u"paragraph", u"line", u"listItem"};
};
template <> struct EnumNames<SlideActionKindCase>
{
    static constexpr std::array<std::u16string_view, 2> names{u"apiRequest", u"pageScript"};
};

// Absent entries of the palette are empty slots.
using Swatch = std::optional<QString>;

// The deck's colour swatches: always exactly eight entries.
class DeckPalette
{
public:
    // Both constructors hold the list at this size.
    static constexpr qsizetype swatchCount = 8;

    // The default swatches.
    DeckPalette();
    // Drops entries after the eighth and fills missing ones with empty slots.
    explicit DeckPalette(QList<Swatch> swatches);

    static const QList<Swatch> &defaultSwatches();

    const QList<Swatch> &swatches() const { return m_swatches; }

    bool operator==(const DeckPalette &) const = default;

private:
    // No member changes the list after construction, so it keeps exactly swatchCount entries.
    QList<Swatch> m_swatches;
};

struct BrowserProfile
{
    QUuid id;
    QString name;

    bool operator==(const BrowserProfile &) const = default;
};

struct HTTPHeaderField
{
    QUuid id;
    QString name;
    QString value;

    bool operator==(const HTTPHeaderField &) const = default;
};

struct APIRequestSpec
{
    // Also the value the reader keeps when a stored request has no method.
    QString method = QStringLiteral("GET");
    QString urlString;
    QList<HTTPHeaderField> headers;
    QString body;
    bool useProfileCookies = false;

    bool operator==(const APIRequestSpec &) const = default;
};

// The older form of an action's kind, read from old decks only.
struct SlideActionKind
{
    // Alternative 0 is a request and alternative 1 a script; kindCase depends on this order.
    std::variant<APIRequestSpec, QString> value;

    static SlideActionKind apiRequest(APIRequestSpec request) { return {std::move(request)}; }
    static SlideActionKind pageScript(QString script) { return {std::move(script)}; }
    SlideActionKindCase kindCase() const
    {
        return value.index() == 0 ? SlideActionKindCase::apiRequest
                                  : SlideActionKindCase::pageScript;
    }

    bool operator==(const SlideActionKind &) const = default;
};

struct SlideAction
{
    QUuid id;
    QString name;
    // Says which of request and script is in use. Both are kept, hashed and written whatever the
    // case.
    SlideActionKindCase kindCase = SlideActionKindCase::apiRequest;
    APIRequestSpec request;
    QString script;
    bool reloadsLiveView = false;
    bool autoRun = false;
    double autoRunDelaySeconds = 0;
    bool repeats = false;
    // Matches the reader's fallback of 5 seconds for a missing key.
    double repeatIntervalSeconds = 5.0;
    // The reader stores 0 when the key is absent.
    qint64 repeatMaxRuns = 0;

    bool operator==(const SlideAction &) const = default;
};

// A decision card.
struct SlideLink
{
    QUuid id;
    QString label;
    QString subtitle;
    std::optional<QString> fillHex;
    // When read without this key, it is true exactly when fillHex is present.
    bool filled = false;
    QString targetId;

    bool operator==(const SlideLink &) const = default;
};

struct Slide
{
    QUuid id;
    SlideLayout layout = SlideLayout::regular;
    SlidePosition position = SlidePosition::full;
    // On reading, only addresses that count as web or package-page addresses are kept here.
    std::optional<StoredUrl> url;
    std::optional<QUuid> browserProfileId;
    // When a file holds image data, the reader ignores imageFile, so the two are not both set by a
    // read.
    std::optional<QByteArray> imageData;
    std::optional<QString> imageFile;
    std::optional<QString> imageName;
    bool imageFill = false;
    QString eyebrow;
    QString title;
    QString subtitle;
    AttributedText body;
    QList<SlideLink> links;
    RevealMode reveal = RevealMode::all;
    RevealGranularity revealGranularity = RevealGranularity::paragraph;
    // Groups of integers in order; kept absent unless the file has a plan.
    std::optional<QList<QList<qint64>>> revealPlan;
    std::optional<QString> accentHex;
    bool showLinkSubtitles = false;
    QString notes;
    // Without a stored value, the reader sets it when sectionTitle is present and not empty.
    bool isSection = false;
    std::optional<QUuid> sectionId;
    std::optional<QString> sectionTitle;
    std::optional<QString> nextSlideAction;
    bool isSkipped = false;
    // The reader clamps it to 0.5..3.0 and turns a non-finite value into 1.0.
    double webZoom = 1.0;
    QList<SlideAction> actions;

    bool operator==(const Slide &) const = default;
};

struct Deck
{
    // New decks start at this version. The reader stores 1 for a file with no schemaVersion and
    // keeps any stored value as it is.
    static constexpr qint64 currentSchemaVersion = 3;

    qint64 schemaVersion = currentSchemaVersion;
    QUuid id;
    std::optional<QString> title;
    Theme theme = Theme::clinical;
    std::optional<QString> accentHex;
    DeckPalette palette;
    QList<BrowserProfile> browserProfiles;
    QList<Slide> slides;
    // The reader keeps only values of at least 1.
    std::optional<qint64> targetMinutes;

    bool operator==(const Deck &) const = default;
};

// New values as the editing surfaces create them: fresh random identities and
// the default names. A default-constructed record has a null identity instead.
Deck newDeck();
Slide newSlide(SlideLayout layout = SlideLayout::regular);
SlideLink newSlideLink();
BrowserProfile newBrowserProfile(const QList<BrowserProfile> &existing);
SlideAction newSlideAction(const QList<SlideAction> &existing);
HTTPHeaderField newHTTPHeaderField();

std::size_t qHash(const DeckPalette &palette, std::size_t seed = 0) noexcept;
std::size_t qHash(const BrowserProfile &profile, std::size_t seed = 0) noexcept;
std::size_t qHash(const HTTPHeaderField &header, std::size_t seed = 0) noexcept;
std::size_t qHash(const APIRequestSpec &request, std::size_t seed = 0) noexcept;
std::size_t qHash(const SlideActionKind &kind, std::size_t seed = 0) noexcept;
std::size_t qHash(const SlideAction &action, std::size_t seed = 0) noexcept;

} // namespace kestova
