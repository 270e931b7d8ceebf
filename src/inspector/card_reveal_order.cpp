/*
 * Shows a decision slide's cards as numbered rows that the user reorders by dragging, and writes
 * each reorder into the document. Drag signals from each row's RowDrag reach dragMoved,
 * dragDropped and resetDrag; a move computes a drop target with cardDropTarget, and placeRows lays
 * the rows out in the order a drop would give, gliding them on a spring. A drop clears the preview
 * before moveCard rewrites the slide's links through editSlide. setSlide rebuilds the rows only
 * when the links differ from those last shown.
 */
#include "card_reveal_order.h"

#include "document/deck_document.h"
#include "inspector/build_order_editor.h"
#include "inspector/row_drag.h"
#include "model/colors.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/opacity_fade.h"
#include "ui/spring_animation.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kestova {

namespace {

// Linear search; gives the first card with `id`, or -1 when none has it.
qsizetype indexOfCard(const QList<SlideLink> &links, const QUuid &id)
{
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (links.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace

std::optional<QList<SlideLink>> linksWithCardPlaced(const QList<SlideLink> &links,
                                                    const QUuid &dragged,
                                                    const LinkRevealDropTarget &target)
{
    // A missing index for either card, or the same card on both sides, leaves no move to make.
    const qsizetype from = indexOfCard(links, dragged);
    const qsizetype to = indexOfCard(links, target.id);
    if (from < 0 || to < 0 || from == to)
        return std::nullopt;
    QList<SlideLink> result = links;
    const SlideLink card = result.takeAt(from);
    // `dest` is counted in the list before removal, so removing an earlier card shifts it down by
    // one. Example: A B C D, drag A after C: dest 3 becomes 2, giving B C A D; drag D before B:
    // dest 1 stays, giving A D B C.
    qsizetype dest = to + (target.after ? 1 : 0);
    if (from < dest)
        --dest;
    result.insert(std::clamp<qsizetype>(dest, 0, result.size()), card);
    return result;
}

QString cardCountText(qsizetype count)
{
    // Only a count of exactly 1 takes the singular text; 0 reads "0 cards".
    return count == 1 ? CardRevealOrder::tr("1 card") : CardRevealOrder::tr("%1 cards").arg(count);
}

CardRevealOrder::Row::Row(CardRevealOrder *editor, const SlideLink &card, qsizetype number)
    : m_editor(editor), m_id(card.id), m_label(card.label), m_number(number),
      m_drag(new RowDrag(this, editor))
{
    setMinimumHeight(28);
    // The row's id is captured by value, so the editor learns which card moves without keeping a
    // pointer to this row.
    connect(m_drag, &RowDrag::moved, editor,
            [editor, id = m_id](const QPoint &location) { editor->dragMoved(id, location); });
    connect(m_drag, &RowDrag::dropped, editor, [editor, id = m_id] { editor->dragDropped(id); });
    connect(m_drag, &RowDrag::cancelled, editor, [editor] { editor->resetDrag(); });
}

void CardRevealOrder::Row::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(hairlineColor().resolved(this), 1));
    painter.setBrush(subtleFillColor().resolved(this));
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels inside the row.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const QRectF capsule = paintRevealNumber(painter, 8, height(), m_number, m_editor->accent());

    const QFont font = systemFont(11, QFont::Medium);
    // The text starts 10 past the capsule and stops 8 short of the right edge (18 = 10 + 8); on a
    // row too narrow for that the width is held at 0.
    const QRectF textRect(capsule.right() + 10, 0, std::max(0.0, width() - capsule.right() - 18),
                          height());
    painter.setFont(font);
    painter.setPen(primaryTextColor().resolved(this));
    const QString label = m_label.isEmpty() ? tr("Unnamed option") : m_label;
    // Drawn as plain text: a card's label is the deck's own.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(label, Qt::ElideRight, int(textRect.width())));
}

CardRevealOrder::CardRevealOrder(DeckDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document),
      m_placeholder(new QLabel(tr("Add decision cards on the stage to build a reveal sequence."))),
      m_header(new RevealOrderHeader(tr("Reveal order"))), m_list(new QWidget),
      m_rowColumn(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_placeholder->setWordWrap(true);
    m_placeholder->setFont(systemFont(11));
    column->addWidget(m_placeholder);
    column->addWidget(m_header);
    column->addSpacing(4);
    column->addWidget(m_list);

    // The rows sit in their own column above the help text, so reordering touches only
    // `m_rowColumn`.
    auto *listColumn = new QVBoxLayout(m_list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(4);
    m_rowColumn->setSpacing(4);
    listColumn->addLayout(m_rowColumn);
    auto *help = new QLabel(tr("Tap and hold a row to drag it to a new position — decision cards "
                               "reveal in the order shown here during manual reveal."));
    help->setWordWrap(true);
    help->setFont(systemFont(10));
    help->setContentsMargins(0, 6, 0, 0);
    QPalette palette = help->palette();
    palette.setColor(QPalette::WindowText, tertiaryTextColor().resolved(this));
    help->setPalette(palette);
    // The placeholder takes the same tertiary text colour as the help.
    m_placeholder->setPalette(palette);
    listColumn->addWidget(help);
    connect(m_header, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    m_list->hide();
    // The list starts hidden; the fade shows it only once the editor is expanded and the slide has
    // cards.
    m_listFade = new OpacityFade(m_list);
}

void CardRevealOrder::setSlide(const Slide &slide)
{
    // The first call always rebuilds because `m_built` is false; later, equal links keep the
    // existing rows and any drag in progress, while the slide's other fields are still taken.
    const bool same = m_built && slide.links == m_slide.links;
    m_slide = slide;
    if (same) {
        update();
        return;
    }
    m_built = true;
    rebuild();
}

void CardRevealOrder::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_header->setExpanded(expanded);
    // An expanded editor still keeps the list hidden while the slide has no cards.
    m_listFade->setShown(expanded && !m_slide.links.isEmpty());
    emit expandedChanged(expanded);
}

bool CardRevealOrder::moveCard(const QUuid &dragged, const LinkRevealDropTarget &target)
{
    // The cards as the document holds them now, not as this list was built.
    return m_document->editSlide(
        m_slide.id,
        [&](Slide &slide) {
            // When the card or its target is no longer in the document's links, the slide is left
            // as it is.
            if (const auto links = linksWithCardPlaced(slide.links, dragged, target))
                slide.links = *links;
        },
        tr("Change Reveal Order"));
}

bool CardRevealOrder::showsPlaceholder() const
{
    return !m_placeholder->isHidden();
}

QList<CardRevealOrder::Row *> CardRevealOrder::rows() const
{
    QList<Row *> shown;
    // Reads the layout, not `m_rows`, so during a drag the rows come back in the previewed order;
    // every item in `m_rowColumn` is a Row, which the cast relies on.
    for (int i = 0; i < m_rowColumn->count(); ++i)
        shown.append(static_cast<Row *>(m_rowColumn->itemAt(i)->widget()));
    return shown;
}

CardRevealOrder::Row *CardRevealOrder::row(const QUuid &id) const
{
    for (Row *candidate : m_rows) {
        if (candidate->id() == id)
            return candidate;
    }
    return nullptr;
}

QColor CardRevealOrder::accent() const
{
    return accentColor(m_document->deck(), primaryTextColor().resolved(this));
}

void CardRevealOrder::rebuild()
{
    // Ends any drag before the rows it refers to are dropped.
    resetDrag();
    const bool empty = m_slide.links.isEmpty();
    m_placeholder->setVisible(empty);
    m_header->setVisible(!empty);
    m_header->setCountText(cardCountText(m_slide.links.size()));
    m_listFade->setShown(m_expanded && !empty);
    for (Row *old : std::as_const(m_rows)) {
        // A drop's write lands here while the dropped row still handles its
        // event, so the old rows go on a later turn.
        m_rowColumn->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_rows.clear();
    // The glides are children of the old rows and go with them; the table only forgets them.
    m_glides.clear();
    for (qsizetype i = 0; i < m_slide.links.size(); ++i) {
        // Numbers count from 1 in the stored order and do not change while a drag previews another
        // order.
        auto *row = new Row(this, m_slide.links.at(i), i + 1);
        m_rows.append(row);
        m_rowColumn->addWidget(row);
    }
}

QList<SlideLink> CardRevealOrder::displayOrder() const
{
    // Only a target on some other card previews a new order; otherwise the stored order is shown.
    if (m_dragged && m_target && m_target->id != *m_dragged) {
        if (const auto links = linksWithCardPlaced(m_slide.links, *m_dragged, *m_target))
            return *links;
    }
    return m_slide.links;
}

void CardRevealOrder::placeRows()
{
    QHash<Row *, QPoint> before;
    for (Row *row : std::as_const(m_rows))
        before.insert(row, row->pos());
    const QList<SlideLink> order = displayOrder();
    QList<Row *> remaining = m_rows;
    for (qsizetype i = 0; i < order.size(); ++i) {
        for (qsizetype r = 0; r < remaining.size(); ++r) {
            if (remaining.at(r)->id() == order.at(i).id) {
                Row *row = remaining.takeAt(r);
                m_rowColumn->removeWidget(row);
                m_rowColumn->insertWidget(int(i), row);
                break;
            }
        }
    }
    // Activating now makes each row's pos() the new layout place, which the glides below need as
    // their end point.
    m_rowColumn->activate();
    // A hidden editor takes the new order at once, without gliding.
    if (!isVisible())
        return;
    // The rows glide from where they stood into the new order.
    for (Row *row : std::as_const(m_rows)) {
        const QPoint from = before.value(row);
        if (from == row->pos())
            continue;
        QPointer<QVariantAnimation> &glide = m_glides[row];
        // A glide still running for this row is stopped, and with DeleteWhenStopped it goes away;
        // the new glide starts from where the row was seen.
        if (glide)
            glide->stop();
        glide = new QVariantAnimation(row);
        useSpring<glideSpring>(*glide);
        glide->setStartValue(from);
        glide->setEndValue(row->pos());
        connect(glide, &QVariantAnimation::valueChanged, row,
                [row](const QVariant &value) { row->move(value.toPoint()); });
        // The layout has already placed the row at its end point, so it is moved back to start the
        // glide there.
        row->move(from);
        glide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

bool CardRevealOrder::isGliding() const
{
    for (const QPointer<QVariantAnimation> &glide : m_glides) {
        // Stopped glides have been deleted, and their QPointer reads null.
        if (glide)
            return true;
    }
    return false;
}

std::optional<LinkRevealDropTarget> CardRevealOrder::cardDropTarget(const QPoint &point,
                                                                    const QUuid &excluded) const
{
    // Where the layout puts each row now, also while a row glides there: the
    // gap a drop lands in is the one the list shows.
    for (int i = 0; i < m_rowColumn->count(); ++i) {
        const auto *row = static_cast<const Row *>(m_rowColumn->itemAt(i)->widget());
        if (row->id() == excluded)
            continue;
        // Layout item geometry is in the list's coordinates; it is mapped into the editor's to
        // compare with `point`.
        const QRect frame(m_list->mapTo(this, m_rowColumn->itemAt(i)->geometry().topLeft()),
                          row->size());
        if (!frame.contains(point))
            continue;
        // The middle half of a row is a dead zone that gives no target. Example: a 28-high row has
        // quarter 7, so only the top 7 and bottom 7 pixels count, the top one placing the card
        // above the row and the bottom one below it.
        const qreal quarter = frame.height() / 4.0;
        const QRectF middle = QRectF(frame).adjusted(0, quarter, 0, -quarter);
        if (middle.contains(point))
            continue;
        return LinkRevealDropTarget{row->id(), point.y() > QRectF(frame).center().y()};
    }
    return std::nullopt;
}

void CardRevealOrder::dragMoved(const QUuid &id, const QPoint &location)
{
    m_dragged = id;
    const std::optional<LinkRevealDropTarget> target = cardDropTarget(location, id);
    // The rows are re-placed only when the target changes, so small pointer moves do not restart
    // the glides.
    if (target == m_target)
        return;
    m_target = target;
    placeRows();
}

void CardRevealOrder::dragDropped(const QUuid &id)
{
    // The target is copied first because resetDrag clears it and puts the rows back in the stored
    // order.
    const std::optional<LinkRevealDropTarget> target = m_target;
    resetDrag();
    // A drop outside every target, or onto the dragged card itself, writes nothing.
    if (target && target->id != id)
        moveCard(id, *target);
}

void CardRevealOrder::resetDrag()
{
    // Rows are re-placed only if a preview may have moved them.
    const bool previewing = m_dragged && m_target;
    m_dragged.reset();
    m_target.reset();
    if (previewing)
        placeRows();
}

} // namespace kestova
