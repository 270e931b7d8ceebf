#pragma once

#include "slide_drawing.h"

#include <QImage>

#include <optional>

namespace kestova {

// Media and text of a web or image slide; the two boxes touch.
struct ContentSplit
{
    SlideBox media;
    SlideBox text;

    bool operator==(const ContentSplit &) const = default;
};

// Divides the content box by the slide's position; for `full` the media takes
// the whole box and the text card the box inset 44 s.
ContentSplit splitContentBox(const SlideBox &content, SlidePosition position, qreal s);

// The image's size scaled to fit into the box (or to fill it), centred on it.
SlideBox aspectImageRect(QSizeF imageSize, const SlideBox &box, bool fill);

// The slide's image bytes as an image; nothing when they are missing, are not
// PNG or JPEG (told by their signature), do not decode, or would take more
// memory than a slide image ever needs.
std::optional<QImage> decodeSlideImage(const Slide &slide);

// Blends the overlay colour into every pixel in the colour blend mode: the
// pixel keeps its luminosity and takes hue and saturation from the overlay,
// mixed in by the overlay's alpha. The image's own alpha stays.
QImage colorBlended(const QImage &image, const QColor &overlay);

// The host of the slide's address for the address pill, else "web slide".
// Both show the address as it is stored, capitals and all.
QString browserAddressText(const Slide &slide);
// The slide's whole address (without a password) under the globe, else "Web slide".
QString browserPlaceholderLabel(const Slide &slide);

// The height of the text card of a `full` web or image slide; 0 when the
// slide has nothing to show in it.
qreal textCardHeight(const Slide &slide, const Deck &deck, qreal s);

void drawBrowserMockup(const SlideDrawContext &context, const SlideBox &box);
void drawPlaceholder(const SlideDrawContext &context, const SlideBox &box, QStringView symbol,
                     const QString &label);
void drawTextColumn(const SlideDrawContext &context, const SlideBox &box);
void drawTextCard(const SlideDrawContext &context, const SlideBox &cardArea);
// The text beside the media: the text card for `full`, else the text column.
void drawMediaText(const SlideDrawContext &context, const SlideBox &textBox);
void drawMediaSlide(const SlideDrawContext &context, const SlideBox &content);

} // namespace kestova
