/*
 * Shows the deck as a scrollable grid of white cards over a translucent black backdrop, laid over
 * the stage while the presentation state's overview is on. Everything spatial derives from
 * metrics(), worked out again from the viewport width on each call, and from the card height fixed
 * in the constructor: scroll range, card rectangles, hit tests and the rows painted. Opening and
 * closing follow overviewChanged through an opacity fade; a click on a card goes to that slide and
 * closes, while a click on the backdrop or Escape only closes. The contents of each card come from
 * overviewCard, which outlines the current slide in its accent.
 */
#include "overview_grid.h"

#include "document/deck_document.h"
#include "model/colors.h"
#include "presentation/presentation_state.h"
#include "ui/theme_style.h"
#include "ui/opacity_fade.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace kestova {

namespace {

constexpr int cardPadding = 14;
constexpr int cardGap = 8;
constexpr int minimumCardHeight = 120;
constexpr qreal cardRadius = 7;
// Titles wrap to at most this many lines; the last one is elided.
constexpr int titleLineLimit = 3;
// The crossed-out eye drawn in the card's top row for a skipped slide.
constexpr QSize skippedMarkSize{14, 10};

const QFont &eyebrowFont()
{
    // Built once, on the first call, and shared after that.
    static const QFont font = [] {
        QFont eyebrow = designFont(10, QFont::DemiBold, FontDesign::monospaced);
        eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        return eyebrow;
    }();
    return font;
}

const QFont &titleFont()
{
    static const QFont font = designFont(13, QFont::DemiBold);
    return font;
}

// The cards are white whatever the deck's theme, so their text is dark.
QColor ink(qreal opacity)
{
    // Black at a given opacity: 0.5 for secondary text, 0.85 for titles, 0.26 for the "Untitled"
    // line.
    return QColor::fromRgbF(0, 0, 0, float(opacity));
}

std::optional<QColor> opaqueColor(const std::optional<QString> &hex)
{
    // An absent hex gives no colour, so the caller falls through to the next source.
    return hex ? colorFromHex(*hex) : std::nullopt;
}

// The eye crossed out: the slide is passed over while presenting.
void drawSkippedMark(QPainter &painter, const QRectF &box, const QColor &color)
{
    painter.setPen(QPen(color, 1.2));
    painter.setBrush(Qt::NoBrush);
    QPainterPath eye;
    // The eye's outline is two quadratic curves between the left and right midpoints, their
    // control points 0.4 of the height beyond the top and bottom; then a pupil of radius 0.2 of
    // the height, then the slash from bottom-left to top-right.
    eye.moveTo(box.left(), box.center().y());
    eye.quadTo(box.center().x(), box.top() - box.height() * 0.4, box.right(), box.center().y());
    eye.quadTo(box.center().x(), box.bottom() + box.height() * 0.4, box.left(), box.center().y());
    painter.drawPath(eye);
    painter.drawEllipse(box.center(), box.height() * 0.2, box.height() * 0.2);
    painter.drawLine(QPointF(box.left() + 1, box.bottom()), QPointF(box.right() - 1, box.top()));
}

} // namespace

OverviewCard overviewCard(const Deck &deck, qsizetype index, qint64 current)
{
    const Slide &slide = deck.slides.at(index);
    OverviewCard card;
    // Zero-padded to two digits from 1: index 0 gives "01", index 11 gives "12", index 99 gives
    // "100".
    card.number = QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0'));
    card.skipped = slide.isSkipped;
    card.live = slide.url.has_value();
    card.eyebrow = slide.eyebrow.toUpper();
    card.untitled = slide.title.isEmpty();
    card.title = card.untitled ? OverviewGrid::tr("Untitled") : slide.title;
    if (index == current) {
        // The theme plays no part: a monochrome deck is outlined in colour.
        card.outline = opaqueColor(slide.accentHex)
                           .value_or(opaqueColor(deck.accentHex).value_or(defaultAccentColor()));
    }
    return card;
}

