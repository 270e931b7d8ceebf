/*
 * Fades a widget in or out by animating the opacity of a graphics effect that is added only for
 * the fade and removed when it ends. setShown stops any running fade and starts the next from the
 * opacity drawn now, so reversing midway continues without a jump. Without a visible parent it
 * skips the animation and goes straight to the end state. finish, reached at the animation's end
 * or at once, sets the widget's visibility to the target.
 */
#include "ui/opacity_fade.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

namespace kestova {

OpacityFade::OpacityFade(QWidget *widget)
    : QObject(widget), m_widget(widget), m_animation(new QVariantAnimation(this)),
      m_shown(!widget->isHidden())
{
    m_animation->setDuration(durationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_effect)
            m_effect->setOpacity(value.toReal());
    });
    connect(m_animation, &QVariantAnimation::finished, this, &OpacityFade::finish);
}

qreal OpacityFade::opacity() const
{
    if (m_widget->isHidden())
        return 0;
    return m_effect ? m_effect->opacity() : 1;
}

bool OpacityFade::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void OpacityFade::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    const qreal from = opacity();
    m_animation->stop();
    const QWidget *parent = m_widget->parentWidget();
    // A widget whose parent is not visible is not on screen, so it takes the target state at once.
    if (!parent || !parent->isVisible()) {
        finish();
        return;
    }
    if (!m_effect) {
        // The widget owns the effect and deletes it when another replaces it.
        m_effect = new QGraphicsOpacityEffect;
        m_effect->setOpacity(from);
        m_widget->setGraphicsEffect(m_effect);
        connect(m_effect, &QObject::destroyed, this, [this] { m_effect = nullptr; });
    }
    // Fading in from hidden, the effect was just set to 0, so showing the widget here draws
    // nothing until the animation raises it.
    m_widget->show();
    m_animation->setStartValue(from);
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    m_animation->start();
}

void OpacityFade::finish()
{
    m_widget->setVisible(m_shown);
    // Replacing the effect with null deletes it, and its destroyed signal clears m_effect, so a
    // fully shown widget draws without one.
    if (m_effect)
        m_widget->setGraphicsEffect(nullptr);
}

} // namespace kestova
