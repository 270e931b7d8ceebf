#include "focus_ring.h"

#include "ui/color_tokens.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

namespace kestova {

namespace {

constexpr qreal standardRadius = 5;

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
        paintFocusRing(*painter, widget, option.rect, standardRadius);
}

// Drawn over the scroll area's viewport and content, as neither of them
// knows about the area's focus.
class ScrollAreaRing : public QWidget
{
public:
    explicit ScrollAreaRing(QAbstractScrollArea *area) : QWidget(area), m_area(area)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        area->installEventFilter(this);
        setGeometry(area->rect());
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_area) {
            switch (event->type()) {
            case QEvent::Resize:
                setGeometry(m_area->rect());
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
        if (!showsFocusRing(m_area))
            return;
        QPainter painter(this);
        paintFocusRing(painter, m_area, rect(), standardRadius);
    }

private:
    QAbstractScrollArea *m_area;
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

void showFocusRingAround(QAbstractScrollArea *area)
{
    new ScrollAreaRing(area);
}

} // namespace kestova
