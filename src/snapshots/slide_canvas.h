#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

class QPainter;
class QPaintDevice;
class QPen;

namespace kestova {

// A rectangle in slide coordinates: origin at the bottom left of the slide,
// y growing upwards, so `maxY` is the top edge.
struct SlideBox
{
    qreal x = 0;
    qreal y = 0;
    qreal width = 0;
    qreal height = 0;

    qreal maxX() const { return x + width; }
    qreal maxY() const { return y + height; }
    qreal midX() const { return x + width / 2; }
    qreal midY() const { return y + height / 2; }
    SlideBox inset(qreal dx, qreal dy) const
    {
        return {x + dx, y + dy, width - 2 * dx, height - 2 * dy};
    }

    bool operator==(const SlideBox &) const = default;
};

// Snapshot text is laid out against this device of 72 dots per inch, so a
// font's point size is its size in slide units whatever the painter draws on.
const QPaintDevice &pointDevice();

// A text run broken into the lines that are drawn.
struct TextRunLayout
{
    // The visible lines; when text was left over, the last one ends in "…".
    QStringList lines;
    qreal ascent = 0;
    qreal lineHeight = 0;
    // Independent of the text: the maximum lines or the box, whichever is lower.
    qreal reservedHeight = 0;

    bool operator==(const TextRunLayout &) const = default;
};

// Wraps text at word boundaries (anywhere inside a word too long for a line)
// into at most `maxLines` lines that fit into `boxHeight`, always at least
// one. Line breaks in the text start new lines.
TextRunLayout layoutTextRun(const QString &text, const QFont &font, qreal width, qreal boxHeight,
                            int maxLines);

// Draws on a painter in slide coordinates. The painter keeps its usual
// coordinates (origin top left); every position passes through `toDevice`.
class SlideCanvas
{
public:
    // The slide covers (0, 0, size) of the painter's coordinates.
    SlideCanvas(QPainter &painter, QSizeF size);

    SlideBox bounds() const { return {0, 0, m_size.width(), m_size.height()}; }

    QPointF toDevice(QPointF point) const;
    QRectF toDevice(const SlideBox &box) const;
    // Device pixels per slide unit, for sizing images to what is drawn.
    qreal deviceScale() const;

    void fillRect(const SlideBox &box, const QColor &color);
    void fillRoundedRect(const SlideBox &box, qreal radius, const QColor &color);
    void strokeRoundedRect(const SlideBox &box, qreal radius, const QPen &pen);
    void fillEllipse(const SlideBox &box, const QColor &color);
    // One path of open subpaths, each through its points.
    void strokePath(const QList<QList<QPointF>> &subpaths, const QPen &pen);
    // Draws the whole image into `target`, cut at `clip`.
    void drawImage(const QImage &image, const SlideBox &target, const SlideBox &clip,
                   qreal opacity);
    void drawSymbol(QStringView name, const SlideBox &box, const QColor &color, qreal opacity);

    // Draws text from the top of the box downwards, line height the font's
    // ascent and descent plus max(0.18 × size, 1); returns the height reserved.
    qreal drawTextRun(const QString &text, QFont font, const QColor &color, const SlideBox &box,
                      int maxLines, qreal kern = 0, Qt::Alignment alignment = Qt::AlignLeft);

private:
    QPainter &m_painter;
    QSizeF m_size;
};

} // namespace kestova
