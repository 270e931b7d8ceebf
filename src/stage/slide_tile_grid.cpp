/*
 * Lays out a deck's slides as a scrolling grid of tiles, each a layout picture with the slide's
 * deck number and title below it. The document, the excluded slide identifier and the target text
 * are the inputs; reload turns the document's slides into m_deckIndices, the list of deck
 * positions that the tile numbers index into. All geometry (tileHeight, tileWidth, tileRect,
 * tileAt) is computed on demand from the constants, the fonts, the viewport width and the scroll
 * value, so painting and hit tests always agree. A click is a left press and release on the same
 * tile.
 */
#include "slide_tile_grid.h"

#include "stage/layout_thumbnail.h"
#include "model/deck_json.h"
#include "ui/theme_style.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace kestova {

namespace {

// Vertical gap in pixels between the picture and the number, and between the number and the title.
constexpr int lineGap = 4;

} // namespace

SlideTileGrid::SlideTileGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The viewport draws with the scroll offset subtracted, so it must repaint whenever the scroll
    // value moves.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
}

void SlideTileGrid::setDocument(DeckDocument *document, const std::optional<QUuid> &excluded)
{
    // Drops the old document's connection first, so a replaced document's changes no longer reload
    // this grid.
    disconnect(m_documentConnection);
    m_document = document;
    m_excluded = excluded;
    // With a null document no connection is made and reload leaves the grid empty.
    if (document)
        m_documentConnection =
            connect(document, &DeckDocument::deckChanged, this, &SlideTileGrid::reload);
    reload();
}

void SlideTileGrid::setCurrentTarget(const QString &targetId)
{
    // Unchanged targets skip the repaint.
    if (targetId == m_targetId)
        return;
    m_targetId = targetId;
    viewport()->update();
}

void SlideTileGrid::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    viewport()->update();
}

QUuid SlideTileGrid::slideId(qsizetype tile) const
{
    // Both lookups use at(), so the tile must be below tileCount() and the document must be set.
    return m_document->deck().slides.at(m_deckIndices.at(tile)).id;
}

std::optional<qsizetype> SlideTileGrid::currentTile() const
{
    // An empty target, or a document that is gone (the QPointer reads null), outlines no tile.
    if (!m_document || m_targetId.isEmpty())
        return std::nullopt;
    const QList<Slide> &slides = m_document->deck().slides;
    for (qsizetype tile = 0; tile < m_deckIndices.size(); ++tile) {
        // Linear scan comparing each shown slide's identifier text with the target; the first
        // match wins.
        if (uuidText(slides.at(m_deckIndices[tile]).id) == m_targetId)
            return tile;
    }
    return std::nullopt;
}

QString SlideTileGrid::numberText(qsizetype deckIndex)
{
    return tr("%1").arg(deckIndex + 1);
}

QString SlideTileGrid::titleText(const Slide &slide)
{
    return slide.title.isEmpty() ? QStringLiteral("Untitled") : slide.title;
}

void SlideTileGrid::setNumberSize(int pixelSize)
{
    m_numberSize = pixelSize;
    // The number font's height is part of tileHeight, so a new size changes the grid's hinted
    // size, scroll range and drawing.
    updateGeometry();
    updateScrollRange();
    viewport()->update();
}

QFont SlideTileGrid::numberFont() const
{
    QFont font = monoCaptionFont();
    font.setPixelSize(m_numberSize);
    font.setWeight(QFont::Medium);
    return font;
}

QFont SlideTileGrid::titleFont()
{
    return systemFont(10);
}

int SlideTileGrid::tileHeight() const
{
    const QSizeF thumbnail = layoutThumbnailSize(thumbnailWidth);
    // Picture height rounded up, then a gap, the number line, a gap and the title line; every row
    // has this same height.
    return int(std::ceil(thumbnail.height())) + lineGap + QFontMetrics(numberFont()).height() +
           lineGap + QFontMetrics(titleFont()).height();
}

qreal SlideTileGrid::tileWidth() const
{
    // Three columns share the viewport width less two gaps; for example a 232 pixel viewport gives
    // (232 - 16) / 3 = 72. It never drops below 10.
    return std::max<qreal>(10, (viewport()->width() - spacing * (columnCount - 1)) /
                                   qreal(columnCount));
}

int SlideTileGrid::contentHeight() const
{
    // Rounded-up row count: 7 tiles give (7 + 2) / 3 = 3 rows, so 3 tile heights plus 2 gaps of 8;
    // an empty grid is 0 high.
    const qsizetype rows = (m_deckIndices.size() + columnCount - 1) / columnCount;
    return rows == 0 ? 0 : int(rows * tileHeight() + (rows - 1) * spacing);
}

QRect SlideTileGrid::tileRect(qsizetype tile) const
{
    const qsizetype row = tile / columnCount;
    const qsizetype column = tile % columnCount;
    const qreal width = tileWidth();
    // The top is in content coordinates shifted up by the scroll value, giving viewport
    // coordinates.
    const int top = int(row * (tileHeight() + spacing)) - verticalScrollBar()->value();
    return QRectF(column * (width + spacing), top, width, tileHeight()).toAlignedRect();
}

