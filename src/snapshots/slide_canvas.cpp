/*
 * Lays out and draws snapshot text and shapes in slide coordinates, whose y axis points up, on a
 * QPainter whose y axis points down. Text is measured against a 72 dpi device, so a point equals a
 * slide unit. layoutTextRun wraps a run into the lines that fit and ends the last one with an
 * ellipsis when text is left over; SlideCanvas::drawTextRun draws those lines on a fixed baseline
 * grid. Every SlideCanvas method passes its positions through toDevice before calling the painter,
 * and those that change the clip or opacity save and restore the painter around the change.
 */
#include "slide_canvas.h"

#include "model/attributed_text.h"
#include "model/slide_functions.h"
#include "resources/symbol_icons.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestova {

namespace {

// A device used only for its metrics: it reports 72 dots per inch, logical and physical, and has
// no paint engine, so it can back font metrics and text layout but cannot be painted on.
class PointDevice final : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        default:
            return QPaintDevice::metric(metric);
        }
    }
};

const QChar ellipsis(0x2026);

// Every kind of line break becomes the layout's own forced line break.
QString withLineSeparators(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype pos = 0; pos < text.size();) {
        // A nonzero length means a line break of that many characters starts at pos; the whole
        // break, however many characters it spans, becomes a single separator.
        if (const qsizetype length = lineBreakLength(text, pos)) {
            result.append(QChar::LineSeparator);
            pos += length;
        } else {
            result.append(text[pos++]);
        }
    }
    return result;
}

QString withoutTrailingSpace(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1].isSpace() || text[end - 1] == QChar::LineSeparator))
        --end;
    return text.first(end).toString();
}

// The longest start of `text` that still fits with an ellipsis after it, cut
// between grapheme clusters.
QString withEllipsis(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    // Cut positions are 0 and then every grapheme boundary up to the text's end, in increasing
    // order, so a cut never splits a character made of several code points.
    QList<qsizetype> cuts{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        cuts.append(finder.position());
    const auto candidate = [&](qsizetype cut) {
        return withoutTrailingSpace(QStringView(text).first(cut)) + ellipsis;
    };
    qsizetype low = 0;
    qsizetype high = cuts.size() - 1;
    // Binary search for the largest cut whose candidate fits, taking width to grow with the cut;
    // mid rounds up so that low = mid always makes progress. Example: with cuts {0, 1, 2, 3} and
    // only the first two candidates fitting, mid 2 is too wide (high 1), mid 1 fits (low 1). When
    // nothing fits, low stays 0 and only the ellipsis is returned.
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(candidate(cuts[mid])) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return candidate(cuts[low]);
}

} // namespace

const QPaintDevice &pointDevice()
{
    static const PointDevice device;
    return device;
}

