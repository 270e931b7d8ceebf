/*
 * Paints a small rounded card that previews a theme: its stage background, an eyebrow bar and
 * label, an "Aa" in the title font and two faint text bars. themeMockupLook picks the label, fonts
 * and mark colour from the theme's ThemeStyle and the per-theme traits below. paintThemeMockup
 * lays the items out from the top of an inset column, clipped to the rounded frame, then strokes
 * the outline in the hairline colour. ThemeMockup is fixed at the rounded-up size of its width and
 * repaints when its theme or accent changes.
 */
#include "theme_mockup.h"

#include "ui/theme_style.h"
#include "ui/color_tokens.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestova {

namespace {

constexpr qreal inset = 8;
constexpr qreal itemSpacing = 4;
constexpr qreal cornerRadius = 8;

// Per-theme values that ThemeStyle does not carry: the eyebrow's text, its font design and the
// weight of the title.
struct ThemeMockupTraits
{
    const char *label;
    FontDesign eyebrowDesign;
    QFont::Weight titleWeight;
};

ThemeMockupTraits traits(Theme theme)
{
    // Every Theme value has a case and there is no default; Q_UNREACHABLE marks any other value as
    // undefined behaviour.
    switch (theme) {
    case Theme::clinical:
        return {"CLINICAL", FontDesign::standard, QFont::DemiBold};
    case Theme::editorial:
        return {"Editorial", FontDesign::serif, QFont::Normal};
    case Theme::monochrome:
        return {"MONO", FontDesign::monospaced, QFont::Bold};
    case Theme::dark:
        return {"DARK", FontDesign::standard, QFont::DemiBold};
    }
    Q_UNREACHABLE();
}

} // namespace

ThemeMockupLook themeMockupLook(Theme theme, const QColor &accent)
{
    const ThemeStyle &style = themeStyle(theme);
    const ThemeMockupTraits look = traits(theme);
    QFont eyebrow = designFont(6, QFont::Medium, look.eyebrowDesign);
    // The style's tracking is scaled by 0.4 to suit the small eyebrow.
    eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, style.eyebrowTracking * 0.4);
    const QString label = QString::fromLatin1(look.label);
    // The label is upper-cased only when the style asks for it; themes that use no accent draw the
    // mark in their primary text colour.
    return {style.eyebrowUppercase ? label.toUpper() : label, eyebrow,
            designFont(18, look.titleWeight, style.titleDesign),
            style.usesAccent ? accent : style.primaryText};
}

void paintThemeMockup(QPainter &painter, const QPointF &origin, qreal width, Theme theme,
                      const QColor &accent, const QColor &hairline)
{
    const ThemeStyle &style = themeStyle(theme);
    const ThemeMockupLook look = themeMockupLook(theme, accent);
    const QRectF frame(origin, QSizeF(width, themeMockupHeight(width)));
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // IntersectClip keeps any clip the caller already set, so drawing stays inside both that clip
    // and the rounded frame.
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(frame, style.stageBackground);

    const QRectF column = frame.adjusted(inset, inset, -inset, -inset);
    qreal y = column.top();

    // The eyebrow line: a short bar standing on the label's baseline.
    const QFontMetricsF eyebrowMetrics(look.eyebrowFont);
    const qreal baseline = y + eyebrowMetrics.ascent();
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.markColor);
    // The bar is 1.5 wide and 6 tall and ends on the baseline; the label starts 3 after it.
    painter.drawRoundedRect(QRectF(column.left(), baseline - 6, 1.5, 6), 0.75, 0.75);
    painter.setFont(look.eyebrowFont);
    painter.setPen(look.markColor);
    painter.drawText(QPointF(column.left() + 1.5 + 3, baseline), look.eyebrowLabel);
    // Each item moves y down by its font's full line height plus itemSpacing.
    y += eyebrowMetrics.height() + itemSpacing;

    const QFontMetricsF titleMetrics(look.titleFont);
    painter.setFont(look.titleFont);
    painter.setPen(style.primaryText);
    painter.drawText(QPointF(column.left(), y + titleMetrics.ascent()),
                     QCoreApplication::translate("kestova::ThemeMockup", "Aa"));
    y += titleMetrics.height() + itemSpacing;

    QColor line = style.mutedText;
    line.setAlphaF(0.55f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    // Two bars at 78% and 64% of the column width; for a width of 56 the column is 40, so the bars
    // are 31.2 and 25.6 long.
    for (const qreal fraction : {0.78, 0.64}) {
        painter.drawRoundedRect(QRectF(column.left(), y, column.width() * fraction, 1.5), 0.75,
                                0.75);
        y += 1.5 + itemSpacing;
    }
    // Restored before the outline so the stroke, which lies half outside the path, is not cut by
    // the clip.
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(hairline, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

ThemeMockup::ThemeMockup(Theme theme, const QColor &accent, qreal width, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_accent(accent), m_width(width)
{
    // The size is fixed once, which holds because the width has no setter.
    setFixedSize(sizeHint());
}

void ThemeMockup::setTheme(Theme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

void ThemeMockup::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

QSize ThemeMockup::sizeHint() const
{
    // A width of 56 gives a height of 34.72, so the hint is 56×35.
    return {int(std::ceil(m_width)), int(std::ceil(themeMockupHeight(m_width)))};
}

void ThemeMockup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The hairline is resolved against this widget at each paint, so the outline follows the
    // current appearance.
    paintThemeMockup(painter, QPointF(0, 0), m_width, m_theme, m_accent,
                     hairlineColor().resolved(this));
}

} // namespace kestova
