#include "focus_ring.h"

#include "ui/color_tokens.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

namespace kestova {

namespace {

// Draws the button by `draw` without its focus state, so that the style
// draws neither its own focus frame nor the highlighted border some styles
// give a focused button, and the kit's ring over it.
template <typename Option, typename Draw>
void drawWithRing(const Option &option, QPainter *painter, const QWidget *widget, Draw draw)
{
    Option plain = option;
    plain.state &= ~QStyle::State_HasFocus;
    draw(&plain);
    if (widget && showsFocusRing(widget))
        paintFocusRing(*painter, widget, option.rect, focusRingRadius);
}

// Drawn over a control whose own drawing cannot show the ring: a scroll
// area, whose viewport and content know nothing of its focus, or a control
// drawn by a style sheet.
class FocusRingOverlay : public QWidget
{
public:
    FocusRingOverlay(QWidget *control, qreal radius)
        : QWidget(control), m_control(control), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
        setGeometry(control->rect());
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_control) {
            switch (event->type()) {
            case QEvent::Resize:
                setGeometry(m_control->rect());
                break;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                // The content may have been replaced and laid over the ring.
                raise();
                update();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        if (!showsFocusRing(m_control))
            return;
        QPainter painter(this);
        paintFocusRing(painter, m_control, rect(), m_radius);
    }

private:
    QWidget *m_control;
    qreal m_radius;
};

} // namespace

bool showsFocusRing(const QWidget *widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QWidget *widget, const QRectF &rect, qreal radius)
{
    constexpr qreal width = 1.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setPen(QPen(accentForegroundColor().resolved(widget), width));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = width / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

QRectF fillInsideFocusRing(const QWidget *widget, const QRectF &rect)
{
    constexpr qreal gap = 3;
    if (!widget || !showsFocusRing(widget))
        return rect;
    return rect.adjusted(gap, gap, -gap, -gap);
}

// Qt would otherwise proxy the desktop's style, whatever the application's.
FocusRingStyle::FocusRingStyle() : QProxyStyle(QApplication::style()->name())
{}

FocusRingStyle *FocusRingStyle::shared()
{
    // Owned by the application object, so that it never outlives the
    // widgets' platform resources.
    static QPointer<FocusRingStyle> style;
    if (!style) {
        style = new FocusRingStyle;
        style->setParent(qApp);
    }
    return style;
}

void FocusRingStyle::apply(QWidget *widget)
{
    widget->setStyle(shared());
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    drawWithRing(*button, painter, widget, [&](const QStyleOptionButton *plain) {
        QProxyStyle::drawControl(element, plain, painter, widget);
    });
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                        QPainter *painter, const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
    if (control != CC_ToolButton || !button) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    drawWithRing(*button, painter, widget, [&](const QStyleOptionToolButton *plain) {
        QProxyStyle::drawComplexControl(control, plain, painter, widget);
    });
}

void showFocusRingAround(QWidget *control, qreal radius)
{
    new FocusRingOverlay(control, radius);
}

} // namespace kestova
