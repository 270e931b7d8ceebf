/*
 * Draws the kit's push buttons: KitButtonStyle paints the rounded fill, the optional border, the
 * focus ring and the label, and it takes the colours from its subclasses. PrimaryButtonStyle and
 * SecondaryButtonStyle each have one shared instance owned by qApp. applyTo sets the style, the
 * label font and the fixed height on a button. sizeFromContents gives the width as the label's
 * advance plus the padding on both sides, so a button's size follows its text. Any other control
 * or option goes to the proxied application style.
 */
#include "button_styles.h"

#include "ui/color_tokens.h"
#include "ui/focus_ring.h"
#include "ui/font_tokens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>

namespace kestova {

namespace {

// The styles live as long as the application object, which owns them, so
// that they never outlive the widgets' platform resources.
template <typename Style> Style *sharedStyle()
{
    // If qApp deletes the style, the QPointer clears and the next call makes a new one.
    static QPointer<Style> style;
    if (!style) {
        style = new Style;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

// Qt would otherwise proxy the desktop's style, whatever the application's.
KitButtonStyle::KitButtonStyle(int horizontalPadding, qreal pressedOpacity)
    : QProxyStyle(QApplication::style()->name()), m_horizontalPadding(horizontalPadding),
      m_pressedOpacity(pressedOpacity)
{}

QFont KitButtonStyle::labelFont()
{
    return systemFont(12, QFont::Medium);
}

void KitButtonStyle::applyTo(QAbstractButton *button, KitButtonStyle *style)
{
    button->setStyle(style);
    button->setFont(labelFont());
    button->setFixedHeight(height);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->updateGeometry();
}

// No border by default; only the secondary style draws one.
void KitButtonStyle::drawBorder(QPainter *, const QRectF &, const QPalette &) const
{}

void KitButtonStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    const auto *buttonOption = qstyleoption_cast<const QStyleOptionButton *>(option);
    // Other elements, or options that are not button options, go to the proxied style unchanged.
    if (element != CE_PushButton || !buttonOption) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & State_Sunken;
    const QRectF rect = option->rect;
    // The fill shrinks inside the rect when a focus ring must be drawn around it.
    const QRectF fill = fillInsideFocusRing(widget, rect);
    // The radius drops by a quarter of the width lost. For example, a rect 100 wide with a fill 94
    // wide gives 8 - 6/4 = 6.5.
    const qreal fillRadius = cornerRadius - (rect.width() - fill.width()) / 4;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The opacity dims the fill, the ring and the label together.
    painter->setOpacity(pressed ? m_pressedOpacity : 1.0);
    QPainterPath shape;
    shape.addRoundedRect(fill, fillRadius, fillRadius);
    painter->fillPath(shape, fillColor(option->palette));
    drawBorder(painter, fill, option->palette);
    // The ring is drawn only when the fill was inset for it.
    if (fill != rect)
        paintFocusRing(*painter, widget, rect, cornerRadius);
    painter->setFont(labelFont());
    painter->setPen(labelColor(option->palette, enabled));
    // The label is centred in the whole rect, not the fill, so it stays in place whether or not
    // the ring shows. The mnemonic letter is underlined, not written with its '&'.
    painter->drawText(rect, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
                      buttonOption->text);
    painter->restore();
}

QSize KitButtonStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                       const QSize &size, const QWidget *widget) const
{
    const auto *buttonOption = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (type != CT_PushButton || !buttonOption)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const QFontMetrics metrics(labelFont());
    QString label = buttonOption->text;
    // Mnemonic markers take no width. For example, "&Open" in the primary style measures as "Open"
    // plus 2 × 14 pixels.
    label.remove(QLatin1Char('&'));
    return {metrics.horizontalAdvance(label) + 2 * m_horizontalPadding, height};
}

PrimaryButtonStyle::PrimaryButtonStyle() : KitButtonStyle(14, 0.85)
{}

PrimaryButtonStyle *PrimaryButtonStyle::shared()
{
    return sharedStyle<PrimaryButtonStyle>();
}

QColor PrimaryButtonStyle::fillColor(const QPalette &palette) const
{
    return primaryButtonColor().resolved(palette);
}

QColor PrimaryButtonStyle::labelColor(const QPalette &, bool) const
{
    return Qt::white;
}

SecondaryButtonStyle::SecondaryButtonStyle() : KitButtonStyle(12, 0.75)
{}

SecondaryButtonStyle *SecondaryButtonStyle::shared()
{
    return sharedStyle<SecondaryButtonStyle>();
}

QColor SecondaryButtonStyle::fillColor(const QPalette &palette) const
{
    return subtleFillColor().resolved(palette);
}

QColor SecondaryButtonStyle::labelColor(const QPalette &palette, bool enabled) const
{
    return (enabled ? primaryTextColor() : tertiaryTextColor()).resolved(palette);
}

void SecondaryButtonStyle::drawBorder(QPainter *painter, const QRectF &rect,
                                      const QPalette &palette) const
{
    // The line lies inside the shape, so the button keeps its size.
    const qreal inset = 0.5;
    // A 1-pixel pen centred on a line inset by 0.5 covers only pixels inside the rect. The radius
    // is reduced by the same amount so the curve follows the fill.
    painter->setPen(QPen(hairlineColor().resolved(palette), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                             cornerRadius - inset);
}

} // namespace kestova
