#pragma once

#include "model/deck.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace kestova {

// Where a dragged slide would be inserted: before or after the slide `id`;
// `indented` asks it to join a section.
struct SlideDropEdge
{
    enum class Side { top, bottom };
    Side side = Side::top;
    QUuid id;
    bool indented = false;

    bool operator==(const SlideDropEdge &) const = default;
};

// What a point inside one row asks of a drag: an edge, or the row itself as
// the header of a section (its middle band).
struct RowHit
{
    std::optional<SlideDropEdge> edge;
    std::optional<QUuid> groupTarget;

    bool operator==(const RowHit &) const = default;
};

// The middle band of a row, from 35 % to 65 % of its height, groups; its top
// edge belongs to it, its bottom edge does not.
inline constexpr qreal groupBandStart = 0.35;
inline constexpr qreal groupBandEnd = 0.65;
// A drop further right than this from a row's left edge joins a section.
inline constexpr qreal indentThreshold = 30;

RowHit hitRow(const QRectF &rowRect, const QUuid &rowId, const QPointF &point);

// The name the deck header shows: the deck's title, else the package's name
// without its extension, else "Untitled".
QString deckDisplayName(const Deck &deck, const QString &filePath);
// "1 slide", otherwise "N slides".
QString slideCountText(qsizetype count);
// A member of a section that is not itself a header.
bool isIndentedRow(const Slide &slide);
// Whether the hairline closing a section follows the row at `index`; rows
// are slides or anything carrying their `id`, `isSection` and `sectionId`.
template <typename Row> bool endsSection(const QList<Row> &rows, qsizetype index)
{
    if (index < 0 || index >= rows.size())
        return false;
    const Row &row = rows.at(index);
    const std::optional<QUuid> section = row.isSection ? std::optional(row.id) : row.sectionId;
    if (!section)
        return false;
    if (index == rows.size() - 1)
        return true;
    const Row &next = rows.at(index + 1);
    if (next.isSection)
        return false;
    return next.sectionId != section;
}
// The section a slide dropped at `edge` joins; none flush left.
std::optional<QUuid> sectionIdForDrop(const QList<Slide> &slides, const SlideDropEdge &edge);
// The index the dragged slide takes in the resulting list when dropped at
// `edge`; none when either slide is missing.
std::optional<qsizetype> dropDestination(const QList<Slide> &slides, const QUuid &draggedId,
                                         const SlideDropEdge &edge);
// Where a new slide goes: after the current slide, or at the end when the
// current index lies outside the deck.
qsizetype newSlideIndex(qsizetype count, qint64 current);
// The place a move from `from` to `to` lands on, clamped into the deck; none
// when `from` lies outside it.
std::optional<qsizetype> moveDestination(qsizetype count, qsizetype from, qsizetype to);
// The draft of a rename without the spaces and tabs around it.
QString trimmedTitle(const QString &draft);
// The label a row gives to accessibility.
QString rowAccessibleText(const Slide &slide, qsizetype index);

} // namespace kestova
