/*
 * Helpers that work only on slide lists, indices and strings, with no widget state. They decide
 * what a pointer over a row means, where a dragged slide lands and in which section, where new or
 * moved slides go, how titles are trimmed, and how the deck, the count and the rows are shown as
 * text. The view and the navigator both call them.
 */
#include "navigator/slide_navigator_logic.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace kestova {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SlideNavigator", text);
}

std::optional<qsizetype> indexOfSlide(const QList<Slide> &slides, const QUuid &id)
{
    const auto found = std::find_if(slides.cbegin(), slides.cend(),
                                    [&id](const Slide &slide) { return slide.id == id; });
    if (found == slides.cend())
        return std::nullopt;
    return found - slides.cbegin();
}

bool isTitleSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

RowHit hitRow(const QRectF &rowRect, const QUuid &rowId, const QPointF &point)
{
    if (!rowRect.contains(point))
        return {};
    // The middle band between the groupBandStart and groupBandEnd fractions of the row's height
    // means "group onto this row". Outside the band, the half the point is in picks the top or
    // bottom edge, and the x offset decides whether the edge is indented. A point outside the row
    // gives an empty hit.
    const qreal bandTop = rowRect.top() + rowRect.height() * groupBandStart;
    const qreal bandBottom = rowRect.top() + rowRect.height() * groupBandEnd;
    if (point.y() >= bandTop && point.y() < bandBottom)
        return {std::nullopt, rowId};
    const bool indented = point.x() > rowRect.left() + indentThreshold;
    const auto side =
        point.y() < rowRect.center().y() ? SlideDropEdge::Side::top : SlideDropEdge::Side::bottom;
    return {SlideDropEdge{side, rowId, indented}, std::nullopt};
}

QString deckDisplayName(const Deck &deck, const QString &filePath)
{
    if (deck.title && !deck.title->isEmpty())
        return *deck.title;
    // With no non-empty title, the file name is used without its last suffix: completeBaseName
    // turns "talk.v2.deck" into "talk.v2".
    if (!filePath.isEmpty())
        return QFileInfo(filePath).completeBaseName();
    return tr("Untitled");
}

QString slideCountText(qsizetype count)
{
    return count == 1 ? tr("1 slide") : tr("%1 slides").arg(count);
}

bool isIndentedRow(const Slide &slide)
{
    return !slide.isSection && slide.sectionId.has_value();
}

std::optional<QUuid> sectionIdForDrop(const QList<Slide> &slides, const SlideDropEdge &edge)
{
    const std::optional<qsizetype> anchor = indexOfSlide(slides, edge.id);
    // An edge that is not indented, or whose anchor is gone, leaves the slide out of any section.
    // Indented below a section header means joining that section, indented above it means no
    // section, and next to an ordinary slide means joining that slide's section.
    if (!anchor || !edge.indented)
        return std::nullopt;
    const Slide &slide = slides.at(*anchor);
    if (slide.isSection)
        return edge.side == SlideDropEdge::Side::bottom ? std::optional(slide.id) : std::nullopt;
    return slide.sectionId;
}

std::optional<qsizetype> dropDestination(const QList<Slide> &slides, const QUuid &draggedId,
                                         const SlideDropEdge &edge)
{
    const std::optional<qsizetype> dragged = indexOfSlide(slides, draggedId);
    const std::optional<qsizetype> anchor = indexOfSlide(slides, edge.id);
    if (!dragged || !anchor)
        return std::nullopt;
    // The index counts after the dragged slide is removed. Dragged 1 dropped below 3 gives base 4,
    // then 3; dragged 5 dropped above 2 gives 2.
    const qsizetype base = edge.side == SlideDropEdge::Side::top ? *anchor : *anchor + 1;
    return *dragged < base ? base - 1 : base;
}

qsizetype newSlideIndex(qsizetype count, qint64 current)
{
    return current >= 0 && current < count ? current + 1 : count;
}

std::optional<qsizetype> moveDestination(qsizetype count, qsizetype from, qsizetype to)
{
    if (from < 0 || from >= count)
        return std::nullopt;
    // An empty deck gives nullopt for any `from`, because the range check fails.
    return std::max<qsizetype>(std::min(to, count - 1), 0);
}

QString trimmedTitle(const QString &draft)
{
    qsizetype start = 0;
    qsizetype end = draft.size();
    // Newlines are not trimmed, only tabs and space separators: "\t Intro  " becomes "Intro".
    while (start < end && isTitleSpace(draft.at(start)))
        ++start;
    while (end > start && isTitleSpace(draft.at(end - 1)))
        --end;
    return draft.mid(start, end - start);
}

QString rowAccessibleText(const Slide &slide, qsizetype index)
{
    // The slide number is 1-based: index 0 reads "Slide 1", and an empty title reads as
    // "Untitled".
    QString text =
        tr("Slide %1: %2").arg(index + 1).arg(slide.title.isEmpty() ? tr("Untitled") : slide.title);
    if (slide.isSkipped)
        text += tr(", skipped in presentation");
    return text;
}

} // namespace kestova
