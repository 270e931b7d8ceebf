#pragma once

#include "lite_deck.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QUrl>

#include <optional>

class QFont;
class QPainter;

namespace kestova {

// The colours of a drawn thumbnail, by the deck's theme name.
struct ThumbnailPalette
{
    QColor background;
    QColor text;
    QColor muted;
    QColor mediaBackground;

    static ThumbnailPalette forTheme(const QString &theme);

    bool operator==(const ThumbnailPalette &) const = default;
};

// Answers a thumbnail request with a PNG written to output: the package's own
// thumbnail, made smaller where it does not fit the maximum size, else a
// drawing of the deck's first slide. Without a maximum size the package's
// thumbnail is passed on as it is and the drawing takes its smallest size.
std::optional<QuickLookError>
provideThumbnail(const QUrl &package, const std::optional<QSize> &maximumSize, const QUrl &output);

// Draws the deck's first slide at a size that keeps the request's proportions
// but never falls below 320 by 180, and writes it to output.
std::optional<QuickLookError> renderThumbnailFile(const QUrl &package, QSize maximumSize,
                                                  const QUrl &output);

QImage drawThumbnailImage(const LiteDeck &deck, QSize size);

std::optional<QByteArray> encodePNG(const QImage &image);

// Where an image of that size goes in the target: covering it when fill is
// set, else fitting inside it; centred either way.
QRectF aspectRect(QSizeF imageSize, const QRectF &target, bool fill);

// The rounded panel of an image or web slide inside the content box.
void drawMediaPanel(QPainter &painter, const LiteSlide &slide, const QRectF &content, qreal scale,
                    const QColor &muted, const QColor &mediaBackground);

// Draws the text from the top of the box, on at most that many lines; a text
// that does not fit ends in an ellipsis and nothing reaches below its lines.
void drawTextBox(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
                 Qt::Alignment alignment, const QRectF &box, int lines);

} // namespace kestova
