/*
 * Paints and sizes each entry of the slide list from the role flags its model exposes, and places
 * and fills the inline rename field. The geometry is layered: rowRect takes the caption block and
 * the closing band off the item rectangle, contentRect insets that row and indents section
 * members, and titleRect keeps what is left after the number column and, on skipped rows, the skip
 * mark. paint draws the section decorations across the whole item and then hands the row rectangle
 * to the static paintRow. helpEvent and updateEditorGeometry rebuild the same rectangles, so
 * tooltips and the rename field line up with what was painted.
 */
#include "navigator/slide_row_delegate.h"

#include "navigator/slide_list_model.h"
#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/section_caption.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolTip>

namespace kestova {

namespace {

// Width of the two-digit number column; with contentSpacing the title starts 22 + 10 = 32 px right
// of the content's left edge.
constexpr int numberWidth = 22;
constexpr int contentSpacing = 10;
// Side of the square skip mark; a skipped row's title gives up 12 + 10 = 22 px on its right for
// it.
constexpr int skipMarkSize = 12;
// Only the title is dimmed, and only while the row is not selected.
constexpr qreal skippedOpacity = 0.45;

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QRect contentRect(const QRect &row, const QModelIndex &index)
{
    // Section members are pushed right by the indent, so their content starts 8 + 12 = 20 px in
    // from the row instead of 8.
    const int lead =
        index.data(SlideListModel::IndentedRole).toBool() ? SlideRowDelegate::indent : 0;
    return row.adjusted(8 + lead, 0, -8, 0);
}

QRect titleRect(const QRect &row, const QModelIndex &index)
{
    const QRect content = contentRect(row, index);
    // The title runs from just past the number column to the content's right edge, less the skip
    // mark and its spacing when the slide is skipped.
    int right = content.right();
    if (index.data(SlideListModel::SkippedRole).toBool())
        right -= skipMarkSize + contentSpacing;
    return QRect(QPoint(content.left() + numberWidth + contentSpacing, content.top()),
                 QPoint(right, content.bottom()));
}

QRectF skipMarkRect(const QRect &content)
{
    // The mark sits flush with the content's right edge and is centred vertically; QRect::right()
    // is the last pixel column, so the +1 puts the mark's outer edge on the content's outer edge.
    return QRectF(content.right() - skipMarkSize + 1, content.center().y() + 1 - skipMarkSize / 2.0,
                  skipMarkSize, skipMarkSize);
}

} // namespace

QRect SlideRowDelegate::rowRect(const QRect &itemRect, const QModelIndex &index)
{
    // For a section header that also closes its section, sizeHint gives 36 + 36 + 13 = 85 px, and
    // removing 36 on top and 13 below leaves the 36 px row.
    const int top = index.data(SlideListModel::IsSectionRole).toBool() ? captionHeight : 0;
    const int bottom = index.data(SlideListModel::EndsSectionRole).toBool() ? sectionEndHeight : 0;
    return itemRect.adjusted(sideInset, top, -sideInset, -bottom);
}

QSize SlideRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Must add the same bands that rowRect removes, or the hit tests and the painted row drift
    // apart; the width simply follows the view.
    int height = rowHeight;
    if (index.data(SlideListModel::IsSectionRole).toBool())
        height += captionHeight;
    if (index.data(SlideListModel::EndsSectionRole).toBool())
        height += sectionEndHeight;
    return QSize(option.rect.width(), height);
}

void SlideRowDelegate::paintRow(QPainter *painter, const QRectF &rect, const QModelIndex &index,
                                const QWidget *widget, bool selected)
{
    const bool hovered = index.data(SlideListModel::HoveredRole).toBool();
    const bool skipped = index.data(SlideListModel::SkippedRole).toBool();
    // Static so it can paint a row outside paint(); save and restore keep its pen, brush, font and
    // hints from leaking into the painter it was given.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected || hovered) {
        // A selected row gets the solid button color, a hovered one the accent background at 60 %
        // of its alpha.
        const QColor fill = selected ? primaryButtonColor().resolved(widget)
                                     : withAlpha(accentBackgroundColor().resolved(widget), 0.6);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(rect, cornerRadius, cornerRadius);
    }
    const QColor titleColor = selected ? QColor(Qt::white) : primaryTextColor().resolved(widget);
    const QColor numberColor =
        selected ? withAlpha(Qt::white, 0.8) : secondaryTextColor().resolved(widget);
    const QRect row = rect.toRect();
    const QRect content = contentRect(row, index);

    QFont numberFont = systemFont(10, QFont::Medium);
    numberFont.setStyleHint(QFont::Monospace);
    numberFont.setFamily(QStringLiteral("monospace"));
    painter->setFont(numberFont);
    painter->setPen(numberColor);
    // The number comes from the view row, one-based and zero-padded to two digits: row 0 reads
    // "01", row 9 reads "10".
    painter->drawText(QRect(content.left(), content.top(), numberWidth, content.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, QString::asprintf("%02d", index.row() + 1));

    const bool current = index.data(SlideListModel::CurrentRole).toBool();
    const QString title = index.data(Qt::DisplayRole).toString();
    // The current slide's title is set in DemiBold, the others in the normal weight.
    painter->setFont(systemFont(12, current ? QFont::DemiBold : QFont::Normal));
    const qreal opacity = skipped && !selected ? skippedOpacity : 1.0;
    QColor textColor = titleColor;
    QString shown = title;
    // An empty title shows a placeholder in the tertiary color (faded white when selected); the
    // skipped dimming still applies to it.
    if (title.isEmpty()) {
        shown = tr("Untitled");
        textColor = selected ? withAlpha(Qt::white, 0.8) : tertiaryTextColor().resolved(widget);
    }
    painter->setPen(withAlpha(textColor, opacity));
    const QRect text = titleRect(row, index);
    // Elided to the title rectangle, which already leaves room for the skip mark, so long titles
    // never run under it.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(shown, Qt::ElideRight, text.width()));
    // The mark takes the number color and is not dimmed by the skipped opacity.
    if (skipped)
        paintSymbol(*painter, u"eye.slash", skipMarkRect(content), numberColor);
    painter->restore();
}

void SlideRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QWidget *widget = option.widget;
    const QRect item = option.rect;
    painter->save();
    const QColor hairline = hairlineColor().resolved(widget);
    if (index.data(SlideListModel::IsSectionRole).toBool()) {
        // The header's hairline lies 8 px below the item's top, across the width less the side
        // insets, half a pixel thick.
        painter->fillRect(
            QRectF(item.left() + sideInset, item.top() + 4 + 4, item.width() - 2 * sideInset, 0.5),
            hairline);
        QFont font = SectionCaption::captionFont();
        painter->setFont(font);
        painter->setPen(secondaryTextColor().resolved(widget));
        const QString caption = index.data(SlideListModel::CaptionRole).toString().toUpper();
        // The caption starts 16 px down and stops 6 px short of the caption block, a 14 px band,
        // and is indented twice the side inset.
        const QRect captionRect(item.left() + 2 * sideInset, item.top() + 16,
                                item.width() - 3 * sideInset, captionHeight - 16 - 6);
        painter->drawText(
            captionRect, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(caption, Qt::ElideRight, captionRect.width()));
    }
    if (index.data(SlideListModel::EndsSectionRole).toBool()) {
        // The closing hairline lies 6 px into the 13 px band at the bottom of the item.
        painter->fillRect(QRectF(item.left() + sideInset, item.bottom() + 1 - sectionEndHeight + 6,
                                 item.width() - 2 * sideInset, 0.5),
                          hairline);
    }
    // Restored before the early return below, so a dragged row still leaves the painter as it
    // found it.
    painter->restore();
    // The dragged row leaves its place empty while its copy floats.
    if (index.data(SlideListModel::DraggedRole).toBool())
        return;
    paintRow(painter, rowRect(item, index), index, widget,
             index.data(SlideListModel::SelectedRole).toBool());
}

bool SlideRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                 const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only tooltip events on skipped rows are taken over; everything else keeps the base
    // behaviour.
    if (event->type() != QEvent::ToolTip || !index.data(SlideListModel::SkippedRole).toBool())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QRect content = contentRect(rowRect(option.rect, index), index);
    // The hover area is the mark grown by 3 px on every side, an 18 px square; elsewhere on a
    // skipped row any tooltip is hidden, and returning true keeps the base delegate from showing
    // one.
    if (skipMarkRect(content).adjusted(-3, -3, 3, 3).contains(event->pos()))
        QToolTip::showText(event->globalPos(), tr("Skipped in presentation"), view);
    else
        QToolTip::hideText();
    return true;
}

QWidget *SlideRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    auto *field = new QLineEdit(parent);
    // The placeholder matches the "Untitled" the row paints for an empty title.
    field->setObjectName(QStringLiteral("renameField"));
    field->setPlaceholderText(tr("Untitled"));
    field->setFrame(false);
    field->setFont(systemFont(12));
    // A hairline border until the field has the keyboard focus.
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 7px; padding: 1px 5px; }"
                       "QLineEdit:focus { border: 1.5px solid %4; }")
            .arg(subtleFillColor().resolved(parent).name(QColor::HexArgb),
                 primaryTextColor().resolved(parent).name(QColor::HexArgb),
                 hairlineColor().resolved(parent).name(QColor::HexArgb),
                 accentForegroundColor().resolved(parent).name(QColor::HexArgb)));
    return field;
}

void SlideRowDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The view calls this again on every refresh of the row; only the
    // opening fills the field, later calls would throw the draft away.
    if (editor->property(filledProperty).toBool())
        return;
    // The mark lives on the editor widget, so each new rename field starts unmarked and is filled
    // exactly once.
    editor->setProperty(filledProperty, true);
    if (auto *field = qobject_cast<QLineEdit *>(editor)) {
        field->setText(index.data(Qt::EditRole).toString());
        // All the text is selected, so typing replaces the old title.
        field->selectAll();
    }
}

void SlideRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const QRect row = rowRect(option.rect, index);
    const QRect title = titleRect(row, index);
    // The field covers the painted title, grown 6 px to the left for its padding and shrunk 6 px
    // top and bottom: a 36 px row gives a 24 px field.
    editor->setGeometry(title.adjusted(-6, 6, 0, -6));
}

} // namespace kestova
