#include "color_tokens.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

#include <limits>
#include <memory>

namespace kestova {

namespace {

// The style the kit's controls are drawn for.
const QString kitStyleName = QStringLiteral("Fusion");

ColorToken token(float lr, float lg, float lb, float dr, float dg, float db)
{
    return {QColor::fromRgbF(lr, lg, lb), QColor::fromRgbF(dr, dg, db)};
}

// The colours of the roles the kit has none of its own for (the shades of
// frames, tooltips, visited links): those of the kit's style in its light
// palette, never the desktop's.
const QPalette &styleColors()
{
    static const QPalette colors =
        std::unique_ptr<QStyle>(QStyleFactory::create(kitStyleName))->standardPalette();
    return colors;
}

} // namespace

bool isDarkAppearance(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor ColorToken::resolved(const QWidget *widget) const
{
    return resolved(widget->palette());
}

#define KESTOVA_COLOR_TOKEN(name, ...)                                                             \
    const ColorToken &name()                                                                       \
    {                                                                                              \
        static const ColorToken value = token(__VA_ARGS__);                                        \
        return value;                                                                              \
    }

KESTOVA_COLOR_TOKEN(primaryTextColor, 0.10f, 0.15f, 0.23f, 0.93f, 0.94f, 0.97f)
KESTOVA_COLOR_TOKEN(secondaryTextColor, 0.39f, 0.44f, 0.51f, 0.66f, 0.70f, 0.76f)
KESTOVA_COLOR_TOKEN(tertiaryTextColor, 0.60f, 0.64f, 0.70f, 0.48f, 0.52f, 0.58f)
KESTOVA_COLOR_TOKEN(accentForegroundColor, 0.04f, 0.40f, 0.94f, 0.45f, 0.68f, 1.0f)
KESTOVA_COLOR_TOKEN(primaryButtonColor, 0.04f, 0.40f, 0.94f, 0.14f, 0.40f, 0.86f)
KESTOVA_COLOR_TOKEN(canvasColor, 0.985f, 0.99f, 1.0f, 0.12f, 0.13f, 0.15f)
KESTOVA_COLOR_TOKEN(surfaceColor, 1.0f, 1.0f, 1.0f, 0.17f, 0.18f, 0.21f)
KESTOVA_COLOR_TOKEN(subtleFillColor, 0.956f, 0.969f, 0.985f, 0.10f, 0.11f, 0.13f)
KESTOVA_COLOR_TOKEN(hairlineColor, 0.88f, 0.91f, 0.95f, 0.28f, 0.30f, 0.34f)
KESTOVA_COLOR_TOKEN(accentBackgroundColor, 0.91f, 0.95f, 1.0f, 0.18f, 0.25f, 0.36f)
KESTOVA_COLOR_TOKEN(timerWarningColor, 0.80f, 0.47f, 0.02f, 1.0f, 0.72f, 0.28f)
KESTOVA_COLOR_TOKEN(timerOvertimeColor, 0.80f, 0.16f, 0.13f, 1.0f, 0.45f, 0.42f)
KESTOVA_COLOR_TOKEN(successColor, 0.10f, 0.55f, 0.30f, 0.40f, 0.82f, 0.55f)

#undef KESTOVA_COLOR_TOKEN

QPalette kitPalette(bool dark)
{
    QPalette palette = styleColors();
    // Every role counts as set, so that none is filled in from the
    // application's palette, which the desktop may give.
    palette.setResolveMask(std::numeric_limits<QPalette::ResolveMask>::max());
    const auto set = [&palette, dark](QPalette::ColorRole role, const ColorToken &token) {
        palette.setColor(QPalette::All, role, token.resolved(dark));
    };
    set(QPalette::Window, surfaceColor());
    set(QPalette::Base, surfaceColor());
    set(QPalette::AlternateBase, subtleFillColor());
    set(QPalette::Button, subtleFillColor());
    set(QPalette::WindowText, primaryTextColor());
    set(QPalette::Text, primaryTextColor());
    set(QPalette::ButtonText, primaryTextColor());
    set(QPalette::PlaceholderText, tertiaryTextColor());
    set(QPalette::Highlight, primaryButtonColor());
    set(QPalette::Link, accentForegroundColor());
    set(QPalette::Mid, hairlineColor());
    palette.setColor(QPalette::All, QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, tertiaryTextColor().resolved(dark));
    palette.setColor(QPalette::Disabled, QPalette::Text, tertiaryTextColor().resolved(dark));
    return palette;
}

void useLightAppearance()
{
    // A desktop's style may draw with colours of its own.
    if (QApplication::style()->name().compare(kitStyleName, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(kitStyleName);
    // Also drops the palettes a platform theme gives single kinds of widget.
    const QPalette light = kitPalette(false);
    QApplication::setPalette(light);
    QToolTip::setPalette(light);
}

} // namespace kestova
