#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

// Checks of what a saved picture shows, so that a broken drawing fails the
// test that keeps the picture for people to look at.
namespace kestova::test {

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

} // namespace kestova::test
