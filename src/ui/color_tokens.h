#pragma once

#include <QColor>

class QPalette;
class QWidget;

namespace kestova {

// The appearance a widget is drawn in. Qt has no colour-scheme query of its
// own, so it is read from the palette: a dark window colour means dark, which
// also makes a subtree with a forced dark palette draw dark.
bool isDarkAppearance(const QPalette &palette);

// One colour of the kit, with a variant for each appearance.
class ColorToken
{
public:
    ColorToken(QColor light, QColor dark) : m_light(light), m_dark(dark) {}

    QColor light() const { return m_light; }
    QColor dark() const { return m_dark; }
    QColor resolved(bool dark) const { return dark ? m_dark : m_light; }
    QColor resolved(const QPalette &palette) const { return resolved(isDarkAppearance(palette)); }
    // The variant for the appearance `widget` is drawn in.
    QColor resolved(const QWidget *widget) const;

private:
    QColor m_light;
    QColor m_dark;
};

// A palette of the kit's colours in one appearance, every role set, for a
// window or subtree that is drawn in it whatever the application's or the
// desktop's appearance.
QPalette kitPalette(bool dark);

// Gives the whole application the kit's light appearance, whatever palette,
// style or colour scheme the desktop gives programs: every window, menu,
// dialog and tooltip, and every widget that takes its colours before it has
// a parent, is drawn in the light palette, by the style the kit is drawn
// for. Needs the application object.
void useLightAppearance();

const ColorToken &primaryTextColor();
const ColorToken &secondaryTextColor();
const ColorToken &tertiaryTextColor();
const ColorToken &accentForegroundColor();
const ColorToken &primaryButtonColor();
const ColorToken &canvasColor();
const ColorToken &surfaceColor();
const ColorToken &subtleFillColor();
const ColorToken &hairlineColor();
const ColorToken &accentBackgroundColor();
const ColorToken &timerWarningColor();
const ColorToken &timerOvertimeColor();
const ColorToken &successColor();

} // namespace kestova
