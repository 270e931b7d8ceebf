#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace kestova {

// The resource path of a symbol's icon ("globe" is ":/icons/globe.svg").
QString symbolPath(QStringView name);

// True when an icon of that symbol name exists.
bool hasSymbol(QStringView name);

// Draws a symbol in one colour, as large as fits into `rect` with its aspect
// kept, centred. Draws nothing for an unknown name. Safe on any thread.
void paintSymbol(QPainter &painter, QStringView name, const QRectF &rect, const QColor &color);

// A symbol drawn in one colour on a transparent square of `size` logical
// pixels, sharp at the given device pixel ratio. Main thread only.
QPixmap symbolPixmap(QStringView name, int size, const QColor &color, qreal devicePixelRatio);

} // namespace kestova
