#include "quick_look_theme.h"

#include "model/colors.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <tuple>

namespace kestova {

namespace {

// Common monospaced families of Linux desktops, then of other systems.
constexpr std::array monospacedFamilies{
    "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono",
    "Ubuntu Mono",      "Source Code Pro", "Hack",
    "Fira Mono",        "Cascadia Mono",   "Nimbus Mono PS",
    "FreeMono",         "Courier New",     "Menlo",
    "Consolas",
};

// Checked on glyphs of very different widths in a proportional font. The
// fixed-pitch flag is no help: monospaced fonts do not all set it.
bool advancesAlike(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    const QLatin1StringView others("il.W0 ");
    return advance > 0 && std::all_of(others.begin(), others.end(), [&](char c) {
               return metrics.horizontalAdvance(QLatin1Char(c)) == advance;
           });
}

QColor grey(qreal white, qreal alpha = 1)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QColor rgb(qreal red, qreal green, qreal blue, qreal alpha = 1)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    font.setWeight(weight);
    return font;
}

// One row of the theme table, in the order of QuickLookTheme's fields from
// `background` on, without the default accent, which follows from `usesAccent`.
using ThemeRow =
    std::tuple<QColor, QColor, QColor, QColor, QColor, QColor, QColor, bool, bool, qreal, qreal>;

ThemeRow themeRow(Theme theme)
{
    const QColor clear = Qt::transparent;
    // background, primary, muted, card; mediaBackground, placeholderStroke,
    // monochromeOverlay; usesAccent, uppercaseEyebrow, eyebrowTracking, imageOpacity
    // clang-format off
    switch (theme) {
    case Theme::clinical:
        break;
    case Theme::editorial:
        return {rgb(0.97, 0.96, 0.93), rgb(0.10, 0.08, 0.06), rgb(0.42, 0.38, 0.33),
                grey(1.0, 0.72),
                rgb(0.90, 0.88, 0.82), rgb(0.10, 0.08, 0.06, 0.17), clear,
                true, false, 0.4, 1.0};
    case Theme::monochrome:
        return {grey(0.94), grey(0.10), grey(0.55), grey(1.0, 0.70),
                grey(0.86), grey(0.10, 0.20), grey(0.5, 0.28),
                false, true, 2.0, 0.72};
    case Theme::dark:
        return {grey(0.08), grey(0.96), grey(0.68), grey(0.18, 0.92),
                grey(0.13), grey(1.0, 0.18), clear,
                true, true, 1.5, 1.0};
    }
    return {grey(0.98), grey(0.08), grey(0.45), grey(1.0, 0.92),
            grey(0.93), grey(0.08, 0.18), clear,
            true, true, 1.5, 1.0};
    // clang-format on
}

} // namespace

// fontconfig resolves the generic "serif" family to the best serif font
// installed; when it resolves to nothing the system font stands in.
QFont serifFont(qreal size, QFont::Weight weight)
{
    QFont font = systemFont(size, weight);
    QFont serif = font;
    serif.setFamilies({QStringLiteral("serif")});
    serif.setStyleHint(QFont::Serif);
    const QString family = QFontInfo(serif).family();
    if (!family.isEmpty())
        font.setFamilies({family});
    return font;
}

QFont monospacedFont(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(size);
    font.setWeight(weight);
    return monospacedFont(font);
}

QFont monospacedFont(const QFont &preferred)
{
    if (advancesAlike(preferred))
        return preferred;
    for (const char *family : monospacedFamilies) {
        QFont candidate = preferred;
        candidate.setFamilies({QString::fromLatin1(family)});
        candidate.setStyleHint(QFont::TypeWriter);
        if (advancesAlike(candidate))
            return candidate;
    }
    return preferred;
}

QuickLookTheme::QuickLookTheme(Theme theme) : theme(theme)
{
    std::tie(background, primary, muted, card, mediaBackground, placeholderStroke,
             monochromeOverlay, usesAccent, uppercaseEyebrow, eyebrowTracking, imageOpacity) =
        themeRow(theme);
    defaultAccent = usesAccent ? defaultAccentColor() : primary;
}

QFont QuickLookTheme::titleFont(qreal size) const
{
    switch (theme) {
    case Theme::editorial:
        return serifFont(size, QFont::Normal);
    case Theme::monochrome:
        return systemFont(size, QFont::Bold);
    case Theme::clinical:
    case Theme::dark:
        break;
    }
    return systemFont(size, QFont::DemiBold);
}

QFont QuickLookTheme::textFont(qreal size, QFont::Weight weight) const
{
    return theme == Theme::editorial ? serifFont(size, weight) : systemFont(size, weight);
}

QFont QuickLookTheme::eyebrowFont(qreal size) const
{
    switch (theme) {
    case Theme::editorial:
        return serifFont(size, QFont::Medium);
    case Theme::monochrome:
        return monospacedFont(size, QFont::DemiBold);
    case Theme::clinical:
    case Theme::dark:
        break;
    }
    return systemFont(size, QFont::Medium);
}

} // namespace kestova
