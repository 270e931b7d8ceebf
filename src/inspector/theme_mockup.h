#pragma once

#include "model/deck.h"

#include <QColor>
#include <QWidget>

class QPainter;

namespace kestova {

// A miniature slide showing a theme: its background, an eyebrow in the mark
// colour, a large "Aa" in its title style and two faint text lines. The mark
// colour is `accent`, except for themes that use no accent.
struct ThemeMockupLook
{
    QString eyebrowLabel;
    QFont eyebrowFont;
    QFont titleFont;
    QColor markColor;
};

// What the mock-up of `theme` draws its eyebrow and "Aa" with.
ThemeMockupLook themeMockupLook(Theme theme, const QColor &accent);

// The mock-up's height for a width.
constexpr qreal themeMockupHeight(qreal width)
{
    return width * 0.62;
}

// Draws the mock-up with its top-left corner at `origin`; the outline is in
// `hairline`, the only colour that follows the appearance.
void paintThemeMockup(QPainter &painter, const QPointF &origin, qreal width, Theme theme,
                      const QColor &accent, const QColor &hairline);

class ThemeMockup : public QWidget
{
    Q_OBJECT

public:
    ThemeMockup(Theme theme, const QColor &accent, qreal width, QWidget *parent = nullptr);

    Theme theme() const { return m_theme; }
    void setTheme(Theme theme);
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &accent);
    qreal mockupWidth() const { return m_width; }
    QSizeF mockupSize() const { return {m_width, themeMockupHeight(m_width)}; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Theme m_theme;
    QColor m_accent;
    qreal m_width;
};

} // namespace kestova
