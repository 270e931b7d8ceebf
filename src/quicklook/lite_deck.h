#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace kestova {

// Why a request could not be answered: one line for whoever asked.
struct QuickLookError
{
    QString message;

    bool operator==(const QuickLookError &) const = default;
};

template <typename T> using QuickLookResult = std::variant<T, QuickLookError>;

// One decision card, as far as the previews show it.
struct LiteLink
{
    QString label;
    QString subtitle;

    bool operator==(const LiteLink &) const = default;
};

// One slide, as far as the previews show it. Layout and position keep the
// stored strings: the previews only tell a few of them apart.
struct LiteSlide
{
    QString layout = QStringLiteral("regular");
    QString position = QStringLiteral("full");
    std::optional<QUrl> url;
    std::optional<QByteArray> imageData;
    std::optional<QString> imageFile;
    std::optional<QString> imageName;
    bool imageFill = false;
    QString eyebrow;
    QString title;
    QString subtitle;
    QList<LiteLink> links;
    std::optional<QString> accentHex;

    // Stands in for the first slide of a deck without slides.
    static const LiteSlide &placeholder();

    bool operator==(const LiteSlide &) const = default;
};

struct LiteDeck
{
    std::optional<QString> title;
    QString theme = QStringLiteral("clinical");
    std::optional<QString> accentHex;
    QList<LiteSlide> slides;

    bool operator==(const LiteDeck &) const = default;
};

// Reads the package's deck.json and the images its slides name in media.
// A missing or broken media file leaves its slide without an image.
QuickLookResult<LiteDeck> loadLiteDeck(const QUrl &package);

// The location of a media file, for names of the form the application writes
// (the SHA-256 of the bytes in lower-case hexadecimal, then .png or .jpg).
std::optional<QUrl> mediaFileURL(const QUrl &package, const QString &name);

enum class ImageKind { png, jpeg, unknown };

// What image bytes hold, told by their signature: the application stores PNG
// and JPEG only, and nothing else is worth decoding from a package.
ImageKind imageKind(const QByteArray &bytes);

// The slides the previews show: the placeholder stands in for an empty deck.
QList<LiteSlide> shownSlides(const LiteDeck &deck);

// The line above a slide's heading: its own eyebrow, else the deck's title.
QString shownEyebrow(const LiteSlide &slide, const LiteDeck &deck);

// The slide's heading, never empty.
QString shownTitle(const LiteSlide &slide);

} // namespace kestova
