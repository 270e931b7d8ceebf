/*
 * Paints a slide body as the presenter sees it. Each step's render items become blocks of
 * QTextLayout lines, which arrange builds and m_blocks caches until the content or the size
 * changes. setContent stores the steps and theme and marks the layout stale. setShownSteps sets
 * how many steps show, either at once or through a 220 ms animation that blends each step's shown
 * value from where it stood. paintEvent lays out lazily, then draws every block at its step's
 * opacity, shifted down by up to hiddenOffset as it fades. sizeHint measures the same arrangement
 * without keeping it, and stops at the taller of the window and the screen.
 */
#include "presented_body.h"

#include "stage/body_text_format.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScreen>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kestova {

// One laid-out body line: its own text layout, whose wrapped lines sit at y offsets from zero,
// placed at `position` in the widget and drawn in `color`.
struct PresentedBody::Line
{
    std::unique_ptr<QTextLayout> layout;
    QPointF position;
    QColor color;
};

// The lines of one render item, together with the reveal step whose opacity and offset they are
// drawn with.
struct PresentedBody::Block
{
    qsizetype step = 0;
    // The code block's background; null for an ordinary line.
    QRectF background;
    std::vector<Line> lines;
};

PresentedBody::PresentedBody(QWidget *parent)
    : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    // Mouse events pass through to whatever lies under the body; the animation only runs a 0 to 1
    // progress, which the lambda below turns into per-step shown values.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_animation->setDuration(220);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        for (qsizetype i = 0; i < m_shown.size(); ++i) {
            const qreal target = i < m_shownSteps ? 1.0 : 0.0;
            // Each step moves from its value at the animation's start toward 1 if it is among the
            // first m_shownSteps, else toward 0; a step missing from the start values starts at
            // its target. Going from 1 shown step to 2, step 1 goes from 0 to 1 and at t = 0.5
            // draws at opacity 0.5, offset 3.
            m_shown[i] = m_animationFrom.value(i, target) * (1 - t) + target * t;
        }
        update();
    });
}

PresentedBody::~PresentedBody() = default;

void PresentedBody::setContent(const QList<QList<BodyRenderItem>> &steps, const ThemeStyle &theme)
{
    if (steps == m_steps && theme == m_theme)
        return;
    m_steps = steps;
    m_theme = theme;
    // New steps start fully shown and existing values are kept; setShownSteps settles them.
    m_shown.resize(steps.size(), 1.0);
    m_laidOut = false;
    updateGeometry();
    update();
}

void PresentedBody::setShownSteps(qsizetype shownSteps, bool animated)
{
    const bool changed = shownSteps != m_shownSteps;
    m_shownSteps = shownSteps;
    // Stopping first and copying m_shown as the start lets a reveal reversed midway continue from
    // the opacity on screen rather than jump.
    m_animation->stop();
    if (animated && changed) {
        m_animationFrom = m_shown;
        m_animation->start();
    } else {
        // Without animation, or when the count is unchanged, every step snaps to fully shown or
        // fully hidden.
        for (qsizetype i = 0; i < m_shown.size(); ++i)
            m_shown[i] = i < m_shownSteps ? 1.0 : 0.0;
    }
    update();
}

qreal PresentedBody::stepOpacity(qsizetype step) const
{
    // A step outside m_shown counts as fully shown.
    return m_shown.value(step, 1.0);
}

qreal PresentedBody::stepOffset(qsizetype step) const
{
    // Opacity 0.25 gives (1 − 0.25) × 6 = 4.5 pixels down.
    return (1 - stepOpacity(step)) * hiddenOffset;
}

bool PresentedBody::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

qsizetype PresentedBody::laidOutLineCount() const
{
    // Laying out fills a cache that this const query needs, hence the cast.
    const_cast<PresentedBody *>(this)->layOut();
    qsizetype count = 0;
    for (const Block &block : m_blocks)
        count += qsizetype(block.lines.size());
    return count;
}

void PresentedBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout depends on height as well as width, since arrange stops at the bottom edge.
    m_laidOut = false;
    // The natural height follows the width.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

QSize PresentedBody::sizeHint() const
{
    // Lines below the window's bottom never show, so the natural height is
    // looked for no further down: a long body would otherwise lay out a
    // hundred lines on every change of slide. The screen's height counts too,
    // so that the hint holds when the window grows taller up to it.
    const QScreen *shownOn = screen();
    // With an 800-pixel window on a 1080-pixel screen, the limit is 1080.
    const int tallest = std::max(window()->height(), shownOn ? shownOn->geometry().height() : 0);
    return {0, int(std::ceil(contentHeight(width(), tallest)))};
}

