/*
 * Builds the light palette by starting from the application's own palette and overwriting, in
 * every colour group, the roles the kit has colours for with each token's light value. Roles not
 * named here keep the application's values.
 */
#include "light_palette.h"

#include "ui/color_tokens.h"

#include <QApplication>

namespace kestova {

QPalette lightPalette()
{
    QPalette palette = QApplication::palette();
    // Writes to QPalette::All, so active, inactive and disabled groups get the same colour unless
    // a later line overrides one.
    const auto set = [&palette](QPalette::ColorRole role, const ColorToken &token) {
        palette.setColor(QPalette::All, role, token.light());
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
    // These come after the All writes above, so disabled text is dimmed instead of keeping the
    // primary colour just set; the order matters.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, tertiaryTextColor().light());
    palette.setColor(QPalette::Disabled, QPalette::Text, tertiaryTextColor().light());
    return palette;
}

} // namespace kestova