TextRunLayout layoutTextRun(const QString &text, const QFont &font, qreal width, qreal boxHeight,
                            int maxLines)
{
    const QFontMetricsF metrics(font, &pointDevice());
    TextRunLayout result;
    result.ascent = metrics.ascent();
    // The leading is 18 % of the point size but never under one unit; a 20 pt font with ascent 18
    // and descent 5 gets 18 + 5 + 3.6 = 26.6.
    result.lineHeight =
        metrics.ascent() + metrics.descent() + std::max(0.18 * font.pointSizeF(), 1.0);
    // Example: line height 26.6, box 100, at most 10 lines gives a reserved height of 100 and
    // floor(3.76) = 3 visible lines. A box lower than one line still gets one line, drawn past its
    // bottom, while the reserved height stays the box's.
    result.reservedHeight = std::min(maxLines * result.lineHeight, boxHeight);
    // A small tolerance keeps a line whose height matches the box exactly.
    const int visibleLines =
        std::max(1, int(std::floor(result.reservedHeight / result.lineHeight + 1e-6)));

    const QString paragraphs = withLineSeparators(text);
    QTextLayout layout(paragraphs, font, &pointDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype lastStart = 0;
    qsizetype end = 0;
    while (result.lines.size() < visibleLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lastStart = line.textStart();
        end = line.textStart() + line.textLength();
        result.lines.append(withoutTrailingSpace(
            QStringView(paragraphs).sliced(line.textStart(), line.textLength())));
    }
    layout.endLayout();

    // Left-over text that is not all white space means the run was cut. The ellipsis line is
    // rebuilt from the last line's whole paragraph, up to the next forced break, not only from the
    // line, so the cut may reach into the word the wrap moved on.
    if (!trimmedOfWhitespaceAndNewlines(QStringView(paragraphs).sliced(end)).isEmpty()) {
        qsizetype paragraphEnd = paragraphs.indexOf(QChar::LineSeparator, lastStart);
        if (paragraphEnd < 0)
            paragraphEnd = paragraphs.size();
        result.lines.last() =
            withEllipsis(paragraphs.sliced(lastStart, paragraphEnd - lastStart), metrics, width);
    }
    return result;
}

SlideCanvas::SlideCanvas(QPainter &painter, QSizeF size) : m_painter(painter), m_size(size)
{}

QPointF SlideCanvas::toDevice(QPointF point) const
{
    return {point.x(), m_size.height() - point.y()};
}

QRectF SlideCanvas::toDevice(const SlideBox &box) const
{
    // The box's top edge (maxY) becomes the rectangle's top: y 100 and height 50 on an 810-high
    // slide give device rows 660 to 710.
    return QRectF(toDevice(QPointF(box.x, box.maxY())), toDevice(QPointF(box.maxX(), box.y)));
}

qreal SlideCanvas::deviceScale() const
{
    const QTransform transform = m_painter.deviceTransform();
    // The longer of the two transformed unit axes, so rotation or shear does not hide the scale; a
    // painter scaled by 2 gives 2.
    return std::max(std::hypot(transform.m11(), transform.m12()),
                    std::hypot(transform.m21(), transform.m22()));
}

void SlideCanvas::fillRect(const SlideBox &box, const QColor &color)
{
    m_painter.fillRect(toDevice(box), color);
}

void SlideCanvas::fillRoundedRect(const SlideBox &box, qreal radius, const QColor &color)
{
    QPainterPath path;
    path.addRoundedRect(toDevice(box), radius, radius);
    m_painter.fillPath(path, color);
}

void SlideCanvas::strokeRoundedRect(const SlideBox &box, qreal radius, const QPen &pen)
{
    QPainterPath path;
    path.addRoundedRect(toDevice(box), radius, radius);
    m_painter.strokePath(path, pen);
}

void SlideCanvas::fillEllipse(const SlideBox &box, const QColor &color)
{
    QPainterPath path;
    path.addEllipse(toDevice(box));
    m_painter.fillPath(path, color);
}

void SlideCanvas::strokePath(const QList<QList<QPointF>> &subpaths, const QPen &pen)
{
    QPainterPath path;
    for (const QList<QPointF> &points : subpaths) {
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (i == 0)
                path.moveTo(toDevice(points[i]));
            else
                path.lineTo(toDevice(points[i]));
        }
    }
    m_painter.strokePath(path, pen);
}

void SlideCanvas::drawImage(const QImage &image, const SlideBox &target, const SlideBox &clip,
                            qreal opacity)
{
    // save and restore keep the clip and opacity from reaching later drawing; the clip intersects
    // any clip already set, and the image is stretched over the whole target.
    m_painter.save();
    m_painter.setClipRect(toDevice(clip), Qt::IntersectClip);
    m_painter.setOpacity(opacity);
    m_painter.drawImage(toDevice(target), image);
    m_painter.restore();
}

void SlideCanvas::drawSymbol(QStringView name, const SlideBox &box, const QColor &color,
                             qreal opacity)
{
    m_painter.save();
    m_painter.setOpacity(opacity);
    paintSymbol(m_painter, name, toDevice(box), color);
    m_painter.restore();
}

qreal SlideCanvas::drawTextRun(const QString &text, QFont font, const QColor &color,
                               const SlideBox &box, int maxLines, qreal kern,
                               Qt::Alignment alignment)
{
    // Letter spacing is set before layout so that wrapping and the ellipsis cut measure the spaced
    // text.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    const TextRunLayout run = layoutTextRun(text, font, box.width, box.height, maxLines);
    const QPointF topLeft = toDevice(QPointF(box.x, box.maxY()));
    m_painter.save();
    m_painter.setPen(color);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    for (qsizetype i = 0; i < run.lines.size(); ++i) {
        // Each line is laid out again without wrapping, against the same device, so it stays the
        // single line layoutTextRun made of it.
        QTextLayout layout(run.lines[i], font, &pointDevice());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            continue;
        const qreal slack = box.width - line.naturalTextWidth();
        // Offset inside the box: all the slack for right alignment, half of it for centred, none
        // otherwise; a 300-wide line centred in a 400-wide box moves by 50.
        const qreal dx = alignment & Qt::AlignRight     ? slack
                         : alignment & Qt::AlignHCenter ? slack / 2
                                                        : 0;
        // Every line sits on the font's own baseline grid, even when a
        // fallback font makes one line taller.
        const qreal baseline = topLeft.y() + i * run.lineHeight + run.ascent;
        line.draw(&m_painter, QPointF(topLeft.x() + dx, baseline - line.ascent()));
    }
    m_painter.restore();
    return run.reservedHeight;
}

} // namespace kestova