void PresentedBody::layOut()
{
    if (m_laidOut)
        return;
    m_laidOut = true;
    m_blocks.clear();
    // arrange stops at height(), so only lines that reach the visible area are built.
    arrange(width(), height(), &m_blocks);
}

qreal PresentedBody::contentHeight(qreal width, qreal limit) const
{
    // No blocks are kept. arrange can overrun `limit` by the item that crosses it, so the result
    // is clamped.
    return std::min(arrange(width, limit, nullptr), limit);
}

qreal PresentedBody::arrange(qreal width, qreal bottom, std::vector<Block> *blocks) const
{
    qreal y = 0;
    // Lays one line out at `x`, `y` in `lineWidth`; returns its height.
    const auto makeLine = [&](const AlignedParagraph &paragraph, const QFont &font,
                              const QColor &color, Qt::Alignment alignment, qreal x,
                              qreal lineWidth) {
        Line line;
        line.layout = std::make_unique<QTextLayout>(paragraph.text.text(), font);
        QList<QTextLayout::FormatRange> formats;
        for (const AttributedText::Run &run : paragraph.text.runs())
            formats.append({int(run.start), int(run.length),
                            bodyCharFormat(run.attributes, m_theme.codeFont)});
        line.layout->setFormats(formats);
        QTextOption option(alignment);
        // Long words break anywhere, so no line grows wider than `lineWidth`.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        line.layout->setTextOption(option);
        line.layout->beginLayout();
        qreal height = 0;
        for (QTextLine textLine = line.layout->createLine(); textLine.isValid();
             textLine = line.layout->createLine()) {
            textLine.setLineWidth(lineWidth);
            textLine.setPosition(QPointF(0, height));
            height += textLine.height();
        }
        line.layout->endLayout();
        line.position = QPointF(x, y);
        line.color = color;
        return std::pair{std::move(line), height};
    };
    for (qsizetype step = 0; step < m_steps.size(); ++step) {
        for (const BodyRenderItem &item : m_steps[step]) {
            // The test comes before each item, so an item that starts above `bottom` is laid out
            // whole even if it ends below it.
            if (y > bottom)
                return y;
            Block block;
            block.step = step;
            if (item.kind == BodyRenderItem::Kind::paragraph) {
                const AlignedParagraph &paragraph = item.lines.first();
                auto [line, height] = makeLine(paragraph, m_theme.bodyFont, m_theme.primaryText,
                                               qtAlignment(paragraph.alignment), 0, width);
                block.lines.push_back(std::move(line));
                y += height;
            } else {
                // A code block starting at y = 0 with 20-pixel lines: the background top is at 6,
                // the first line at 16, the second at 38, the background ends at 68 and the next
                // item starts at 74.
                const qreal top = y + CodeBlockMetrics::margin;
                y = top + CodeBlockMetrics::paddingY;
                // Lines past `bottom` are dropped, but the block still gets its padding,
                // background and bottom margin.
                for (qsizetype i = 0; i < item.lines.size() && y <= bottom; ++i) {
                    if (i > 0)
                        y += CodeBlockMetrics::lineSpacing;
                    auto [line, height] = makeLine(
                        item.lines[i], m_theme.codeFont, m_theme.codeBlockText, Qt::AlignLeft,
                        CodeBlockMetrics::paddingX, width - 2 * CodeBlockMetrics::paddingX);
                    block.lines.push_back(std::move(line));
                    y += height;
                }
                y += CodeBlockMetrics::paddingY;
                block.background = QRectF(0, top, width, y - top);
                y += CodeBlockMetrics::margin;
            }
            if (blocks)
                blocks->push_back(std::move(block));
        }
    }
    return y;
}

void PresentedBody::paintEvent(QPaintEvent *)
{
    layOut();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Block &block : m_blocks) {
        const qreal opacity = stepOpacity(block.step);
        // Fully hidden steps are not drawn at all.
        if (opacity <= 0)
            continue;
        // save and restore keep one block's opacity and offset from carrying into the next.
        painter.save();
        painter.setOpacity(opacity);
        painter.translate(0, stepOffset(block.step));
        if (!block.background.isNull()) {
            QPainterPath shape;
            shape.addRoundedRect(block.background, CodeBlockMetrics::radius,
                                 CodeBlockMetrics::radius);
            painter.fillPath(shape, m_theme.codeBlockBackground);
        }
        for (const Line &line : block.lines) {
            painter.setPen(line.color);
            line.layout->draw(&painter, line.position);
        }
        painter.restore();
    }
}

} // namespace kestova
