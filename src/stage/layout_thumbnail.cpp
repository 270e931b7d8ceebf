/*
 * Draws schematic pictures of slide layouts with QPainter, in a frame whose height is 0.6 of its
 * width, and wraps that drawing in a fixed-size widget. paintLayoutThumbnail resolves one colour
 * set for the light or dark look, draws the rounded frame, then picks a painter by layout: stacked
 * rounded bars for text, a title bar over three outlined cards for decisions, and for web and
 * image slides a tinted tile with a symbol placed by the slide position. All sizes are in the
 * thumbnail's own coordinates, translated to `topLeft`, with the painter state saved and restored
 * around it.
 */
#include "stage/layout_thumbnail.h"

#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestova {

namespace {

// A 56-wide thumbnail is 56 × 0.6 = 33.6 high.
constexpr qreal heightRatio = 0.6;
// At width 56 the content area is 44 × 21.6, starting at (6, 6).
constexpr qreal inset = 6;
constexpr qreal cornerRadius = 6;

struct Colors
{
    QColor primary;
    QColor secondary;
    QColor surface;
    QColor hairline;
    QColor tile;
    QColor symbol;
};

// The tile and its symbol take the accent background and foreground; the rest take the neutral
// text, fill and hairline tokens.
Colors colorsFor(bool dark)
{
    return {primaryTextColor().resolved(dark),      secondaryTextColor().resolved(dark),
            subtleFillColor().resolved(dark),       hairlineColor().resolved(dark),
            accentBackgroundColor().resolved(dark), accentForegroundColor().resolved(dark)};
}

// `fraction` is the share of the available width the bar spans; a corner radius of half its height
// gives it round ends.
struct Bar
{
    bool primary;
    qreal fraction;
    qreal height;
};

// Bars stacked from `top` at the leading edge of `width`; returns the y below
// the last one.
qreal paintBars(QPainter &painter, const Colors &colors, qreal left, qreal top, qreal width,
                qreal spacing, std::initializer_list<Bar> bars)
{
    // Spacing goes only between bars. For the regular layout from top 6 with spacing 4 and heights
    // 3, 2, 2, the bars end at 6 + 3 + 4 + 2 + 4 + 2 = 21.
    qreal y = top;
    bool first = true;
    for (const Bar &bar : bars) {
        if (!first)
            y += spacing;
        first = false;
        painter.setBrush(bar.primary ? colors.primary : colors.secondary);
        painter.drawRoundedRect(QRectF(left, y, bar.fraction * width, bar.height), bar.height / 2,
                                bar.height / 2);
        y += bar.height;
    }
    return y;
}

// Adds the same spacing and heights that paintBars advances over, so callers can centre a stack
// before drawing it; the callout's bars 4 and 2 with spacing 3 give 9.
qreal barsHeight(qreal spacing, std::initializer_list<Bar> bars)
{
    qreal height = spacing * qreal(bars.size() - 1);
    for (const Bar &bar : bars)
        height += bar.height;
    return height;
}

void paintMediaTile(QPainter &painter, const Colors &colors, const QRectF &rect, SlideLayout layout,
                    qreal symbolSize)
{
    painter.setBrush(colors.tile);
    painter.drawRoundedRect(rect, 2, 2);
    // A square of `symbolSize` centred on the tile.
    const QRectF symbol(rect.center().x() - symbolSize / 2, rect.center().y() - symbolSize / 2,
                        symbolSize, symbolSize);
    // Web slides get the globe; image slides get the photo.
    paintSymbol(painter, layout == SlideLayout::web ? u"globe" : u"photo", symbol, colors.symbol);
}

void paintTextColumn(QPainter &painter, const Colors &colors, const QRectF &rect)
{
    // A title bar followed by two thinner, shorter body lines.
    paintBars(painter, colors, rect.left(), rect.top(), rect.width(), 3,
              {{true, 0.65, 2.5}, {false, 0.85, 1.5}, {false, 0.75, 1.5}});
}

void paintMedia(QPainter &painter, const Colors &colors, const QRectF &content, SlideLayout layout,
                SlidePosition position)
{
    constexpr qreal gap = 3;
    switch (position) {
    case SlidePosition::full:
        paintMediaTile(painter, colors, content, layout, 12);
        return;
    case SlidePosition::left:
    case SlidePosition::right: {
        // Content width 44 with a gap of 3 gives halves of 20.5; the trailing half starts 20.5
        // left of the right edge, so the gap lies between them.
        const qreal half = (content.width() - gap) / 2;
        const QRectF leading(content.left(), content.top(), half, content.height());
        const QRectF trailing(content.right() - half, content.top(), half, content.height());
        // The left position puts the media first and the text after it; right swaps the two
        // halves.
        const bool mediaFirst = position == SlidePosition::left;
        paintMediaTile(painter, colors, mediaFirst ? leading : trailing, layout, 9);
        // The text column's bars sit at its top; the row centres the two
        // equally tall halves, so the column keeps the full height.
        paintTextColumn(painter, colors, mediaFirst ? trailing : leading);
        return;
    }
    case SlidePosition::topBottom: {
        // The media takes the upper half and the text column the lower, with the gap between.
        const qreal half = (content.height() - gap) / 2;
        paintMediaTile(painter, colors,
                       QRectF(content.left(), content.top(), content.width(), half), layout, 9);
        paintTextColumn(painter, colors,
                        QRectF(content.left(), content.bottom() - half, content.width(), half));
        return;
    }
    case SlidePosition::inText: {
        // Two bars for title and body at the top; the tile fills what remains below them after one
        // more gap.
        const qreal below =
            paintBars(painter, colors, content.left(), content.top(), content.width(), gap,
                      {{true, 0.55, 2.5}, {false, 0.75, 1.5}});
        paintMediaTile(
            painter, colors,
            QRectF(content.left(), below + gap, content.width(), content.bottom() - below - gap),
            layout, 9);
        return;
    }
    }
}

void paintDecisions(QPainter &painter, const Colors &colors, const QRectF &content)
{
    constexpr qreal spacing = 4;
    constexpr qreal cardGap = 3;
    // The title bar, then one more spacing, gives the top of the cards.
    const qreal top = paintBars(painter, colors, content.left(), content.top(), content.width(),
                                spacing, {{true, 0.5, 3}}) +
                      spacing;
    // Three cards and two gaps share the width: at content width 44 each card is (44 − 6) / 3 ≈
    // 12.67 wide and 14 high.
    const qreal cardWidth = (content.width() - 2 * cardGap) / 3;
    painter.setPen(QPen(colors.hairline, 0.5));
    painter.setBrush(colors.surface);
    for (int i = 0; i < 3; ++i)
        painter.drawRoundedRect(
            QRectF(content.left() + i * (cardWidth + cardGap), top, cardWidth, 14), 2, 2);
    // The pen is cleared again so later fills draw without an outline.
    painter.setPen(Qt::NoPen);
}

} // namespace

