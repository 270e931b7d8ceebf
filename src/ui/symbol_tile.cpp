/*
 * Paints a rounded square filled with the accent background, with the symbol centred on it in the
 * accent foreground; the widget is fixed at the tile size rounded up, so 25.5 gives 26 by 26.
 */
#include "symbol_tile.h"

#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestova {

SymbolTile::SymbolTile(const QString &symbol, qreal size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_size(size)
{
    setFixedSize(sizeHint());
}

QRectF SymbolTile::symbolRect() const
{
    const qreal side = m_size * 0.42;
    // At size 40 the symbol square is 16.8 wide, inset 11.6 on each side.
    return {(m_size - side) / 2, (m_size - side) / 2, side, side};
}

QSize SymbolTile::sizeHint() const
{
    const int side = std::ceil(m_size);
    return {side, side};
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, m_size, m_size), cornerRadius(), cornerRadius());
    painter.fillPath(tile, accentBackgroundColor().resolved(this));
    paintSymbol(painter, m_symbol, symbolRect(), accentForegroundColor().resolved(this));
}

} // namespace kestova
