/*
 * Covers its parent widget with a fixed pixmap, resized with the parent through an event filter on
 * it, until letGo either hides and deletes it at once or fades it out with an animation and
 * deletes it when the fade ends. letGoWhenPainted puts letGo off until the view signals that it
 * has painted, and keeps that one pending connection in m_waiting. m_held makes only the first
 * let-go act.
 */
#include "stage/held_picture.h"

#include "stage/slide_layout_view.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace kestova {

HeldPicture::HeldPicture(const QPixmap &picture, QWidget *over) : QWidget(over), m_picture(picture)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Whole, it hides what lies below, which then need not be drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    over->installEventFilter(this);
    setGeometry(over->rect());
    show();
    raise();
}

void HeldPicture::letGoWhenPainted(const SlideLayoutView *view, int fadeMilliseconds)
{
    // A second call replaces an earlier wait instead of adding another.
    disconnect(m_waiting);
    if (!view || view->isPainted()) {
        letGo(fadeMilliseconds);
        return;
    }
    m_waiting = connect(view, &SlideLayoutView::painted, this,
                        [this, fadeMilliseconds] { letGo(fadeMilliseconds); });
}

void HeldPicture::letGo(int fadeMilliseconds)
{
    // A later call, such as the painted signal arriving after an immediate let-go, returns here.
    if (!m_held)
        return;
    m_held = false;
    disconnect(m_waiting);
    if (fadeMilliseconds <= 0) {
        hide();
        deleteLater();
        return;
    }
    // Once fading, the picture is partly transparent, so what lies below must be painted through
    // it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(fadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    // The widget deletes itself when the fade reaches zero, and the animation goes with it as its
    // child.
    connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    animation->start();
}

bool HeldPicture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void HeldPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(rect(), m_picture);
}

} // namespace kestova
