#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QImage;
class QQuickWidget;
class QQuickWindow;
class QWebEngineView;

namespace kestova {

// Tells when a web view first shows its page.
//
// The engine draws a page through a widget of its own inside the view (the
// view's focus proxy), one frame of the page's compositor at a time. The
// first frames it draws after the view is shown hold no page: the widget's
// clear colour while the compositor has no frame yet, then the page's
// background colour alone while the page's own frame is still being drawn,
// for a page shown before and hidden since as for one never shown. The
// engine says only that a compositor frame is ready, and the page that its
// frame reached the compositor only the first time its size changes; so the
// watch looks at each frame the engine's widget draws, until one holds more
// than one colour.
class PageFrameWatch : public QObject
{
    Q_OBJECT

public:
    explicit PageFrameWatch(QWebEngineView *view);

    bool hasShownPage() const { return m_shown; }

    // Whether every pixel of `image` has the same colour.
    static bool isOneColour(const QImage &image);

signals:
    // Once, for the first frame that holds the page.
    void pageShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWidget(QObject *child);
    void follow(QQuickWidget *widget);
    void scheduleCheck();
    void check();
    void stop();

    QWebEngineView *m_view;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_rendering;
    bool m_checkPending = false;
    // A frame read back is drawn again; that drawing is no new frame.
    bool m_reading = false;
    bool m_shown = false;
};

} // namespace kestova
