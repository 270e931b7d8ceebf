/*
 * Lets a row be dragged by watching its events: a left press records the pointer, and once it
 * moves startDistance away a picture of the row is placed on the host, the row is made invisible
 * and the picture follows the pointer. Past liftDistance on either axis the picture is redrawn
 * slightly larger with a shadow. Each move emits moved in host coordinates; a release restores the
 * row and emits dropped, while Escape, hiding or focus loss restore it and emit cancelled. The
 * object is the row's child, so it lives exactly as long as the row.
 */
#include "row_drag.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kestova {

RowDrag::RowDrag(QWidget *row, QWidget *host) : QObject(row), m_row(row), m_host(host)
{
    row->installEventFilter(this);
}

RowDrag::~RowDrag()
{
    delete m_picture;
}

bool RowDrag::isLifted() const
{
    // Lift is checked per axis, so an offset of (2, liftDistance + 1) counts as lifted even though
    // x barely moved.
    return m_dragging &&
           (std::abs(m_offset.x()) > liftDistance || std::abs(m_offset.y()) > liftDistance);
}

bool RowDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_row)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_pressed = true;
            // A press only records where it happened; nothing starts until the pointer moves far
            // enough.
            m_pressGlobal = mouse->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint global = mouse->globalPosition().toPoint();
        const QPoint delta = global - m_pressGlobal;
        // The start threshold is straight-line distance: a delta of (3, 4) is 5.
        if (!m_dragging && std::hypot(delta.x(), delta.y()) >= startDistance)
            start();
        if (m_dragging) {
            follow(global);
            // Moves during a drag are consumed so the row itself does not react to them.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            break;
        m_pressed = false;
        if (m_dragging) {
            finish();
            emit dropped();
            // finish runs before dropped, so listeners see the row restored and the picture gone.
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Escape reaches the row because start grabbed the keyboard for it.
        if (m_dragging && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        break;
    case QEvent::Hide:
    // Clearing the press too means a later move cannot restart a drag without a new press.
    case QEvent::FocusOut:
        if (m_dragging)
            cancel();
        m_pressed = false;
        break;
    default:
        break;
    }
    return false;
}

void RowDrag::start()
{
    // Without a host nothing starts and m_dragging stays false, so each further move tries again.
    if (!m_host)
        return;
    m_dragging = true;
    m_offset = {};
    m_rowOrigin = m_row->mapTo(m_host, QPoint());
    m_picture = new QLabel(m_host);
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The plain grab is kept so the picture can return to normal size when the offset falls back
    // under liftDistance.
    m_plain = m_row->grab();
    m_picture->setPixmap(m_plain);
    m_picture->move(m_rowOrigin);
    m_picture->show();
    m_picture->raise();
    // The row keeps its slot but shows nothing, so only the picture moves.
    auto *hidden = new QGraphicsOpacityEffect(m_row);
    hidden->setOpacity(0);
    m_row->setGraphicsEffect(hidden);
    // The row must be able to take focus and hold the keyboard for Escape to reach this filter.
    m_row->setFocusPolicy(Qt::StrongFocus);
    m_row->setFocus(Qt::MouseFocusReason);
    m_row->grabKeyboard();
    emit started();
}

void RowDrag::follow(const QPoint &global)
{
    // The picture is rebuilt only when the lifted state flips, not on every move.
    const bool wasLifted = isLifted();
    m_offset = global - m_pressGlobal;
    if (m_picture) {
        if (isLifted() != wasLifted) {
            const QPixmap &plain = m_plain;
            if (isLifted()) {
                // Slightly larger about its centre, with a soft shadow below.
                const QSize size = plain.size() * 1.02;
                QPixmap larger(size);
                larger.setDevicePixelRatio(plain.devicePixelRatio());
                larger.fill(Qt::transparent);
                QPainter painter(&larger);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // The target rect is in logical units, hence the division by the device pixel
                // ratio.
                painter.drawPixmap(QRect(QPoint(), size / plain.devicePixelRatio()), plain);
                painter.end();
                m_picture->setPixmap(larger);
                auto *shadow = new QGraphicsDropShadowEffect(m_picture);
                shadow->setColor(QColor(0, 0, 0, 36));
                shadow->setBlurRadius(10);
                shadow->setOffset(0, 2);
                m_picture->setGraphicsEffect(shadow);
            } else {
                m_picture->setPixmap(plain);
                m_picture->setGraphicsEffect(nullptr);
            }
            m_picture->adjustSize();
        }
        // Half the growth keeps the larger picture centred on the row's slot: 4 wider and 1 taller
        // shifts it by (2, 0).
        const QPoint grow = isLifted() ? QPoint((m_picture->width() - m_row->width()) / 2,
                                                (m_picture->height() - m_row->height()) / 2)
                                       : QPoint();
        // Picture position = row origin in the host + pointer offset since the press − the
        // centring shift.
        m_picture->move(m_rowOrigin + m_offset - grow);
        m_picture->raise();
    }
    if (m_host)
        emit moved(m_host->mapFromGlobal(global));
}

void RowDrag::finish()
{
    m_dragging = false;
    m_pressed = false;
    // Reset before the row is restored, so isLifted is false from here on.
    m_offset = {};
    m_row->releaseKeyboard();
    m_row->setGraphicsEffect(nullptr);
    m_plain = {};
    delete m_picture;
}

void RowDrag::cancel()
{
    // Returns early when no drag runs, so cancelled is emitted at most once per drag.
    if (!m_dragging)
        return;
    finish();
    emit cancelled();
}

} // namespace kestova
