/*
 * Converts between colour text and Qt colours and derives interface colours from it. Hex parsing
 * feeds the QColor constructor, the black-or-white contrast choice and the accent lookup. The two
 * fixed colours are parsed once into function-local statics.
 */
#include "colors.h"

#include "slide_functions.h"

#include <cmath>

namespace kestova {

namespace {

double linearised(double c)
{
    // Undoes the sRGB transfer curve, with its linear segment up to 0.03928, so the luminance
    // weights below act on linear light.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor colorOf(const RGBComponents &components)
{
    return QColor::fromRgbF(float(components.red), float(components.green), float(components.blue));
}

} // namespace

std::optional<RGBComponents> hexRGBComponents(QStringView text)
{
    QString digits = trimmedOfWhitespaceAndNewlines(text);
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    if (digits.size() != 6)
        return std::nullopt;

    // A sign may stand in place of the first digit, as in an ordinary integer
    // parse; a minus sign only makes sense for zero.
    qsizetype first = 0;
    bool negative = false;
    if (digits[0] == u'+' || digits[0] == u'-') {
        negative = digits[0] == u'-';
        first = 1;
    }
    // The sign takes a digit's place, so only five hex digits follow it. "+FFFFF" reads 0x0FFFFF,
    // giving red 15/255 with full green and blue; "-00000" gives black.
    quint32 value = 0;
    for (qsizetype i = first; i < digits.size(); ++i) {
        const int digit = hexDigit(digits[i]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint32(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    // Bits 16 to 23 are red, so 0x3B5A7A gives red 59/255.
    return RGBComponents{((value >> 16) & 255) / 255.0, ((value >> 8) & 255) / 255.0,
                         (value & 255) / 255.0};
}

std::optional<QColor> colorFromHex(QStringView text)
{
    const auto components = hexRGBComponents(text);
    if (!components)
        return std::nullopt;
    return colorOf(*components);
}

std::optional<QString> hexString(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    // Rounds each float channel to 0..255. The width of 2 pads with '0', and toUpper turns the
    // lower-case hex letters that arg writes into capitals.
    const auto byte = [](float component) { return int(std::round(component * 255.0)); };
    return QStringLiteral("#%1%2%3")
        .arg(byte(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor contrastingTextColor(const std::optional<QString> &hex, const QColor &primary)
{
    const auto components = hex ? hexRGBComponents(*hex) : std::nullopt;
    if (!components)
        return primary;
    // Relative luminance with the sRGB weights. Pure red gives 0.2126, which is above 0.179, so
    // black text is chosen.
    const double luminance = 0.2126 * linearised(components->red) +
                             0.7152 * linearised(components->green) +
                             0.0722 * linearised(components->blue);
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

const QColor &defaultAccentColor()
{
    static const QColor color = *colorFromHex(u"#3B5A7A");
    return color;
}

const QColor &warningRedColor()
{
    static const QColor color = *colorFromHex(u"#C8321E");
    return color;
}

QColor accentColor(const Deck &deck, const QColor &primary)
{
    // A monochrome deck ignores any stored accent. An accentHex that does not parse falls back to
    // the default, as an absent one does.
    if (deck.theme == Theme::monochrome)
        return primary;
    if (deck.accentHex) {
        if (const auto color = colorFromHex(*deck.accentHex))
            return *color;
    }
    return defaultAccentColor();
}

} // namespace kestova
