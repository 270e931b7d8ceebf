/*
 * Shows the slide rows of a SlideListModel through SlideRowDelegate and handles the mouse itself,
 * turning a press and release on the same row into a tap, and movement past a threshold into a
 * drag. While a drag lasts, a floating copy of the row and a drop indicator are painted on a
 * mouse-transparent layer over the viewport. A release hands the hit edge to the navigator, then a
 * settle motion flies the copy to the row's new place. A closing rename field is captured as an
 * image that fades out on the same layer. Three spring-driven animations feed the values painted
 * there, and the layer is shown only while a drag, a settle or a fading image exists.
 */
#include "navigator/slide_list_view.h"

#include "document/deck_document.h"
#include "model/colors.h"
#include "navigator/slide_list_model.h"
#include "navigator/slide_navigator.h"
#include "navigator/slide_row_delegate.h"
#include "ui/color_tokens.h"
#include "ui/spring_animation.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>

namespace kestova {

namespace {

// The drop indicator follows its edge briskly, a dropped row settles a
// little slower, and a closing rename field fades without overshoot.
constexpr Spring indicatorSpring{0.12, 0.85};
constexpr Spring settleSpring{0.22, 0.85};
constexpr Spring renameSpring{0.15, 1.0};

// Linear interpolation that is not clamped, so a spring overshoot carries past the end:
// between(10, 20, 1.1) gives 21.
qreal between(qreal from, qreal to, qreal progress)
{
    return from + (to - from) * progress;
}

// Each of left, top, width and height is interpolated on its own.
QRectF between(const QRectF &from, const QRectF &to, qreal progress)
{
    return QRectF(
        between(from.left(), to.left(), progress), between(from.top(), to.top(), progress),
        between(from.width(), to.width(), progress), between(from.height(), to.height(), progress));
}

// A layer above the rows, transparent for the mouse, that its list paints.
class MotionLayer : public QWidget
{
public:
    // The list supplies the paint function; the layer takes no mouse events, so presses reach the
    // rows beneath it.
    MotionLayer(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("dragOverlay"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// The floating copy of a row: the row on a translucent material, enlarged
// and shadowed as far as it is lifted (`lift` from 0 to 1).
void paintGhost(QPainter &painter, QRectF rect, qreal lift, const QModelIndex &index,
                const QWidget *widget)
{
    // At lift 1 the rect grows 2% around its centre over a shadow of alpha 30 lowered by 3 pixels;
    // at lift 0 there is no shadow and no growth.
    if (lift > 0) {
        const QPointF centre = rect.center();
        rect.setSize(rect.size() * (1 + 0.02 * lift));
        rect.moveCenter(centre);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(30 * lift)));
        painter.drawRoundedRect(rect.translated(0, 3).adjusted(-2, -1, 2, 3), 8, 8);
    }
    QColor material = surfaceColor().resolved(widget);
    material.setAlphaF(0.85f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(material);
    painter.drawRoundedRect(rect, SlideRowDelegate::cornerRadius, SlideRowDelegate::cornerRadius);
    // The copy is never drawn as selected.
    SlideRowDelegate::paintRow(&painter, rect, index, widget, false);
}

} // namespace

SlideListView::SlideListView(SlideNavigator *navigator, SlideListModel *model, QWidget *parent)
    : QListView(parent), m_navigator(navigator), m_model(model)
{
    setModel(model);
    setItemDelegate(new SlideRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // Editing starts only from explicit edit calls, never from the view's own triggers.
    setEditTriggers(NoEditTriggers);
    // Selection is drawn from the model's SelectedRole, not from a view selection.
    setSelectionMode(NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setMouseTracking(true);
    // A tap takes the focus itself (see SlideNavigator::rowTapped), never
    // on a press: a tap beside an open rename field must not end the rename.
    setFocusPolicy(Qt::NoFocus);
    setViewportMargins(0, 4, 0, 4);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // A child of the viewport, the layer shares the rows' coordinates.
    m_overlay = new MotionLayer(viewport(), [this](QPainter &painter) { paintOverlay(painter); });
    m_overlay->hide();

    // The indicator motion always ends at a shift of 0; setHit chooses its start.
    m_indicatorMotion = new QVariantAnimation(this);
    useSpring<indicatorSpring>(*m_indicatorMotion);
    m_indicatorMotion->setEndValue(0.0);
    connect(m_indicatorMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &shift) {
                m_indicatorShift = shift.toReal();
                m_overlay->update();
            });

    // Progress runs from 0 to 1 and may overshoot 1 with the spring.
    m_settleMotion = new QVariantAnimation(this);
    useSpring<settleSpring>(*m_settleMotion);
    m_settleMotion->setStartValue(0.0);
    m_settleMotion->setEndValue(1.0);
    connect(m_settleMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &progress) {
                m_settleProgress = progress.toReal();
                m_overlay->update();
            });
    connect(m_settleMotion, &QVariantAnimation::finished, this, &SlideListView::finishSettling);

    m_renameFade = new QVariantAnimation(this);
    useSpring<renameSpring>(*m_renameFade);
    m_renameFade->setStartValue(0.0);
    m_renameFade->setEndValue(1.0);
    connect(m_renameFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &progress) {
        m_renameFadeProgress = progress.toReal();
        m_overlay->update();
    });
    connect(m_renameFade, &QVariantAnimation::finished, this, &SlideListView::finishRenameFade);
}

// The line sits at the top of the anchor row, or just below its bottom: QRect's bottom is top +
// height - 1, so a row at 40 of height 30 gives 70.
std::optional<qreal> SlideListView::indicatorTarget() const
{
    if (!m_dragId || !m_hit.edge)
        return std::nullopt;
    const QRect anchor = rowRectOf(m_hit.edge->id);
    if (anchor.isEmpty())
        return std::nullopt;
    return m_hit.edge->side == SlideDropEdge::Side::top ? anchor.top() : anchor.bottom() + 1;
}

std::optional<qreal> SlideListView::indicatorY() const
{
    const std::optional<qreal> target = indicatorTarget();
    if (!target)
        return std::nullopt;
    return *target + m_indicatorShift;
}

// True while any of the three motions is running.
bool SlideListView::isAnimating() const
{
    return m_indicatorMotion->state() == QAbstractAnimation::Running ||
           m_settleMotion->state() == QAbstractAnimation::Running ||
           m_renameFade->state() == QAbstractAnimation::Running;
}

void SlideListView::setHit(const RowHit &hit)
{
    // The same edge keeps the indicator where it is and only takes the rest of the hit.
    if (hit.edge == m_hit.edge) {
        m_hit = hit;
        return;
    }
    // A shown indicator springs from where it stands to the new edge; one
    // that appears starts right there.
    const std::optional<qreal> before = indicatorY();
    m_hit = hit;
    const std::optional<qreal> target = indicatorTarget();
    m_indicatorMotion->stop();
    m_indicatorShift = 0;
    // Trace: the indicator at 100 with a new target of 140 starts its shift at -40, so it is drawn
    // moving from 100 to 140 as the shift springs to 0.
    if (before && target && *before != *target) {
        m_indicatorMotion->setStartValue(*before - *target);
        m_indicatorMotion->start();
    }
}

// Expects a press position. A move of more than 3 pixels on either axis counts as lifted; an
// offset of (2, 3) does not.
bool SlideListView::dragLifted() const
{
    const QPoint offset = m_dragPos - *m_pressPos;
    return std::abs(offset.x()) > 3 || std::abs(offset.y()) > 3;
}

void SlideListView::settle(const QUuid &slideId, const QRectF &from, bool lifted)
{
    m_settlingId = slideId;
    m_settleFrom = from;
    m_settleLifted = lifted;
    m_settleProgress = 0;
    // A row with no place, for example one the drop removed, lands at once.
    if (rowRectOf(slideId).isEmpty()) {
        finishSettling();
        return;
    }
    updateOverlay();
    m_settleMotion->start();
}

void SlideListView::finishSettling()
{
    m_settleMotion->stop();
    m_settlingId.reset();
    // Clearing the dragged id lets the row draw itself again in place of its gap.
    m_model->setDraggedId(std::nullopt);
    updateOverlay();
}

void SlideListView::finishRenameFade()
{
    m_renameFade->stop();
    m_renameImage = QPixmap();
    updateOverlay();
}

void SlideListView::updateOverlay()
{
    // The layer hides when there is no drag, no settling row and no fading image.
    if (!m_dragId && !m_settlingId && m_renameImage.isNull()) {
        m_overlay->hide();
        return;
    }
    m_overlay->setGeometry(viewport()->rect());
    m_overlay->show();
    m_overlay->raise();
    m_overlay->update();
}

void SlideListView::paintOverlay(QPainter &painter)
{
    if (!m_renameImage.isNull()) {
        // Progress is clamped so a spring overshoot cannot push the opacity outside 0 to 1.
        painter.setOpacity(1 - std::clamp<qreal>(m_renameFadeProgress, 0, 1));
        painter.drawPixmap(m_renameRect, m_renameImage);
        painter.setOpacity(1);
    }
    if (m_dragId) {
        if (const std::optional<int> row = m_model->rowOf(*m_dragId)) {
            const QPoint offset = m_dragPos - *m_pressPos;
            // The copy follows the pointer from the row's place at the start of the drag.
            paintGhost(painter, QRectF(m_dragStartRect).translated(offset), dragLifted() ? 1 : 0,
                       m_model->index(*row), this);
        }
    } else if (m_settlingId) {
        paintSettlingRow(painter);
    }
    // The indicator lies above the floating copy, which would hide it.
    if (const std::optional<qreal> y = indicatorY()) {
        const Deck &deck = m_navigator->document()->deck();
        // A drop into a section indents the line to 28 pixels, otherwise 10; it ends 10 pixels
        // from the right and is 2 pixels tall, centred on y.
        const bool indented = sectionIdForDrop(deck.slides, *m_hit.edge).has_value();
        const qreal left = indented ? 28 : 10;
        painter.fillRect(QRectF(left, *y - 1, m_overlay->width() - left - 10, 2),
                         accentColor(deck, primaryTextColor().resolved(this)));
    }
}

void SlideListView::paintSettlingRow(QPainter &painter)
{
    const std::optional<int> row = m_model->rowOf(*m_settlingId);
    const QRect place = rowRectOf(*m_settlingId);
    if (!row || place.isEmpty())
        return;
    // The copy flies to the row's place (overshooting with the spring) and
    // fades into the row's own look, which then takes over.
    const QModelIndex index = m_model->index(*row);
    // Position uses the unclamped progress so the copy overshoots; the cross-fade below uses the
    // clamped value.
    const QRectF rect = between(m_settleFrom, QRectF(place), m_settleProgress);
    const qreal landed = std::clamp<qreal>(m_settleProgress, 0, 1);
    painter.setOpacity(1 - landed);
    paintGhost(painter, rect, m_settleLifted ? 1 - landed : 0, index, this);
    painter.setOpacity(landed);
    SlideRowDelegate::paintRow(&painter, rect, index, this,
                               index.data(SlideListModel::SelectedRole).toBool());
    painter.setOpacity(1);
}

QRect SlideListView::rowRectOf(const QUuid &slideId) const
{
    const std::optional<int> row = m_model->rowOf(slideId);
    if (!row)
        return {};
    const QModelIndex index = m_model->index(*row);
    // The delegate's row rect is the drawn row inside the item's full rect.
    return SlideRowDelegate::rowRect(visualRect(index), index);
}

std::optional<QUuid> SlideListView::rowIdAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    // A point inside the item but outside its drawn row belongs to no row.
    if (!index.isValid() || !SlideRowDelegate::rowRect(visualRect(index), index).contains(pos))
        return std::nullopt;
    return index.data(SlideListModel::IdRole).toUuid();
}

void SlideListView::updateHover(const QPoint &pos)
{
    // While a row is dragged nothing shows hover.
    m_model->setHoveredId(m_dragId ? std::nullopt : rowIdAt(pos));
}

void SlideListView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored so the event passes on.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A row still settling from the last drop lands at once.
    if (m_settlingId)
        finishSettling();
    // The base press handling is not called, so QListView never selects or edits on a press.
    m_pressPos = event->position().toPoint();
    m_pressId = rowIdAt(*m_pressPos);
}

void SlideListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second tap is judged by the tap rule, not by the platform's.
    mousePressEvent(event);
}

void SlideListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Without a press on a row and the left button held, movement only updates hover.
    if (!m_pressPos || !m_pressId || !(event->buttons() & Qt::LeftButton)) {
        updateHover(pos);
        return;
    }
    if (!m_dragId) {
        if (QLineF(*m_pressPos, pos).length() < dragThreshold)
            return;
        m_dragId = m_pressId;
        m_dragStartRect = rowRectOf(*m_dragId);
        m_model->setHoveredId(std::nullopt);
        m_model->setDraggedId(m_dragId);
        // The keyboard is grabbed so Escape reaches keyPressEvent although the view never takes
        // focus.
        grabKeyboard();
    }
    m_dragPos = pos;
    RowHit hit;
    const QModelIndex index = indexAt(pos);
    if (index.isValid()) {
        const QUuid id = index.data(SlideListModel::IdRole).toUuid();
        // Over the dragged row itself the hit stays empty, which shows no indicator.
        if (id != *m_dragId)
            hit = hitRow(SlideRowDelegate::rowRect(visualRect(index), index), id, pos);
    }
    setHit(hit);
    updateOverlay();
}

void SlideListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragId) {
        // The drag state is copied before stopDragging clears it; the drop is committed before
        // settling so the settle targets the row's new place.
        const QUuid dragged = *m_dragId;
        const RowHit hit = m_hit;
        const QRectF floating = QRectF(m_dragStartRect).translated(m_dragPos - *m_pressPos);
        const bool lifted = dragLifted();
        stopDragging();
        m_navigator->commitDrop(dragged, hit);
        settle(dragged, floating, lifted);
        return;
    }
    const std::optional<QUuid> pressed = m_pressId;
    m_pressPos.reset();
    m_pressId.reset();
    // Only a release over the same row as the press is a tap.
    if (pressed && rowIdAt(event->position().toPoint()) == pressed)
        m_navigator->rowTapped(*pressed);
}

