#pragma once

#include "model/deck.h"

#include <QWidget>

class QPainter;

namespace kestova {

// A schematic picture of a slide layout at a position: bars for text, small
// cards for decision cards, a tinted tile with a globe or photo for the web
// page or image. It shows no slide content. `width` wide, 0.6 × `width` high,
// with its content inset 6 on every side; the position is read only for web
// and image slides.
void paintLayoutThumbnail(QPainter &painter, const QPointF &topLeft, qreal width,
                          SlideLayout layout, SlidePosition position, bool dark);

// The thumbnail's size and content area at a width, from its top-left corner.
QSizeF layoutThumbnailSize(qreal width);
QRectF layoutThumbnailContentRect(qreal width);

// The thumbnail as a widget of its own size; it only draws and takes no input.
class LayoutThumbnail : public QWidget
{
    Q_OBJECT

public:
    LayoutThumbnail(SlideLayout layout, SlidePosition position, qreal width,
                    QWidget *parent = nullptr);

    SlideLayout slideLayout() const { return m_layout; }
    SlidePosition position() const { return m_position; }
    qreal thumbnailWidth() const { return m_width; }
    void setLayoutAndPosition(SlideLayout layout, SlidePosition position);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SlideLayout m_layout;
    SlidePosition m_position;
    qreal m_width;
};

} // namespace kestova
