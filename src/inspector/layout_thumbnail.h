#pragma once

#include "model/deck.h"

#include <QWidget>

class QPainter;

namespace kestova {

// The thumbnail's height and the size of its content area for a width.
constexpr qreal layoutThumbnailHeight(qreal width)
{
    return width * 0.6;
}
constexpr qreal layoutThumbnailInset = 6;

// Draws the schematic picture of a layout at a position (the position is
// read only for web and image slides), `width` wide, with its top-left corner
// at `origin`, in the kit's colours of the light or the dark appearance.
void paintLayoutThumbnail(QPainter &painter, const QPointF &origin, qreal width, SlideLayout layout,
                          SlidePosition position, bool dark);

class LayoutThumbnail : public QWidget
{
    Q_OBJECT

public:
    LayoutThumbnail(SlideLayout layout, SlidePosition position, qreal width,
                    QWidget *parent = nullptr);

    SlideLayout layout() const { return m_layout; }
    SlidePosition position() const { return m_position; }
    void setLayoutAndPosition(SlideLayout layout, SlidePosition position);
    qreal thumbnailWidth() const { return m_width; }
    QSizeF thumbnailSize() const { return {m_width, layoutThumbnailHeight(m_width)}; }
    QRectF contentRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SlideLayout m_layout;
    SlidePosition m_position;
    qreal m_width;
};

} // namespace kestova
