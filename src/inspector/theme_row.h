#pragma once

#include "ui/inspector_picker_row.h"
#include "model/deck.h"

namespace kestova {

class ThemeMockup;

// The name and description of a theme, as the theme list shows them.
QString themeName(Theme theme);
QString themeDescription(Theme theme);

// A row of the deck page's theme list: the theme's mock-up, 56 wide, in the
// deck's accent, then the theme's name and description.
class ThemeRow : public InspectorPickerRow
{
    Q_OBJECT

public:
    static constexpr qreal mockupWidth = 56;

    ThemeRow(Theme theme, const QColor &accent, bool showsChevron, QWidget *parent = nullptr);

    Theme theme() const { return m_theme; }
    void setTheme(Theme theme);
    void setAccent(const QColor &accent);
    ThemeMockup *mockup() const { return m_mockup; }

private:
    ThemeMockup *m_mockup;
    Theme m_theme;
};

} // namespace kestova
