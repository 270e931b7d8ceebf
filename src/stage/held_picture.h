#pragma once

#include <QMetaObject>
#include <QPixmap>
#include <QWidget>

namespace kestova {

class SlideLayoutView;

// A picture of what a view showed, held over it while what replaces it is
// drawn, then let go: at once, or faded out, which fades in what lies below.
// It takes no input and keeps the size of the view it lies over.
class HeldPicture : public QWidget
{
    Q_OBJECT

public:
    HeldPicture(const QPixmap &picture, QWidget *over);

    // Until it is let go.
    bool isHeld() const { return m_held; }
    qreal opacity() const { return m_opacity; }

    // Goes once `view` has drawn what it shows (at once without a view), as
    // `letGo` does.
    void letGoWhenPainted(const SlideLayoutView *view, int fadeMilliseconds);
    // Goes, fading out over `fadeMilliseconds` first when there are any.
    void letGo(int fadeMilliseconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    QMetaObject::Connection m_waiting;
    qreal m_opacity = 1;
    bool m_held = true;
};

} // namespace kestova
