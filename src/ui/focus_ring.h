#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace kestova {

// True when `widget` has the focus and the user moves it with the keyboard:
// only then do the kit's controls draw a ring, as a mouse user needs none.
bool showsFocusRing(const QWidget *widget);

// The kit's focus ring: an accent-coloured rounded outline just inside
// `rect`.
void paintFocusRing(QPainter &painter, const QWidget *widget, const QRectF &rect, qreal radius);

} // namespace kestova
