/*
 * Builds the fixed look of each deck theme and hands out one shared copy per theme. makeThemeStyle
 * fills every ThemeStyle field in declaration order, with fonts made by designFont. themeStyle
 * builds all four styles on its first call and indexes them by the theme's enum value, so the
 * array's order must match Theme's.
 */
#include "ui/theme_style.h"

#include "snapshots/quick_look_theme.h"
#include "ui/font_tokens.h"

#include <array>

namespace kestova {

namespace {

QColor grey(float white)
{
    return QColor::fromRgbF(white, white, white);
}

QColor rgb(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue);
}

ThemeStyle makeThemeStyle(Theme theme)
{
    const auto font = designFont;
    using enum FontDesign;
    switch (theme) {
    case Theme::editorial:
        // Fields go in ThemeStyle's order: theme; eyebrow, title, body and code fonts; title
        // design; eyebrow upper-casing and tracking; stage background; primary and muted text;
        // accent use; code block background and text.
        return {theme,
                font(12, QFont::Medium, serif),
                font(44, QFont::Normal, serif),
                font(16, QFont::Normal, serif),
                font(14, QFont::Normal, monospaced),
                serif,
                false,
                0.4,
                rgb(0.97f, 0.96f, 0.93f),
                rgb(0.10f, 0.08f, 0.06f),
                rgb(0.42f, 0.38f, 0.33f),
                true,
                rgb(0.13f, 0.12f, 0.10f),
                rgb(0.94f, 0.93f, 0.90f)};
    // Monochrome is the one theme that turns the accent off.
    case Theme::monochrome:
        return {theme,
                font(10, QFont::DemiBold, monospaced),
                font(32, QFont::Bold, standard),
                font(13, QFont::Normal, standard),
                font(12, QFont::Normal, monospaced),
                standard,
                true,
                2.0,
                grey(0.94f),
                grey(0.10f),
                grey(0.55f),
                false,
                grey(0.15f),
                grey(0.94f)};
    // Clinical and dark share the style below, differing only in the greys that `dark` picks.
    case Theme::clinical:
    case Theme::dark:
        break;
    }
    const bool dark = theme == Theme::dark;
    return {theme,
            font(11, QFont::Medium, standard),
            font(34, QFont::DemiBold, standard),
            font(14, QFont::Normal, standard),
            font(13, QFont::Normal, monospaced),
            standard,
            true,
            1.5,
            grey(dark ? 0.08f : 0.98f),
            grey(dark ? 0.96f : 0.08f),
            grey(dark ? 0.68f : 0.45f),
            true,
            grey(dark ? 0.16f : 0.12f),
            grey(dark ? 0.94f : 0.92f)};
}

} // namespace

QFont designFont(int pixelSize, QFont::Weight weight, FontDesign design)
{
    QFont font;
    switch (design) {
    case FontDesign::standard:
        return systemFont(pixelSize, weight);
    case FontDesign::serif:
        font = serifFont(pixelSize, weight);
        break;
    case FontDesign::monospaced:
        font = monospacedFont(pixelSize, weight);
        break;
    }
    // Serif and monospaced fonts are pinned to the pixel size again after being made; the standard
    // design returns systemFont's result as it is.
    font.setPixelSize(pixelSize);
    return font;
}

const ThemeStyle &themeStyle(Theme theme)
{
    // Built once, on the first call for any theme; initialisation of a function-local static is
    // thread-safe in C++.
    static const std::array<ThemeStyle, 4> styles{
        makeThemeStyle(Theme::clinical), makeThemeStyle(Theme::editorial),
        makeThemeStyle(Theme::monochrome), makeThemeStyle(Theme::dark)};
    return styles[std::size_t(theme)];
}

const QFont &cardArrowFont()
{
    static const QFont font = designFont(22, QFont::DemiBold);
    return font;
}

const QFont &monoCaptionFont()
{
    static const QFont font = designFont(11, QFont::Normal, FontDesign::monospaced);
    return font;
}

const QFont &monoLabelFont()
{
    static const QFont font = designFont(12, QFont::Normal, FontDesign::monospaced);
    return font;
}

} // namespace kestova