OverviewGrid::OverviewGrid(PresentationState *state, DeckDocument *document, QWidget *parent)
    : QAbstractScrollArea(parent), m_state(state), m_document(document)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Lies over the stage: the backdrop is painted translucent over it.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QString());
    // The light look of the window, whatever the deck's theme.
    setPalette(QPalette());
    // The card's top row is as tall as the taller of the caption line and the skip mark.
    const int top = std::max(QFontMetrics(monoCaptionFont()).height(), skippedMarkSize.height());
    // Room for a full card: padding above and below, the top row, a gap, 4, a gap, the eyebrow
    // line, a gap and three title lines; the card is never shorter than 120.
    const int natural = 2 * cardPadding + top + cardGap + 4 + cardGap +
                        QFontMetrics(eyebrowFont()).height() + cardGap +
                        titleLineLimit * QFontMetrics(titleFont()).height();
    m_cardHeight = std::max(minimumCardHeight, natural);
    // An edit can change the number of slides and so the number of rows.
    connect(document, &DeckDocument::deckChanged, this, [this] {
        updateScrollRange();
        viewport()->update();
    });
    // Moving to another slide only moves the outline, so a repaint is enough.
    connect(state, &PresentationState::currentChanged, viewport(), qOverload<>(&QWidget::update));
    // Hidden until the overview opens.
    hide();
    m_fade = new OpacityFade(this);
    connect(state, &PresentationState::overviewChanged, this, &OverviewGrid::followOverview);
    // Run once at construction so that a grid made while the overview is already open shows at
    // once.
    followOverview();
}

void OverviewGrid::followOverview()
{
    const bool open = m_state->overview();
    // A closing grid fades out under the pointer without taking its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    viewport()->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    if (!open) {
        // Focus moves to the parent so keys stop going to a grid that is fading away.
        const bool hadFocus = hasFocus();
        m_fade->setShown(false);
        if (hadFocus && parentWidget())
            parentWidget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // An open that is already shown keeps its scroll position.
    if (m_fade->isShown())
        return;
    updateScrollRange();
    // Opens at the top, wherever the current card is.
    verticalScrollBar()->setValue(0);
    m_fade->setShown(true);
    // Puts the grid above its sibling widgets on the stage.
    raise();
    setFocus(Qt::OtherFocusReason);
}

qreal OverviewGrid::opacity() const
{
    return m_fade->opacity();
}

bool OverviewGrid::event(QEvent *event)
{
    // Whatever lays the window's layers out keeps the open grid on top.
    if (event->type() == QEvent::ZOrderChange && m_state->overview() && parentWidget()) {
        // The last direct child of the parent is the topmost; the grid raises itself only when it
        // no longer is.
        const QList<QWidget *> siblings =
            parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        if (siblings.constLast() != this)
            raise();
    }
    return QAbstractScrollArea::event(event);
}

void OverviewGrid::selectCell(qsizetype index)
{
    const qsizetype count = m_document->deck().slides.size();
    // Clamped to the valid indices: an index past the end picks the last slide, and an empty deck
    // gives 0.
    const qint64 target = std::clamp<qint64>(index, 0, std::max<qint64>(count - 1, 0));
    // Closed first, so that the move to the slide happens inside the closing's
    // animated change and the stage cross-fades to it.
    m_state->setOverview(false);
    if (target != m_state->current())
        m_state->goTo(target, false);
}

void OverviewGrid::close()
{
    m_state->setOverview(false);
}

OverviewGrid::Metrics OverviewGrid::metrics() const
{
    // The grid's band is at most `maximumWidth` wide and is centred in a wider viewport.
    const int width = std::min(viewport()->width(), maximumWidth);
    const int inner = std::max(width - 2 * padding, 0);
    Metrics result;
    // As many columns of the minimum width as fit, counting one spacing per column, and never
    // fewer than one: if spacing were 16 and the minimum 200, an inner width of 900 gives (900 +
    // 16) / 216 = 4.
    result.columns = std::max(1, (inner + spacing) / (minimumColumnWidth + spacing));
    // Columns share the inner width but stop at the maximum, so the grid can be narrower than the
    // band.
    result.columnWidth =
        std::min(maximumColumnWidth, (inner - spacing * (result.columns - 1)) / result.columns);
    const int gridWidth = result.columns * result.columnWidth + (result.columns - 1) * spacing;
    // The left edge adds the band's centring offset, the padding, and the centring of the grid
    // inside the band.
    result.left = (viewport()->width() - width) / 2 + padding + (inner - gridWidth) / 2;
    return result;
}

