/*
 * Builds the theme list's rows around a ThemeMockup shown on the leading side, and supplies the
 * name and description texts they show.
 */
#include "theme_row.h"

#include "inspector/theme_mockup.h"

namespace kestova {

QString themeName(Theme theme)
{
    QString name = rawValue(theme);
    // Upper-cases only the first character of the raw value, which must not be empty.
    name[0] = name[0].toUpper();
    return name;
}

QString themeDescription(Theme theme)
{
    switch (theme) {
    case Theme::clinical:
        return QStringLiteral("Sans-serif, neutral");
    case Theme::editorial:
        return QStringLiteral("Serif, warm");
    case Theme::monochrome:
        return QStringLiteral("Bold, no accent");
    case Theme::dark:
        return QStringLiteral("Bold, dark canvas");
    }
    Q_UNREACHABLE();
}

ThemeRow::ThemeRow(Theme theme, const QColor &accent, bool showsChevron, QWidget *parent)
    : InspectorPickerRow(new ThemeMockup(theme, accent, mockupWidth), 10, parent),
      m_mockup(static_cast<ThemeMockup *>(leading())), m_theme(theme)
{
    setShowsChevron(showsChevron);
    setTexts(themeName(theme), themeDescription(theme));
}

void ThemeRow::setTheme(Theme theme)
{
    // There is no early return for the same theme; the mock-up's own setter skips the repaint in
    // that case.
    m_theme = theme;
    m_mockup->setTheme(theme);
    setTexts(themeName(theme), themeDescription(theme));
}

void ThemeRow::setAccent(const QColor &accent)
{
    m_mockup->setAccent(accent);
}

} // namespace kestova
