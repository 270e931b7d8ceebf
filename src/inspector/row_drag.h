#pragma once

#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace kestova {

// Lets the user drag one row of a list by hand: the drag starts once the
// pointer has moved `startDistance` from the press, the row then follows the
// pointer above its siblings and looks lifted beyond `liftDistance`. The row
// keeps its place in the layout (drawn empty) while a picture of it moves.
// Only a release ends a drag with `dropped`; Escape, the row going away or a
// lost press ends it with `cancelled`, so nothing is written for it.
class RowDrag : public QObject
{
    Q_OBJECT

public:
    static constexpr int startDistance = 8;
    static constexpr int liftDistance = 3;

    // `host` is the widget in whose coordinates the locations are given.
    RowDrag(QWidget *row, QWidget *host);
    ~RowDrag() override;

    bool isDragging() const { return m_dragging; }
    bool isLifted() const;
    QPoint offset() const { return m_offset; }
    // The moving picture while dragging.
    QLabel *picture() const { return m_picture; }
    void cancel();

signals:
    void started();
    // The pointer's location in the host's coordinates.
    void moved(const QPoint &location);
    void dropped();
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void follow(const QPoint &global);
    void finish();

    QWidget *m_row;
    QPointer<QWidget> m_host;
    QPointer<QLabel> m_picture;
    // The row as it looked when the drag began.
    QPixmap m_plain;
    QPoint m_pressGlobal;
    QPoint m_rowOrigin;
    QPoint m_offset;
    bool m_pressed = false;
    bool m_dragging = false;
};

} // namespace kestova
