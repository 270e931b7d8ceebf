#pragma once

#include "model/deck.h"

#include <QColor>
#include <QFont>

namespace kestova {

// The colours and fonts of a slide drawn off-screen, one set per deck theme.
// Font sizes are in points: text of the snapshots is laid out at 72 dots per
// inch (see SlideCanvas), so a point is a pixel of the drawn image.
struct QuickLookTheme
{
    explicit QuickLookTheme(Theme theme);

    Theme theme;
    QColor background;
    QColor primary;
    QColor muted;
    QColor card;
    QColor mediaBackground;
    QColor placeholderStroke;
    QColor monochromeOverlay;
    QColor defaultAccent;
    bool usesAccent = true;
    bool uppercaseEyebrow = true;
    qreal eyebrowTracking = 0; // at the reference width
    qreal imageOpacity = 1;

    QFont titleFont(qreal size) const;
    // Also the fonts of decision cards, which follow the same serif rule.
    QFont textFont(qreal size, QFont::Weight weight) const;
    QFont eyebrowFont(qreal size) const;

    bool operator==(const QuickLookTheme &) const = default;
};

// The system font at `size` points in the serif design, or the plain system
// font where no serif font is installed.
QFont serifFont(qreal size, QFont::Weight weight);
// The system's fixed-pitch font at `size` points, made monospaced.
QFont monospacedFont(qreal size, QFont::Weight weight);
// A font whose glyphs all advance alike, at the size of the preferred font:
// the preferred font itself where it is one, else the first of the usual
// monospaced families that is. The system's fixed font is not enough on its
// own: fontconfig may resolve it to a font that is not monospaced.
QFont monospacedFont(const QFont &preferred);

} // namespace kestova
