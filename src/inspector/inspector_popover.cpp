/*
 * Builds a fixed-width popup column in call order from option rows, hairline separators and other
 * widgets. popUp sizes the frame to that content, computes a spot under the anchor, and lets
 * fitPopup adjust it within the anchor's available area before showing it.
 */
#include "inspector_popover.h"

#include "ui/inspector_rows.h"
#include "ui/color_tokens.h"
#include "ui/screen_fit.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kestova {

InspectorPopover::InspectorPopover(int width, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_column(new QVBoxLayout(this))
{
    // Each popover is used once: after it closes it is deleted, so no pointer to it should be kept
    // past that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(width);
    m_column->setContentsMargins(8, 8, 8, 8);
    m_column->setSpacing(2);
}

InspectorOptionRow *InspectorPopover::addOption(bool isSelected, const QString &title)
{
    auto *row = new InspectorOptionRow(isSelected, title);
    m_column->addWidget(row);
    return row;
}

void InspectorPopover::addSeparator()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, hairlineColor().resolved(this));
    line->setPalette(palette);
    m_column->addSpacing(4);
    m_column->addWidget(line);
    m_column->addSpacing(4);
}

void InspectorPopover::addWidget(QWidget *widget)
{
    m_column->addWidget(widget);
}

void InspectorPopover::popUp(QWidget *anchor)
{
    // Sizing to the content first makes size() below the real popup size.
    adjustSize();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QRect below(QPoint(), size());
    // Top-right corner at the anchor's right edge, 5 below its bottom: an anchor at (100, 40) of
    // size 100×20 has right 199 and bottom 59, giving (199, 64).
    below.moveTopRight(QPoint(anchorRect.right(), anchorRect.bottom() + 5));
    move(fitPopup(below, anchorRect, availableArea(anchor)).topLeft());
    show();
}

void InspectorPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(hairlineColor().resolved(this), 1));
    painter.setBrush(palette().window());
    // The half-pixel inset centres the 1-wide pen on the outer pixel rows, so the whole border
    // lies inside the frame.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace kestova
