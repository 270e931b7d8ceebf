#pragma once

#include <QObject>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

namespace kestova {

// Shows and hides a widget by fading it in and out with an ease-in-out curve
// of 0.18 s; a widget faded out is hidden at the end. Fully shown, the widget
// draws without an effect, so it costs nothing while it stays.
class OpacityFade : public QObject
{
    Q_OBJECT

public:
    static constexpr int durationMilliseconds = 180;

    // Takes `widget` as it is: shown or hidden, at full opacity.
    explicit OpacityFade(QWidget *widget);

    // The state the widget moves to, read at once.
    bool isShown() const { return m_shown; }
    // Only where the widget is on screen does it fade; elsewhere it changes
    // at once.
    void setShown(bool shown);
    // The opacity drawn now: 0 while hidden, 1 once fully shown.
    qreal opacity() const;
    bool isRunning() const;

private:
    void finish();

    QWidget *m_widget;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QVariantAnimation *m_animation;
    bool m_shown;
};

} // namespace kestova
