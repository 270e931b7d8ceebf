#pragma once

#include <QAbstractButton>

namespace kestova {

// An on/off switch at the small control size: a pill-shaped track in the
// primary button colour when on, with a white knob that sits at the end of
// the current state.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;
};

} // namespace kestova
