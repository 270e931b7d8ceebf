/*
 * Renders a widget into a paint device whose engine records each piece of text instead of drawing
 * it, then groups those records into lines. drawnRuns sizes a RecordingDevice to the widget,
 * renders into it and returns what its RecordingEngine collected. drawnLines drops runs that hold
 * only formatting characters, sorts the rest by baseline and then by x, and joins the runs that
 * share a baseline. It turns each right-to-left run around so that a line reads from the left.
 */
#include "support/drawn_text.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace kestova::test {

namespace {

// Keeps the runs of text painted on it and draws nothing.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QList<DrawnRun> runs;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Only the transform is tracked; drawTextItem maps each origin through it, so an origin given
    // in a translated painter's coordinates is stored in the device's coordinates.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        // The text is kept in stored order; drawnLines reverses right-to-left runs itself.
        runs.append({item.text(), m_transform.map(origin), item.width(),
                     item.renderFlags().testFlag(QTextItem::RightToLeft), item.font()});
    }
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform m_transform;
};

class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size) : m_size(size) {}

    RecordingEngine engine;

    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&engine); }

protected:
    // Reports 96 dots per inch, so sizes in millimetres follow from pixels: a 960-pixel width is
    // 960 * 254 / 960 = 254 mm, that is ten inches.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize m_size;
};

// Drops the characters of the Unicode format category, such as direction marks, which take no
// visible place.
QString visible(const QString &text)
{
    QString shown = text;
    shown.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return shown;
}

// Reverses by code point through UCS-4, so a surrogate pair stays whole: "abc" becomes "cba".
QString turnedAround(const QString &text)
{
    QList<uint> points = text.toUcs4();
    std::reverse(points.begin(), points.end());
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

} // namespace

QList<DrawnRun> drawnRuns(QWidget &widget)
{
    RecordingDevice device(widget.size());
    widget.render(&device);
    return device.engine.runs;
}

QList<DrawnLine> drawnLines(QWidget &widget)
{
    QList<DrawnRun> runs = drawnRuns(widget);
    // Runs that would show nothing are dropped before grouping, so they cannot open a line of
    // their own.
    runs.removeIf([](const DrawnRun &run) { return visible(run.text).isEmpty(); });
    // The runs of a line share its baseline.
    std::stable_sort(runs.begin(), runs.end(), [](const DrawnRun &a, const DrawnRun &b) {
        // Baselines within half a pixel count as one, so runs at y 10.0 and 10.3 are ordered by x
        // alone.
        if (std::abs(a.origin.y() - b.origin.y()) > 0.5)
            return a.origin.y() < b.origin.y();
        return a.origin.x() < b.origin.x();
    });
    QList<DrawnLine> lines;
    qreal baseline = 0;
    for (const DrawnRun &run : std::as_const(runs)) {
        // A line starts at its first run; after the sort that run is its leftmost, which gives the
        // line's left edge.
        if (lines.isEmpty() || std::abs(run.origin.y() - baseline) > 0.5) {
            lines.append(DrawnLine{run.origin.x(), {}});
            baseline = run.origin.y();
        }
        const QString shown = visible(run.text);
        lines.last().text += run.rightToLeft ? turnedAround(shown) : shown;
    }
    return lines;
}

} // namespace kestova::test
