/*
 * Keeps a flat list model of slide rows in step with a DeckDocument, holding for each slide only
 * the fields a row draws. The constructor copies every slide into a Row and then follows the
 * document's changed signal. A change to the slide list is applied as removals, moves and inserts,
 * each inside its begin/end notification, after which every row is re-read. Any other change
 * re-reads only the rows of the slides it names. The view state (current row, focus, hovered and
 * dragged slide) lives here too, and each setter refreshes only the rows whose look it changes.
 */
#include "navigator/slide_list_model.h"

#include "document/deck_document.h"
#include "navigator/slide_navigator_logic.h"

#include <QSet>

namespace kestova {

namespace {

// Copies the six fields a row shows; Row's defaulted equality compares exactly these.
SlideListModel::Row rowFor(const Slide &slide)
{
    return {slide.id,        slide.title,        slide.isSection,
            slide.sectionId, slide.sectionTitle, slide.isSkipped};
}

} // namespace

SlideListModel::SlideListModel(DeckDocument *document, QObject *parent)
    : QAbstractListModel(parent), m_document(document)
{
    // The rows are a snapshot; after this they change only through follow.
    const QList<Slide> &slides = document->deck().slides;
    m_rows.reserve(slides.size());
    for (const Slide &slide : slides)
        m_rows.append(rowFor(slide));
    connect(document, &DeckDocument::changed, this, &SlideListModel::follow);
}

int SlideListModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SlideListModel::data(const QModelIndex &index, int role) const
{
    // A row past the end, such as an index kept after a removal, yields an empty value.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.title;
    case Qt::AccessibleTextRole: {
        // The accessible text is built from a Slide carrying only the row's title and skip flag,
        // the other fields left at their defaults, together with the row index.
        Slide slide;
        slide.title = row.title;
        slide.isSkipped = row.isSkipped;
        return rowAccessibleText(slide, index.row());
    }
    case IdRole:
        return row.id;
    case IsSectionRole:
        return row.isSection;
    case IndentedRole:
        // Only a slide that belongs to a section and is not itself a header is indented.
        return !row.isSection && row.sectionId.has_value();
    case SkippedRole:
        return row.isSkipped;
    case CaptionRole:
        // A header shows its section title, or its own title when it has none; every other row
        // gives an empty string.
        return row.isSection ? row.sectionTitle.value_or(row.title) : QString();
    case EndsSectionRole:
        return endsSection(m_rows, index.row());
    case CurrentRole:
        return index.row() == m_current;
    case SelectedRole:
        // With the default state, current row 0 and focus on, the first row is drawn as selected.
        return m_slideFocused && index.row() == m_current;
    case HoveredRole:
        return m_hoveredId == row.id;
    case DraggedRole:
        return m_draggedId == row.id;
    default:
        return {};
    }
}

Qt::ItemFlags SlideListModel::flags(const QModelIndex &index) const
{
    // Every row reports itself editable, so an editor can be opened on it through an explicit edit
    // call.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

bool SlideListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    // It reports success although nothing is written; the row changes only when the document
    // changes and follow re-reads it.
    emit renameRequested(m_rows.at(index.row()).id, value.toString());
    return true;
}

std::optional<int> SlideListModel::rowOf(const QUuid &slideId) const
{
    // A linear search by id; nothing for an id not in the list.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).id == slideId)
            return row;
    }
    return std::nullopt;
}

void SlideListModel::setCurrent(qint64 current)
{
    // An out-of-range value such as -1 is stored but refreshes no row.
    if (current == m_current)
        return;
    const qint64 old = m_current;
    m_current = current;
    if (old >= 0 && old < m_rows.size())
        refreshRow(int(old));
    if (current >= 0 && current < m_rows.size())
        refreshRow(int(current));
}

void SlideListModel::setSlideFocused(bool focused)
{
    if (focused == m_slideFocused)
        return;
    m_slideFocused = focused;
    // Focus affects only SelectedRole, which only the current row can have.
    if (m_current >= 0 && m_current < m_rows.size())
        refreshRow(int(m_current));
}

void SlideListModel::setHoveredId(const std::optional<QUuid> &id)
{
    if (id == m_hoveredId)
        return;
    const std::optional<QUuid> old = m_hoveredId;
    m_hoveredId = id;
    // Both the row that loses the state and the one that gains it repaint; refreshSlide skips
    // nothing or an id not listed.
    refreshSlide(old);
    refreshSlide(id);
}

void SlideListModel::setDraggedId(const std::optional<QUuid> &id)
{
    if (id == m_draggedId)
        return;
    const std::optional<QUuid> old = m_draggedId;
    m_draggedId = id;
    refreshSlide(old);
    refreshSlide(id);
}

void SlideListModel::follow(const DeckChange &change)
{
    if (change.changesSlideList()) {
        // Once the order is synced, row i holds the id of slide i, so every row can be re-read by
        // position.
        updateListOrder();
        // Numbers, indentation and section hairlines of every later row may
        // have changed; the view repaints only what it shows.
        const QList<Slide> &slides = m_document->deck().slides;
        for (int row = 0; row < m_rows.size(); ++row)
            m_rows[row] = rowFor(slides.at(row));
        // An empty list is skipped, since refreshing rows 0 to -1 would name an invalid range.
        if (!m_rows.isEmpty())
            refreshRows(0, int(m_rows.size()) - 1);
        return;
    }
    const QList<Slide> &slides = m_document->deck().slides;
    for (const QUuid &id : change.slidesChanged) {
        const std::optional<int> row = rowOf(id);
        // An id that no longer has a row, or a row past the deck's end, is skipped.
        if (!row || *row >= slides.size())
            continue;
        m_rows[*row] = rowFor(slides.at(*row));
        // The row before draws the hairline that may close this section.
        refreshRows(std::max(*row - 1, 0), *row);
    }
}

// Trace: rows [A,B,C] and slides [C,A]. B is removed, leaving [A,C]; at position 0 C is found at 1
// and moved up to [C,A]; position 1 already holds A.
void SlideListModel::updateListOrder()
{
    const QList<Slide> &slides = m_document->deck().slides;
    QSet<QUuid> ids;
    ids.reserve(slides.size());
    for (const Slide &slide : slides)
        ids.insert(slide.id);
    // Removing from the back keeps the indices of rows not yet checked valid.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (ids.contains(m_rows.at(row).id))
            continue;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }
    for (int row = 0; row < slides.size(); ++row) {
        const QUuid &id = slides.at(row).id;
        if (row < m_rows.size() && m_rows.at(row).id == id)
            continue;
        int from = -1;
        // Only later rows are searched, because every earlier position already matches its slide.
        for (int later = row + 1; later < m_rows.size(); ++later) {
            if (m_rows.at(later).id == id) {
                from = later;
                break;
            }
        }
        if (from >= 0) {
            // The source always lies below the destination, so the destination index is the target
            // row itself with no adjustment.
            beginMoveRows({}, from, from, {}, row);
            m_rows.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            // A new row takes its data from its slide straight away.
            m_rows.insert(row, rowFor(slides.at(row)));
            endInsertRows();
        }
    }
}

void SlideListModel::refreshRow(int row)
{
    refreshRows(row, row);
}

void SlideListModel::refreshRows(int first, int last)
{
    // No roles are given, so every role of these rows counts as changed.
    emit dataChanged(index(first), index(last));
}

void SlideListModel::refreshSlide(const std::optional<QUuid> &id)
{
    if (!id)
        return;
    if (const std::optional<int> row = rowOf(*id))
        refreshRow(*row);
}

} // namespace kestova
