#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Checks of what a saved picture shows, so that a broken drawing fails the
// test that keeps the picture for people to look at.
namespace kestova::test {

// `image` as the bytes of a PNG file, as a package's media or a test server
// holds it.
inline QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Whether two colours differ by at most `tolerance` in each channel.
inline bool closeColors(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bounds of what is drawn over `background` inside `area` (the whole
// picture when empty): pixels further than `tolerance` from it.
inline QRect inkBounds(const QImage &image, const QColor &background, QRect area = {},
                       int tolerance = 40)
{
    area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!closeColors(image.pixelColor(x, y), background, tolerance))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Whether some pixel inside `area` (the whole picture when empty) shows
// `color`, give or take `tolerance`.
inline bool showsColor(const QImage &image, const QColor &color, QRect area = {},
                       int tolerance = 24)
{
    area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (closeColors(image.pixelColor(x, y), color, tolerance))
                return true;
        }
    }
    return false;
}

// The contrast ratio of two colours, from 1 (none) to 21 (black on white),
// counted as the web's accessibility guidelines count it.
inline qreal contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &color) {
        const auto linear = [](qreal c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    const auto [darker, lighter] = std::minmax({luminance(a), luminance(b)});
    return (lighter + 0.05) / (darker + 0.05);
}

// The colour inside `area` (the whole picture when empty) that stands out
// most from `background`: the colour that text or a symbol drawn there is
// set in, where its strokes cover whole pixels.
inline QColor inkColor(const QImage &image, const QColor &background, QRect area = {})
{
    area = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    QColor ink = background;
    qreal inkContrast = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (const qreal contrast = contrastRatio(pixel, background); contrast > inkContrast) {
                ink = pixel;
                inkContrast = contrast;
            }
        }
    }
    return ink;
}

} // namespace kestova::test
