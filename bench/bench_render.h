#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace kestova {

// Lays out what waits to be laid out and draws `widget` into `image`, as the
// repaint after a change would.
inline void drawLaidOut(QWidget &widget, QImage &image)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&image);
    widget.render(&painter);
}

} // namespace kestova
