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
    // The address as deck.json holds it: the parsed one writes its scheme
    // and host in lower case, and the preview page shows what was stored.
    QString urlText;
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

// A package is outside input: files larger than these are refused before a
// byte of them is read. No deck the application writes comes near either.
constexpr qint64 maximumDeckJsonBytes = 256LL * 1024 * 1024;
// The application stores images of at most 2048 pixels a side.
constexpr qint64 maximumMediaFileBytes = 32LL * 1024 * 1024;

// Which slides get their images, and how many image bytes all of them
// together may hold. A slide counts its image's bytes even where another
// slide names the same file, so many slides naming one large file cannot
// multiply what a preview holds.
struct MediaLoading
{
    qsizetype slideCount = 0;
    qint64 byteBudget = 0;

    bool operator==(const MediaLoading &) const = default;
};

// Reads the package's deck.json and, for the first slides the loading names,
// the images the slides name in media, in slide order while the budget
// lasts. A missing, broken or too large media file, or one past the budget,
// leaves its slide without an image; so does inline image data past the
// budget. Slides naming one file share one copy of its bytes.
QuickLookResult<LiteDeck> loadLiteDeck(const QUrl &package, const MediaLoading &loading);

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
