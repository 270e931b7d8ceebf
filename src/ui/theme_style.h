#pragma once

#include "model/deck.h"

#include <QColor>
#include <QFont>

namespace kestova {

// The type designs a slide's large text can be set in.
enum class FontDesign {
    standard, // the system font
    serif,
    monospaced,
};

// The system font in a design at `pixelSize` (sizes of the slide design are
// device-independent pixels). The serif design falls back to the system font
// where no serif font is installed.
QFont designFont(int pixelSize, QFont::Weight weight, FontDesign design = FontDesign::standard);

// The concrete look of a slide in one deck theme.
struct ThemeStyle
{
    Theme theme = Theme::clinical;
    // Also the font of the field that edits the eyebrow, and the font the
    // eyebrow's bar is measured against.
    QFont eyebrowFont;
    QFont titleFont;
    QFont bodyFont;
    QFont codeFont;
    // The design of large titles that a layout sizes itself.
    FontDesign titleDesign = FontDesign::standard;
    bool eyebrowUppercase = true;
    qreal eyebrowTracking = 0;
    QColor stageBackground;
    QColor primaryText;
    QColor mutedText;
    // When false, slides take the primary text colour as their accent.
    bool usesAccent = true;
    QColor codeBlockBackground;
    QColor codeBlockText;

    bool operator==(const ThemeStyle &) const = default;
};

// The style of a theme, made once per theme on first use.
const ThemeStyle &themeStyle(Theme theme);

// Which step of a slide shown step by step is visible.
struct RevealState
{
    RevealMode mode = RevealMode::all;
    qint64 index = 0;

    bool operator==(const RevealState &) const = default;
};

// Fixed fonts several views share, made once.
const QFont &cardArrowFont();
const QFont &monoCaptionFont();
const QFont &monoLabelFont();

} // namespace kestova
