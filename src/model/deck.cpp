/*
 * Creates model records with fresh random identities and default names, and hashes the records.
 * Each qHash threads the seed through the fields in turn, so both field order and list order
 * change the result. Optional values hash a presence flag before their content.
 */
#include "deck.h"

namespace kestova {

namespace {

// A present value mixes true with its content, and an absent one hashes false alone, so an empty
// slot and an empty string hash differently.
template <typename T> std::size_t hashOptional(const std::optional<T> &value, std::size_t seed)
{
    using ::qHash;
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

} // namespace

DeckPalette::DeckPalette() : m_swatches(defaultSwatches())
{}

DeckPalette::DeckPalette(QList<Swatch> swatches) : m_swatches(std::move(swatches))
{
    // resize cuts the list to eight entries or pads it with empty optionals.
    m_swatches.resize(swatchCount);
}

const QList<Swatch> &DeckPalette::defaultSwatches()
{
    // Six colours and two empty slots, exactly swatchCount entries.
    static const QList<Swatch> swatches{
        QStringLiteral("#3B5A7A"),
        QStringLiteral("#B91C1C"),
        QStringLiteral("#047857"),
        QStringLiteral("#A16207"),
        QStringLiteral("#6D28D9"),
        QStringLiteral("#BE185D"),
        std::nullopt,
        std::nullopt,
    };
    return swatches;
}

Deck newDeck()
{
    Deck deck;
    deck.id = QUuid::createUuid();
    // A new deck starts with one regular slide.
    deck.slides.append(newSlide());
    return deck;
}

Slide newSlide(SlideLayout layout)
{
    Slide slide;
    slide.id = QUuid::createUuid();
    slide.layout = layout;
    return slide;
}

SlideLink newSlideLink()
{
    SlideLink link;
    link.id = QUuid::createUuid();
    link.label = QObject::tr("New option");
    return link;
}

BrowserProfile newBrowserProfile(const QList<BrowserProfile> &existing)
{
    // The number is the count of existing profiles plus one, so with two profiles the new one is
    // "Profile 3". The name is not checked against the existing ones.
    return {QUuid::createUuid(), QObject::tr("Profile %1").arg(existing.size() + 1)};
}

SlideAction newSlideAction(const QList<SlideAction> &existing)
{
    SlideAction action;
    action.id = QUuid::createUuid();
    action.name = QObject::tr("Action %1").arg(existing.size() + 1);
    return action;
}

HTTPHeaderField newHTTPHeaderField()
{
    HTTPHeaderField header;
    header.id = QUuid::createUuid();
    return header;
}

std::size_t qHash(const DeckPalette &palette, std::size_t seed) noexcept
{
    for (const Swatch &swatch : palette.swatches())
        seed = hashOptional(swatch, seed);
    return seed;
}

std::size_t qHash(const BrowserProfile &profile, std::size_t seed) noexcept
{
    return qHashMulti(seed, profile.id, profile.name);
}

std::size_t qHash(const HTTPHeaderField &header, std::size_t seed) noexcept
{
    return qHashMulti(seed, header.id, header.name, header.value);
}

std::size_t qHash(const APIRequestSpec &request, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, request.method, request.urlString);
    for (const HTTPHeaderField &header : request.headers)
        seed = qHash(header, seed);
    return qHashMulti(seed, request.body, request.useProfileCookies);
}

std::size_t qHash(const SlideActionKind &kind, std::size_t seed) noexcept
{
    // The case is hashed first, then only the active alternative's content.
    seed = qHash(kind.kindCase(), seed);
    if (const auto *request = std::get_if<APIRequestSpec>(&kind.value))
        return qHash(*request, seed);
    return ::qHash(std::get<QString>(kind.value), seed);
}

std::size_t qHash(const SlideAction &action, std::size_t seed) noexcept
{
    // Both request and script are hashed whatever kindCase says, as defaulted operator== compares
    // every field.
    seed = qHashMulti(seed, action.id, action.name, action.kindCase);
    seed = qHash(action.request, seed);
    return qHashMulti(seed, action.script, action.reloadsLiveView, action.autoRun,
                      action.autoRunDelaySeconds, action.repeats, action.repeatIntervalSeconds,
                      action.repeatMaxRuns);
}

} // namespace kestova
