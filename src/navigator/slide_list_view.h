#pragma once

#include "navigator/slide_navigator_logic.h"

#include <QListView>
#include <QPixmap>
#include <QUuid>

#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace kestova {

class SlideListModel;
class SlideNavigator;

// The list of slide rows. It handles the mouse itself: a press and release
// on one row is a tap, a move of 8 px or more drags the row. Hit tests use
// the delegate's row rectangles of the rows under the pointer. Above the
// rows it draws what moves on springs: the dragged row's floating copy, the
// drop indicator and a closing rename field.
class SlideListView : public QListView
{
    Q_OBJECT

public:
    static constexpr int dragThreshold = 8;

    SlideListView(SlideNavigator *navigator, SlideListModel *model, QWidget *parent = nullptr);

    std::optional<QUuid> draggingId() const { return m_dragId; }
    std::optional<SlideDropEdge> dropEdge() const { return m_hit.edge; }
    std::optional<QUuid> groupTarget() const { return m_hit.groupTarget; }
    // The row rectangle of a slide in viewport coordinates, empty when it
    // is not laid out.
    QRect rowRectOf(const QUuid &slideId) const;
    using QListView::edit;
    // Ends the drag without changing anything.
    void cancelDrag();
    // Where the drop indicator's line is drawn; none while it is hidden.
    std::optional<qreal> indicatorY() const;
    // Whether anything above the rows is still on its way.
    bool isAnimating() const;
    // The open rename field, if any.
    QLineEdit *renameField() const;
    void commitRename();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    std::optional<QUuid> rowIdAt(const QPoint &pos) const;
    void updateHover(const QPoint &pos);
    void setHit(const RowHit &hit);
    void stopDragging();
    std::optional<qreal> indicatorTarget() const;
    bool dragLifted() const;
    void settle(const QUuid &slideId, const QRectF &from, bool lifted);
    void finishSettling();
    void finishRenameFade();
    void updateOverlay();
    void paintOverlay(QPainter &painter);
    void paintSettlingRow(QPainter &painter);

    SlideNavigator *m_navigator;
    SlideListModel *m_model;
    QWidget *m_overlay;
    std::optional<QPoint> m_pressPos;
    std::optional<QUuid> m_pressId;
    std::optional<QUuid> m_dragId;
    QRect m_dragStartRect;
    QPoint m_dragPos;
    RowHit m_hit;
    // The indicator springs from where it was to its new edge: this is its
    // distance from that edge, running down to 0.
    QVariantAnimation *m_indicatorMotion;
    qreal m_indicatorShift = 0;
    // After a drop the floating copy lands on the row's new place and turns
    // into the row.
    QVariantAnimation *m_settleMotion;
    std::optional<QUuid> m_settlingId;
    QRectF m_settleFrom;
    bool m_settleLifted = false;
    qreal m_settleProgress = 0;
    // A rename field that closed fades out over its row.
    QVariantAnimation *m_renameFade;
    QPixmap m_renameImage;
    QRect m_renameRect;
    qreal m_renameFadeProgress = 0;
};

} // namespace kestova