void SlideListView::stopDragging()
{
    // The keyboard was grabbed only once a drag began.
    if (m_dragId)
        releaseKeyboard();
    setHit({});
    m_dragId.reset();
    m_pressPos.reset();
    m_pressId.reset();
}

void SlideListView::cancelDrag()
{
    stopDragging();
    // Cancelling commits nothing and skips the settle, so the row reappears in place at once.
    m_model->setDraggedId(std::nullopt);
    updateOverlay();
}

void SlideListView::leaveEvent(QEvent *event)
{
    m_model->setHoveredId(std::nullopt);
    QListView::leaveEvent(event);
}

void SlideListView::keyPressEvent(QKeyEvent *event)
{
    if (m_dragId && event->key() == Qt::Key_Escape) {
        cancelDrag();
        return;
    }
    QListView::keyPressEvent(event);
}

bool SlideListView::event(QEvent *event)
{
    // A drag that ends without a release changes nothing.
    if (m_dragId && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide ||
                     event->type() == QEvent::UngrabMouse))
        cancelDrag();
    return QListView::event(event);
}

void SlideListView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<QUuid> id = rowIdAt(event->pos());
    if (!id)
        return;
    // The menu deletes itself when closed.
    QMenu *menu = m_navigator->contextMenu(*id, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SlideListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A row's height follows its section flags, which an edit may change.
    scheduleDelayedItemsLayout();
}

