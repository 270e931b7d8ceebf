#pragma once

#include <QRegion>

class QWidget;

namespace kestova {

// Whether the desktop blends a window's translucent pixels with what lies
// below it. On X11 that takes a compositing manager, which holds the
// "_NET_WM_CM_S<n>" selection of each screen n; without one the X server
// shows those pixels as they are, and what should be clear turns black.
bool desktopBlendsTranslucentWindows();

// The pixels a rounded rectangle of `radius` over `rect` covers: those
// whose centre lies inside it.
QRegion roundedRegion(const QRect &rect, qreal radius);

// Makes `popup`, a window not shown yet that paints a rounded rectangle of
// `radius` over its whole area, show only that shape: with a clear
// background where the desktop blends translucent windows, else cut to the
// shape, so that no square corners show around it.
void showRoundedOnly(QWidget *popup, qreal radius);

} // namespace kestova
