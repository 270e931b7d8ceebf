/*
 * Draws schematic previews of slide layouts: capsule bars stand for text, rounded tiles with a
 * globe or photo symbol stand for media, and three small cards stand for decisions.
 * paintLayoutThumbnail resolves one colour set, draws the rounded frame, insets it by
 * layoutThumbnailInset and dispatches on the layout, and media layouts are split further by
 * position. LayoutThumbnail wraps that function in a fixed-size widget that repaints only when its
 * layout or position changes.
 */
#include "layout_thumbnail.h"

#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestova {

namespace {

// The colours resolved once for one appearance and handed to every helper below.
struct Colors
{
    QColor primary;
    QColor secondary;
    QColor surface;
    QColor hairline;
    QColor tile;
    QColor symbol;
};

// fraction is the share of the area's width; primary picks the primary text colour, otherwise the
// secondary one.
struct Bar
{
    bool primary;
    qreal fraction;
    qreal height;
};

// Bars stacked from the top of `area`, `spacing` apart; returns where the
// next item would start.
qreal paintBars(QPainter &painter, const QRectF &area, std::initializer_list<Bar> bars,
                qreal spacing, const Colors &colors, qreal top)
{
    qreal y = top;
    for (const Bar &bar : bars) {
        QPainterPath capsule;
        // A corner radius of half the height gives round capsule ends. Bars are not clipped to the
        // area's height.
        capsule.addRoundedRect(QRectF(area.left(), y, area.width() * bar.fraction, bar.height),
                               bar.height / 2, bar.height / 2);
        painter.fillPath(capsule, bar.primary ? colors.primary : colors.secondary);
        // The returned y includes the trailing spacing: bars 2.5, 1.5 and 1.5 high with spacing 3
        // from top 0 return 14.5.
        y += bar.height + spacing;
    }
    return y;
}

void paintTextColumn(QPainter &painter, const QRectF &area, const Colors &colors)
{
    paintBars(painter, area, {{true, 0.65, 2.5}, {false, 0.85, 1.5}, {false, 0.75, 1.5}}, 3, colors,
              area.top());
}

void paintMediaTile(QPainter &painter, const QRectF &area, SlideLayout layout, qreal symbolSize,
                    const Colors &colors)
{
    QPainterPath tile;
    tile.addRoundedRect(area, 2, 2);
    painter.fillPath(tile, colors.tile);
    // The symbol square is centred on the tile; intersecting keeps it inside a tile smaller than
    // symbolSize.
    const QRectF symbol(area.center() - QPointF(symbolSize / 2, symbolSize / 2),
                        QSizeF(symbolSize, symbolSize));
    paintSymbol(painter, layout == SlideLayout::web ? u"globe" : u"photo", symbol.intersected(area),
                colors.symbol);
}

void paintMedia(QPainter &painter, const QRectF &area, SlideLayout layout, SlidePosition position,
                const Colors &colors)
{
    constexpr qreal spacing = 3;
    // Two halves with a gap of 3: a 120-wide thumbnail has a 108×60 area, so halfWidth is 52.5,
    // the right half starts at 55.5, and halfHeight is 28.5.
    const qreal halfWidth = (area.width() - spacing) / 2;
    const qreal halfHeight = (area.height() - spacing) / 2;
    switch (position) {
    case SlidePosition::full:
        paintMediaTile(painter, area, layout, 12, colors);
        return;
    // Left puts the media on the left half and the text column on the right.
    case SlidePosition::left:
        paintMediaTile(painter, QRectF(area.left(), area.top(), halfWidth, area.height()), layout,
                       9, colors);
        paintTextColumn(painter,
                        QRectF(area.right() - halfWidth, area.top(), halfWidth, area.height()),
                        colors);
        return;
    case SlidePosition::right:
        paintTextColumn(painter, QRectF(area.left(), area.top(), halfWidth, area.height()), colors);
        paintMediaTile(painter,
                       QRectF(area.right() - halfWidth, area.top(), halfWidth, area.height()),
                       layout, 9, colors);
        return;
    case SlidePosition::topBottom:
        paintMediaTile(painter, QRectF(area.left(), area.top(), area.width(), halfHeight), layout,
                       9, colors);
        paintTextColumn(painter,
                        QRectF(area.left(), area.bottom() - halfHeight, area.width(), halfHeight),
                        colors);
        return;
    case SlidePosition::inText: {
        // Two bars first, then the tile fills what is left: the bars end 10 below the top, leaving
        // a tile 50 high in a 60-high area.
        const qreal top = paintBars(painter, area, {{true, 0.55, 2.5}, {false, 0.75, 1.5}}, spacing,
                                    colors, area.top());
        paintMediaTile(painter, QRectF(area.left(), top, area.width(), area.bottom() - top), layout,
                       9, colors);
        return;
    }
    }
}

void paintDecisions(QPainter &painter, const QRectF &area, const Colors &colors)
{
    // A title bar 3 high with spacing 4 puts the cards 7 below the top. Three cards 14 high share
    // the width: (108 − 6) / 3 = 34 each.
    const qreal top = paintBars(painter, area, {{true, 0.5, 3}}, 4, colors, area.top());
    constexpr qreal spacing = 3;
    const qreal cardWidth = (area.width() - 2 * spacing) / 3;
    for (int i = 0; i < 3; ++i) {
        QPainterPath card;
        card.addRoundedRect(QRectF(area.left() + i * (cardWidth + spacing), top, cardWidth, 14), 2,
                            2);
        painter.fillPath(card, colors.surface);
        painter.strokePath(card, QPen(colors.hairline, 0.5));
    }
}

void paintCallout(QPainter &painter, const QRectF &area, const Colors &colors)
{
    constexpr qreal spacing = 3;
    // The block's height without trailing spacing is 4 + 3 + 2 = 9. It is centred vertically, so
    // in a 60-high area it starts 25.5 down.
    const qreal height = 4 + spacing + 2;
    paintBars(painter, area, {{true, 0.75, 4}, {false, 0.45, 2}}, spacing, colors,
              area.top() + (area.height() - height) / 2);
}

} // namespace