int OverviewGrid::rowCount() const
{
    const int columns = metrics().columns;
    // Rounds up so a partial last row counts: 7 slides in 3 columns make 3 rows.
    return int((m_document->deck().slides.size() + columns - 1) / columns);
}

void OverviewGrid::updateScrollRange()
{
    const int rows = rowCount();
    // The grid's full height; the scroll range is only what exceeds the viewport, and 0 when
    // everything fits.
    const int height = 2 * padding + rows * m_cardHeight + std::max(rows - 1, 0) * spacing;
    verticalScrollBar()->setRange(0, std::max(height - viewport()->height(), 0));
    verticalScrollBar()->setPageStep(viewport()->height());
    // One wheel or arrow step moves a third of a card.
    verticalScrollBar()->setSingleStep(m_cardHeight / 3);
}

QRect OverviewGrid::gridRect() const
{
    const Metrics m = metrics();
    const int rows = rowCount();
    // The grid's top moves up by the scroll value.
    return {m.left, padding - verticalScrollBar()->value(),
            m.columns * m.columnWidth + (m.columns - 1) * spacing,
            rows * m_cardHeight + std::max(rows - 1, 0) * spacing};
}

QRect OverviewGrid::cardRect(qsizetype index) const
{
    const Metrics m = metrics();
    const int row = int(index / m.columns);
    const int column = int(index % m.columns);
    return {m.left + column * (m.columnWidth + spacing),
            padding - verticalScrollBar()->value() + row * (m_cardHeight + spacing), m.columnWidth,
            m_cardHeight};
}

std::optional<qsizetype> OverviewGrid::cardAt(const QPoint &point) const
{
    const Metrics m = metrics();
    // The point relative to the grid's top-left; anything above or left of the grid is no card.
    const QPoint inGrid = point - gridRect().topLeft();
    if (inGrid.x() < 0 || inGrid.y() < 0)
        return std::nullopt;
    // Row and column come from dividing by the card pitch, so a point in a gap between cards still
    // yields an index here.
    const qsizetype index = qsizetype(inGrid.y() / (m_cardHeight + spacing)) * m.columns +
                            inGrid.x() / (m.columnWidth + spacing);
    // Rejects points right of the last column, past the last slide in a partial last row, and in
    // the gaps, which lie outside the card's rectangle.
    if (inGrid.x() / (m.columnWidth + spacing) >= m.columns ||
        index >= m_document->deck().slides.size() || !cardRect(index).contains(point))
        return std::nullopt;
    return index;
}

QRect OverviewGrid::skippedMarkRect(const QRect &card, bool live) const
{
    const QFontMetrics caption(monoCaptionFont());
    const int top = std::max(caption.height(), skippedMarkSize.height());
    // QRect's right edge is inclusive, hence the + 1 before taking off the padding.
    int right = card.right() + 1 - cardPadding;
    // Left of "LIVE" when the slide has both marks.
    if (live)
        right -= caption.horizontalAdvance(QStringLiteral("LIVE")) + 6;
    // Centred vertically in the top row.
    return {right - skippedMarkSize.width(),
            card.top() + cardPadding + (top - skippedMarkSize.height()) / 2,
            skippedMarkSize.width(), skippedMarkSize.height()};
}

