/*
 * Paints a checkable button as a pill track inside a one-pixel inset, with a white knob at the
 * left when off and at the right when on. It takes clicks anywhere in its fixed 32 by 18
 * rectangle.
 */
#include "toggle_switch.h"

#include "ui/color_tokens.h"
#include "ui/focus_ring.h"

#include <QPainter>
#include <QPainterPath>

namespace kestova {

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {32, 18};
}

bool ToggleSwitch::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);

    // With the 32 by 18 hint the track is 30 by 16 with radius 8, and the knob is 12 across, at x
    // 3 when off and x 17 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, radius, radius);
    // The off track is a little darker than a hairline so that it reads as a
    // control on both white and tinted backgrounds.
    const QColor offColor = hairlineColor().resolved(this).darker(isDown() ? 115 : 108);
    painter.fillPath(trackShape, isChecked() ? primaryButtonColor().resolved(this) : offColor);

    const qreal knobDiameter = track.height() - 4;
    const qreal knobX = isChecked() ? track.right() - 2 - knobDiameter : track.left() + 2;
    const QRectF knob(knobX, track.top() + 2, knobDiameter, knobDiameter);
    // A faint 0.5 px outline keeps the white knob visible on a light track.
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);

    if (showsFocusRing(this))
        paintFocusRing(painter, this, rect(), radius + 1);
}

} // namespace kestova