void paintLayoutThumbnail(QPainter &painter, const QPointF &origin, qreal width, SlideLayout layout,
                          SlidePosition position, bool dark)
{
    const Colors colors{
        primaryTextColor().resolved(dark),      secondaryTextColor().resolved(dark),
        subtleFillColor().resolved(dark),       hairlineColor().resolved(dark),
        accentBackgroundColor().resolved(dark), accentForegroundColor().resolved(dark)};
    // Saving and restoring keeps the antialiasing hint from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(origin, QSizeF(width, layoutThumbnailHeight(width)));
    QPainterPath background;
    background.addRoundedRect(frame, 6, 6);
    painter.fillPath(background, colors.surface);
    painter.strokePath(background, QPen(colors.hairline, 0.5));

    const QRectF area = frame.adjusted(layoutThumbnailInset, layoutThumbnailInset,
                                       -layoutThumbnailInset, -layoutThumbnailInset);
    // Only the web and image cases read the position; the other layouts ignore it.
    switch (layout) {
    case SlideLayout::regular:
        paintBars(painter, area, {{true, 0.55, 3}, {false, 0.85, 2}, {false, 0.70, 2}}, 4, colors,
                  area.top());
        break;
    case SlideLayout::callout:
        paintCallout(painter, area, colors);
        break;
    case SlideLayout::decisions:
        paintDecisions(painter, area, colors);
        break;
    case SlideLayout::web:
    case SlideLayout::image:
        paintMedia(painter, area, layout, position, colors);
        break;
    }
    painter.restore();
}

LayoutThumbnail::LayoutThumbnail(SlideLayout layout, SlidePosition position, qreal width,
                                 QWidget *parent)
    : QWidget(parent), m_layout(layout), m_position(position), m_width(width)
{
    // The size is fixed once from the width given here; the width has no setter.
    setFixedSize(sizeHint());
}

void LayoutThumbnail::setLayoutAndPosition(SlideLayout layout, SlidePosition position)
{
    // An unchanged pair returns early so no repaint is queued.
    if (layout == m_layout && position == m_position)
        return;
    m_layout = layout;
    m_position = position;
    update();
}

QRectF LayoutThumbnail::contentRect() const
{
    // The same inset rectangle as the painted content area, in the widget's own coordinates.
    return QRectF(QPointF(), thumbnailSize())
        .adjusted(layoutThumbnailInset, layoutThumbnailInset, -layoutThumbnailInset,
                  -layoutThumbnailInset);
}

QSize LayoutThumbnail::sizeHint() const
{
    // Rounds up so a fractional thumbnail is not cut off: width 100.5 gives 101, and its height
    // 60.3 gives 61.
    return {int(std::ceil(m_width)), int(std::ceil(layoutThumbnailHeight(m_width)))};
}

void LayoutThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The appearance is read from the palette at each paint, so a palette change shows at the next
    // repaint.
    paintLayoutThumbnail(painter, QPointF(0, 0), m_width, m_layout, m_position,
                         isDarkAppearance(palette()));
}

} // namespace kestova
