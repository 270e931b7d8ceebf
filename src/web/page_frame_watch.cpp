#include "web/page_frame_watch.h"

#include <QChildEvent>
#include <QImage>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>

namespace kestova {

PageFrameWatch::PageFrameWatch(QWebEngineView *view) : QObject(view), m_view(view)
{
    // The engine's widget comes with the page's renderer, and a new one with
    // each new renderer.
    view->installEventFilter(this);
    const QList<QObject *> children = view->children();
    for (QObject *child : children)
        watchWidget(child);
}

bool PageFrameWatch::isOneColour(const QImage &image)
{
    if (image.isNull())
        return true;
    // A frame comes as 32 bits a pixel, its alpha in the top byte.
    const QImage pixels =
        image.depth() == 32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    constexpr quint32 colour = 0x00ffffff;
    const quint32 first = *reinterpret_cast<const quint32 *>(pixels.constScanLine(0)) & colour;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(pixels.constScanLine(y));
        if (!std::all_of(line, line + pixels.width(),
                         [first](quint32 pixel) { return (pixel & colour) == first; }))
            return false;
    }
    return true;
}

bool PageFrameWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::ChildAdded)
        watchWidget(static_cast<QChildEvent *>(event)->child());
    else if (watched != m_view && event->type() == QEvent::Show)
        follow(static_cast<QQuickWidget *>(watched));
    return QObject::eventFilter(watched, event);
}

void PageFrameWatch::watchWidget(QObject *child)
{
    auto *widget = qobject_cast<QQuickWidget *>(child);
    if (!widget)
        return;
    widget->installEventFilter(this);
    if (widget->isVisible())
        follow(widget);
}

void PageFrameWatch::follow(QQuickWidget *widget)
{
    // The view's other engine widgets are the page's pop-ups.
    if (widget != m_view->focusProxy())
        return;
    // The widget draws through a window of its own, which it replaces when
    // it moves to another top-level window; it is shown again after.
    QQuickWindow *window = widget->quickWindow();
    if (window != m_window) {
        disconnect(m_rendering);
        m_window = window;
        m_rendering = connect(
            window, &QQuickWindow::afterRendering, this,
            [this] {
                if (!m_reading)
                    scheduleCheck();
            },
            Qt::DirectConnection);
    }
    // Shown, it draws the frame it has.
    scheduleCheck();
}

void PageFrameWatch::scheduleCheck()
{
    // Looked at after the drawing, once however many frames came meanwhile.
    if (m_checkPending)
        return;
    m_checkPending = true;
    QTimer::singleShot(0, this, &PageFrameWatch::check);
}

void PageFrameWatch::check()
{
    m_checkPending = false;
    auto *widget = qobject_cast<QQuickWidget *>(m_view->focusProxy());
    if (m_shown || !widget || !widget->isVisible())
        return;
    m_reading = true;
    const QImage frame = widget->grabFramebuffer();
    m_reading = false;
    if (isOneColour(frame))
        return;
    stop();
    emit pageShown();
}

void PageFrameWatch::stop()
{
    m_shown = true;
    disconnect(m_rendering);
    m_view->removeEventFilter(this);
    const QList<QQuickWidget *> widgets =
        m_view->findChildren<QQuickWidget *>(Qt::FindDirectChildrenOnly);
    for (QQuickWidget *widget : widgets)
        widget->removeEventFilter(this);
}

} // namespace kestova
