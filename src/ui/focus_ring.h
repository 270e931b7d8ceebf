#pragma once

#include <QProxyStyle>
#include <QRectF>

class QPainter;
class QWidget;

namespace kestova {

// True when `widget` has the focus and the user moves it with the keyboard:
// only then do the kit's controls draw a ring, as a mouse user needs none.
bool showsFocusRing(const QWidget *widget);

// The corner radius of the ring around a control of no rounder shape.
inline constexpr qreal focusRingRadius = 5;

// The kit's focus ring: an accent-coloured rounded outline just inside
// `rect`.
void paintFocusRing(QPainter &painter, const QWidget *widget, const QRectF &rect, qreal radius);

// Where a control fills its shape: while the ring shows, the fill steps back
// from `rect`, so that a gap sets the ring apart even from a fill as blue as
// the ring itself.
QRectF fillInsideFocusRing(const QWidget *widget, const QRectF &rect);

// Standard buttons drawn by the application style, with the kit's ring in
// place of the style's own focus frame, so that they match the kit's
// controls beside them.
class FocusRingStyle : public QProxyStyle
{
    Q_OBJECT

public:
    FocusRingStyle();

    static FocusRingStyle *shared();
    static void apply(QWidget *widget);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override;
};

// The kit's ring laid over `control` while it has the keyboard focus, for
// a control whose own drawing cannot show it: a scroll area that takes the
// focus so that the keyboard can scroll it, or a control drawn by a style
// sheet (with the corner radius of its shape).
void showFocusRingAround(QWidget *control, qreal radius = focusRingRadius);

} // namespace kestova