std::optional<qsizetype> SlideTileGrid::tileAt(const QPoint &point) const
{
    const int y = point.y() + verticalScrollBar()->value();
    const qsizetype row = y / (tileHeight() + spacing);
    const qreal width = tileWidth();
    const qsizetype column = qsizetype(point.x() / (width + spacing));
    // Negative coordinates are rejected here, after the division, so a negative y never yields a
    // row.
    if (y < 0 || point.x() < 0 || column >= columnCount)
        return std::nullopt;
    const qsizetype tile = row * columnCount + column;
    // A point in the gap between tiles maps to a row and column but lies outside that tile's rect,
    // so it hits nothing.
    if (tile >= m_deckIndices.size() || !tileRect(tile).contains(point))
        return std::nullopt;
    return tile;
}

QSize SlideTileGrid::sizeHint() const
{
    // Three picture widths plus two gaps: 3 * 72 + 2 * 8 = 232.
    const int width = int(columnCount * thumbnailWidth + (columnCount - 1) * spacing);
    return {width, std::min(maximumHeight, contentHeight())};
}

QSize SlideTileGrid::minimumSizeHint() const
{
    return {int(columnCount * thumbnailWidth), sizeHint().height()};
}

void SlideTileGrid::reload()
{
    m_deckIndices.clear();
    if (m_document) {
        const QList<Slide> &slides = m_document->deck().slides;
        m_deckIndices.reserve(slides.size());
        for (qsizetype i = 0; i < slides.size(); ++i) {
            // An excluded value of nullopt never equals a slide's identifier, so then every slide
            // is kept.
            if (slides[i].id != m_excluded)
                m_deckIndices.append(i);
        }
    }
    // The grid grows with its rows up to 320 pixels and scrolls beyond that.
    setFixedHeight(std::min(maximumHeight, contentHeight()));
    updateScrollRange();
    viewport()->update();
}

void SlideTileGrid::updateScrollRange()
{
    // The range is the content height past the viewport, never negative; one arrow step moves half
    // a tile.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(tileHeight() / 2);
}

void SlideTileGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Tile width follows the viewport, but the scroll range depends on the viewport height, so it
    // is recomputed on each resize.
    updateScrollRange();
}

void SlideTileGrid::paintEvent(QPaintEvent *event)
{
    if (!m_document || m_deckIndices.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkAppearance(palette());
    const QList<Slide> &slides = m_document->deck().slides;
    const std::optional<qsizetype> current = currentTile();
    const QSizeF thumbnail = layoutThumbnailSize(thumbnailWidth);
    const QFontMetrics numberMetrics(numberFont());
    const QFontMetrics titleMetrics(titleFont());
    const int rowHeight = tileHeight() + spacing;
    // Only the rows crossing the damaged rect are drawn, found by dividing its scrolled top and
    // bottom by the row pitch.
    const int firstRow = (verticalScrollBar()->value() + event->rect().top()) / rowHeight;
    const int lastRow = (verticalScrollBar()->value() + event->rect().bottom()) / rowHeight;
    for (qsizetype tile = qsizetype(firstRow) * columnCount;
         tile < m_deckIndices.size() && tile < qsizetype(lastRow + 1) * columnCount; ++tile) {
        const Slide &slide = slides.at(m_deckIndices[tile]);
        const QRect cell = tileRect(tile);
        const bool isCurrent = tile == current;
        // The picture is centred horizontally in its cell, which is usually wider than the
        // picture.
        const QPointF origin(cell.left() + (cell.width() - thumbnail.width()) / 2, cell.top());
        paintLayoutThumbnail(painter, origin, thumbnailWidth, slide.layout, slide.position, dark);
        if (isCurrent) {
            painter.setPen(QPen(m_accent, 2));
            painter.setBrush(Qt::NoBrush);
            // Outline inset by one pixel so the 2 pixel pen stays inside the picture.
            painter.drawRoundedRect(QRectF(origin, thumbnail).adjusted(1, 1, -1, -1), 6, 6);
        }
        int y = cell.top() + int(std::ceil(thumbnail.height())) + lineGap;
        painter.setFont(numberFont());
        painter.setPen(isCurrent ? m_accent : tertiaryTextColor().resolved(dark));
        painter.drawText(QRect(cell.left(), y, cell.width(), numberMetrics.height()),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                         numberText(m_deckIndices[tile]));
        y += numberMetrics.height() + lineGap;
        QFont title = titleFont();
        if (isCurrent)
            title.setWeight(QFont::DemiBold);
        painter.setFont(title);
        painter.setPen(isCurrent ? primaryTextColor().resolved(dark)
                                 : secondaryTextColor().resolved(dark));
        painter.drawText(
            QRect(cell.left(), y, cell.width(), titleMetrics.height()),
            Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
            QFontMetrics(title).elidedText(titleText(slide), Qt::ElideRight, cell.width()));
    }
}

void SlideTileGrid::mousePressEvent(QMouseEvent *event)
{
    // Any other button clears the pressed tile, so its release chooses nothing.
    m_pressedTile =
        event->button() == Qt::LeftButton ? tileAt(event->position().toPoint()) : std::nullopt;
    event->accept();
}

void SlideTileGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // The pressed tile is cleared on every release, whatever happens next.
    const std::optional<qsizetype> pressed = std::exchange(m_pressedTile, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed || !m_document ||
        tileAt(event->position().toPoint()) != pressed)
        return;
    emit slideChosen(slideId(*pressed));
}

} // namespace kestova