QSizeF layoutThumbnailSize(qreal width)
{
    return {width, width * heightRatio};
}

QRectF layoutThumbnailContentRect(qreal width)
{
    // The inset comes off every side of the frame.
    return QRectF(QPointF(0, 0), layoutThumbnailSize(width)).adjusted(inset, inset, -inset, -inset);
}

void paintLayoutThumbnail(QPainter &painter, const QPointF &topLeft, qreal width,
                          SlideLayout layout, SlidePosition position, bool dark)
{
    const Colors colors = colorsFor(dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    const QRectF frame(QPointF(0, 0), layoutThumbnailSize(width));
    painter.setPen(QPen(colors.hairline, 0.5));
    painter.setBrush(colors.surface);
    // Pulled in by half the 0.5 pen width so the hairline lies fully inside the frame.
    painter.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
    // Nothing drawn after the frame carries an outline.
    painter.setPen(Qt::NoPen);

    const QRectF content = layoutThumbnailContentRect(width);
    switch (layout) {
    case SlideLayout::regular:
        paintBars(painter, colors, content.left(), content.top(), content.width(), 4,
                  {{true, 0.55, 3}, {false, 0.85, 2}, {false, 0.70, 2}});
        break;
    case SlideLayout::callout: {
        const std::initializer_list<Bar> bars{{true, 0.75, 4}, {false, 0.45, 2}};
        // Centres the stack: the centre y of the content minus half of the 9 the stack takes.
        const qreal top = content.center().y() - barsHeight(3, bars) / 2;
        paintBars(painter, colors, content.left(), top, content.width(), 3, bars);
        break;
    }
    case SlideLayout::decisions:
        paintDecisions(painter, colors, content);
        break;
    case SlideLayout::web:
    case SlideLayout::image:
        paintMedia(painter, colors, content, layout, position);
        break;
    }
    painter.restore();
}

LayoutThumbnail::LayoutThumbnail(SlideLayout layout, SlidePosition position, qreal width,
                                 QWidget *parent)
    : QWidget(parent), m_layout(layout), m_position(position), m_width(width)
{
    // Clicks go through to the widget under it, such as the picker row it leads.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LayoutThumbnail::setLayoutAndPosition(SlideLayout layout, SlidePosition position)
{
    // An unchanged layout and position schedule no repaint.
    if (layout == m_layout && position == m_position)
        return;
    m_layout = layout;
    m_position = position;
    update();
}

QSize LayoutThumbnail::sizeHint() const
{
    const QSizeF size = layoutThumbnailSize(m_width);
    // Rounded up so a fractional height such as 33.6 gets 34 pixels and is not cut short.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void LayoutThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Light or dark is judged from the widget's palette, not passed in.
    paintLayoutThumbnail(painter, QPointF(0, 0), m_width, m_layout, m_position,
                         isDarkAppearance(palette()));
}

} // namespace kestova