QLineEdit *SlideListView::renameField() const
{
    // The open editor is found among the viewport's children by its object name.
    return viewport()->findChild<QLineEdit *>(QStringLiteral("renameField"));
}

void SlideListView::commitRename()
{
    if (QLineEdit *field = renameField(); field && field->isVisible()) {
        // Committing goes through setData, which only emits renameRequested.
        commitData(field);
        closeEditor(field, QAbstractItemDelegate::NoHint);
    }
}

bool SlideListView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool opened = QListView::edit(index, trigger, event);
    // The new field must not show through the old one's fading copy.
    if (opened)
        finishRenameFade();
    return opened;
}

void SlideListView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The field fades out over the row, which already shows the outcome.
    if (isVisible() && editor->isVisible()) {
        // A copy is taken only when the view and the field are visible; otherwise the field just
        // closes.
        m_renameImage = editor->grab();
        m_renameRect = editor->geometry();
        m_renameFadeProgress = 0;
        m_renameFade->stop();
        m_renameFade->start();
    }
    // The name is cleared because the base closeEditor deletes the field later, and until then
    // renameField must not find it.
    editor->setObjectName(QString());
    QListView::closeEditor(editor, hint);
    m_navigator->renameEnded();
    updateOverlay();
}

} // namespace kestova
