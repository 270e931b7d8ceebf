/*
 * Builds the fixed-size symbol button of the presenter bar. It also provides helpers shared with
 * other borderless controls: the opacity for pressed or disabled states, tooltips escaped to show
 * literally, and help texts that name a shortcut.
 */
#include "presentation/presenter_button.h"

#include "resources/symbol_icons.h"

#include <QKeySequence>
#include <QPainter>

namespace kestova {

PresenterButton::PresenterButton(const QString &symbol, const QString &helpText,
                                 const QColor &color, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_color(color)
{
    setToolTip(plainToolTip(helpText));
    setAccessibleName(helpText);
    // Without focus, a click leaves keyboard focus wherever it was.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(frameSize);
}

void PresenterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(pressedOpacity(*this));
    // Centres the symbol square in the button: on the 26 × 22 frame with a 17-pixel side, its
    // top-left lands at (4.5, 2.5).
    const QRectF symbolRect(QPointF(width() - symbolSide, height() - symbolSide) / 2,
                            QSizeF(symbolSide, symbolSide));
    paintSymbol(painter, m_symbol, symbolRect, m_color);
}

qreal pressedOpacity(const QAbstractButton &button)
{
    // Disabled is checked first, so a disabled button reads 0.35 even while it is down.
    if (!button.isEnabled())
        return 0.35;
    return button.isDown() ? 0.55 : 1.0;
}

QString plainToolTip(const QString &text)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}

QString helpWithShortcut(const QString &text, const QKeySequence &shortcut)
{
    return QStringLiteral("%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText));
}

} // namespace kestova
