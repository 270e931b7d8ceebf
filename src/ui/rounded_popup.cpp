/*
 * Makes a popup show only its rounded shape, either through a clear background where the desktop
 * composites or through a window mask. On X11, compositing counts as present only when each
 * screen's _NET_WM_CM_S<n> selection has an owner. The mask path installs a filter that recomputes
 * the region on each resize.
 */
#include "ui/rounded_popup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace kestova {

namespace {

// Whether every screen of the X display `connection` leads to has a
// compositing manager.
bool everyScreenComposited(xcb_connection_t *connection)
{
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    // All intern requests are sent before any reply is awaited, so the display answers them in one
    // batch rather than one round trip per screen.
    std::vector<xcb_intern_atom_cookie_t> atoms;
    for (int screen = 0; screen < screens; ++screen) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        // Only an atom that exists can name a selection someone holds.
        atoms.push_back(xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()));
    }
    bool composited = true;
    for (const xcb_intern_atom_cookie_t cookie : atoms) {
        // xcb replies are allocated with malloc and belong to the caller, hence free as the
        // deleter.
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        // With no atom, no one has claimed the selection on that screen; the loop still goes on so
        // every pending reply is taken.
        if (!atom || atom->atom == XCB_ATOM_NONE) {
            composited = false;
            continue;
        }
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(connection,
                                          xcb_get_selection_owner(connection, atom->atom), nullptr),
            &std::free);
        // A selection owned by XCB_WINDOW_NONE is free, so no compositing manager runs on that
        // screen.
        composited = composited && owner && owner->owner != XCB_WINDOW_NONE;
    }
    return composited;
}

// Keeps the mask of the window it watches on the window's rounded shape.
class RoundedMask : public QObject
{
public:
    RoundedMask(QWidget *popup, qreal radius) : QObject(popup), m_radius(radius) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *popup = static_cast<QWidget *>(watched);
            popup->setMask(roundedRegion(popup->rect(), m_radius));
        }
        // Returning false lets the popup handle its resize as usual.
        return false;
    }

private:
    qreal m_radius;
};

} // namespace

bool desktopBlendsTranslucentWindows()
{
    // Only X11 is checked; every other platform is taken to blend.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without an X connection the answer is false, so the popup gets a mask.
    return x11 && x11->connection() && everyScreenComposited(x11->connection());
}

QRegion roundedRegion(const QRect &rect, qreal radius)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), radius, radius);
    // The rounded path is flattened to a polygon with integer corners, and the region is what that
    // polygon encloses.
    return QRegion(shape.toFillPolygon().toPolygon());
}

void showRoundedOnly(QWidget *popup, qreal radius)
{
    if (desktopBlendsTranslucentWindows()) {
        popup->setAttribute(Qt::WA_TranslucentBackground);
        return;
    }
    // Parented to the popup, so it is deleted with it; the mask is also set now for the current
    // size, since no resize may come before the popup shows.
    auto *mask = new RoundedMask(popup, radius);
    popup->installEventFilter(mask);
    popup->setMask(roundedRegion(popup->rect(), radius));
}

} // namespace kestova
