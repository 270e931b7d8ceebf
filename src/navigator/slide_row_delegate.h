#pragma once

#include <QStyledItemDelegate>

namespace kestova {

// Paints one entry of the slide list: the caption block above a section
// header, the row with its number, title and skip mark, and the hairline
// closing a section. Sizes come from the row's flags alone.
class SlideRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 36;
    static constexpr int captionHeight = 36;
    static constexpr int sectionEndHeight = 13;
    static constexpr int sideInset = 8;
    static constexpr int indent = 12;
    static constexpr qreal cornerRadius = 7;
    // Marks a rename field once it was filled, so that later refreshes of
    // its row keep the draft.
    static constexpr const char *filledProperty = "kestovaRenameFilled";

    using QStyledItemDelegate::QStyledItemDelegate;

    // The row itself within an entry's rectangle: without the caption above
    // and the hairline below, and inset at the sides. Hit tests use it.
    static QRect rowRect(const QRect &itemRect, const QModelIndex &index);
    // Paints the row alone (also the floating copy of a drag).
    static void paintRow(QPainter *painter, const QRectF &rect, const QModelIndex &index,
                         const QWidget *widget, bool selected);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The skip mark's tooltip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

} // namespace kestova