void OverviewGrid::paintCard(QPainter &painter, const QRect &card,
                             const OverviewCard &content) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), cardRadius, cardRadius);
    // Filled white whatever the deck's theme.
    painter.fillPath(shape, Qt::white);

    const QRect inner = card.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    const QFontMetrics caption(monoCaptionFont());
    const int top = std::max(caption.height(), skippedMarkSize.height());
    const QColor secondary = ink(0.5);
    painter.setFont(monoCaptionFont());
    painter.setPen(secondary);
    // The number sits at the left of the top row and "LIVE" in red at its right.
    painter.drawText(QRect(inner.left(), inner.top(), inner.width(), top),
                     Qt::AlignLeft | Qt::AlignVCenter, content.number);
    if (content.live) {
        painter.setPen(warningRedColor());
        painter.drawText(QRect(inner.left(), inner.top(), inner.width(), top),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("LIVE"));
    }
    if (content.skipped)
        drawSkippedMark(painter, skippedMarkRect(card, content.live), secondary);

    // Eyebrow and title sit at the bottom of the card.
    const QFontMetrics titleMetrics(titleFont());
    QTextLayout layout(content.title, titleFont());
    QTextOption option;
    // Breaks at word boundaries where it can, and inside a word that is too long for a line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(inner.width());
        // The last allowed line takes all the remaining title, elided to the width, so a longer
        // title ends in an ellipsis.
        if (lines.size() == titleLineLimit - 1) {
            lines.append(titleMetrics.elidedText(content.title.mid(line.textStart()),
                                                 Qt::ElideRight, inner.width()));
            break;
        }
        // Trimmed so the spaces at a line break do not show.
        lines.append(content.title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // The title block is bottom-aligned: it starts its line count of line heights above the inner
    // bottom.
    int y = inner.bottom() + 1 - int(lines.size()) * titleMetrics.height();
    painter.setFont(titleFont());
    painter.setPen(content.untitled ? ink(0.26) : ink(0.85));
    for (const QString &line : std::as_const(lines)) {
        painter.drawText(QRect(inner.left(), y, inner.width(), titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleMetrics.height();
    }
    // The eyebrow sits one gap above the first title line; an empty eyebrow draws nothing.
    if (!content.eyebrow.isEmpty()) {
        const QFontMetrics eyebrowMetrics(eyebrowFont());
        const int eyebrowTop = inner.bottom() + 1 - int(lines.size()) * titleMetrics.height() -
                               cardGap - eyebrowMetrics.height();
        painter.setFont(eyebrowFont());
        painter.setPen(secondary);
        painter.drawText(QRect(inner.left(), eyebrowTop, inner.width(), eyebrowMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         eyebrowMetrics.elidedText(content.eyebrow, Qt::ElideRight, inner.width()));
    }

    // Only the current card was given an outline colour; the default QColor of the others is
    // invalid and skips this.
    if (content.outline.isValid()) {
        painter.setPen(QPen(content.outline, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1 so the 2-wide pen stays inside the card's edge.
        painter.drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), cardRadius - 1,
                                cardRadius - 1);
    }
}

void OverviewGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // The backdrop, black at 0.88, is drawn over whatever lies beneath.
    painter.fillRect(viewport()->rect(), QColor::fromRgbF(0, 0, 0, 0.88f));
    const Deck &deck = m_document->deck();
    if (deck.slides.isEmpty())
        return;
    // Only the rows in view are drawn.
    const Metrics m = metrics();
    const int rowPitch = m_cardHeight + spacing;
    // The pixels of grid scrolled above the viewport; the first row is that divided by the row
    // pitch, and the last row is taken at the viewport's bottom and capped at the last row there
    // is.
    const int scrolled = verticalScrollBar()->value() - padding;
    const int firstRow = std::max(scrolled / rowPitch, 0);
    const int lastRow = std::min((scrolled + viewport()->height()) / rowPitch, rowCount() - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < m.columns; ++column) {
            const qsizetype index = qsizetype(row) * m.columns + column;
            // The last row may be partial.
            if (index >= deck.slides.size())
                break;
            paintCard(painter, cardRect(index), overviewCard(deck, index, m_state->current()));
        }
    }
}

void OverviewGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void OverviewGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button's release selects or closes.
    if (event->button() != Qt::LeftButton)
        return;
    // Off the cards the backdrop takes the click.
    if (const std::optional<qsizetype> index = cardAt(event->position().toPoint()))
        selectCell(*index);
    else
        close();
}

void OverviewGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    // Every other key goes to the scroll area, which scrolls.
    QAbstractScrollArea::keyPressEvent(event);
}

bool OverviewGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<qsizetype> index = cardAt(help->pos());
        const Slide *slide = index ? &m_document->deck().slides.at(*index) : nullptr;
        // A tooltip only over the skip mark of a skipped slide, placed as paintCard places it.
        if (slide && slide->isSkipped &&
            skippedMarkRect(cardRect(*index), slide->url.has_value()).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), tr("Skipped in presentation"), viewport());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace kestova
