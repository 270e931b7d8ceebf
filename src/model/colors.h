#pragma once

#include "deck.h"

#include <QColor>

namespace kestova {

// sRGB components, each byte / 255.
struct RGBComponents
{
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const RGBComponents &) const = default;
};

// Reads colour text: white space and line breaks around it ignored, one
// optional leading "#", then exactly six hexadecimal digits.
std::optional<RGBComponents> hexRGBComponents(QStringView text);

// The opaque sRGB colour of colour text, or nothing when it does not parse.
std::optional<QColor> colorFromHex(QStringView text);

// "#RRGGBB" in upper case; nothing for an invalid colour.
std::optional<QString> hexString(const QColor &color);

// Black or white, whichever reads better on the colour; `primary` (the
// foreground colour of the surrounding user interface) when there is no colour.
QColor contrastingTextColor(const std::optional<QString> &hex, const QColor &primary);

const QColor &defaultAccentColor();
const QColor &warningRedColor();

// The deck's accent for the user interface; `primary` is the foreground
// colour of the surrounding user interface, the accent of monochrome decks.
QColor accentColor(const Deck &deck, const QColor &primary);

} // namespace kestova
