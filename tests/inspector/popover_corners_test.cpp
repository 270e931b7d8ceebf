// The popovers drawn as rounded panels (the format bar's overflow, a decision
// card's route picker and the inspector's route popover) on a real X desktop,
// with and without a compositing manager: around their rounded shape the
// screen shows what lies below them, never the black a translucent window
// shows where nothing blends it.

#include "inspector/route_row.h"
#include "inspector_fixture.h"
#include "stage/decisions_layout.h"
#include "stage/format_bar.h"
#include "stage/route_picker.h"
#include "stage/slide_body_editor.h"
#include "stage/slide_renderer.h"
#include "stage/stage.h"
#include "stage/title_layout.h"
#include "support/picture_checks.h"
#include "support/private_desktop.h"
#include "support/wait.h"
#include "ui/rounded_popup.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace kestova;
using namespace kestova::testing;

namespace {

constexpr auto settleMs = test::expectedWaitMs;
constexpr qreal cornerRadius = 10;

struct Desktop
{
    const char *name;
    int dpi;
    bool compositor;
};

void PrintTo(const Desktop &desktop, std::ostream *out)
{
    *out << desktop.name;
}

const Desktop desktops[] = {
    {"Plain", 96, false},
    {"Plain150", 144, false},
    {"Composited", 96, true},
};

// A colour no popover draws, filling the window the popovers are moved over.
const QColor backdropColor(90, 200, 150);

// A window of one colour that stays above the others and takes no focus.
class Backdrop : public QWidget
{
public:
    Backdrop()
        : QWidget(nullptr,
                  Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), backdropColor); }
};

// What the screen shows inside `area`, in device pixels, as the user sees
// it. (QScreen::grabWindow copies the windows' own contents, which under a
// compositing manager are not what it shows.)
QImage screenPicture(const QRect &area)
{
    xcb_connection_t *connection =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                          int16_t(area.x()), int16_t(area.y()),
                                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
                            nullptr),
        &std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * area.height() * 4)
        return {};
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

// Whether `shown` shows `popover`'s own picture over `frame` but in the
// squares of side `side` at its corners.
bool showsPopover(const QImage &shown, const QImage &popover, const QRect &frame, int side)
{
    if (shown.size() != frame.size() || popover.size() != frame.size())
        return false;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const bool inCorner =
                (x < side || x >= frame.width() - side) && (y < side || y >= frame.height() - side);
            if (!inCorner &&
                !test::closeColors(shown.pixelColor(x, y), popover.pixelColor(x, y), 24))
                return false;
        }
    }
    return true;
}

// The device pixels of `frame`'s corners that lie more than a pixel and a
// half outside a rectangle over it rounded by `radius`.
QList<QPoint> outsideTheCorners(const QRect &frame, qreal radius)
{
    QList<QPoint> pixels;
    const int side = int(std::ceil(radius));
    const QRectF inner = QRectF(frame).adjusted(radius, radius, -radius, -radius);
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        for (int x = frame.left(); x <= frame.right(); ++x) {
            const bool inCorner = (x < frame.left() + side || x > frame.right() - side) &&
                                  (y < frame.top() + side || y > frame.bottom() - side);
            if (!inCorner)
                continue;
            const QPointF centre(x + 0.5, y + 0.5);
            const QPointF nearest(std::clamp(centre.x(), inner.left(), inner.right()),
                                  std::clamp(centre.y(), inner.top(), inner.bottom()));
            const QPointF away = centre - nearest;
            if (std::hypot(away.x(), away.y()) > radius + 1.5)
                pixels.append({x, y});
        }
    }
    return pixels;
}

class PopoverCorners : public ::testing::TestWithParam<Desktop>
{
protected:
    static test::DesktopSpec spec()
    {
        return {.size = {1920, 1080}, .dpi = GetParam().dpi, .compositor = GetParam().compositor};
    }

    // Moves the shown `popover` over the backdrop, waits until the screen
    // shows it there and checks what shows around its rounded shape.
    void expectOnlyTheRoundedShape(QWidget *popover, const QString &name)
    {
        ASSERT_TRUE(popover);
        KESTOVA_WAIT_TRUE(popover->isVisible(), settleMs);
        EXPECT_EQ(popover->testAttribute(Qt::WA_TranslucentBackground), GetParam().compositor)
            << name.toStdString();
        const QPoint place = backdrop.mapToGlobal(QPoint(40, 40));
        popover->move(place);
        const qreal ratio = popover->devicePixelRatioF();
        const QRect frame((QPointF(place) * ratio).toPoint(),
                          (QSizeF(popover->size()) * ratio).toSize());
        const int side = int(std::ceil(cornerRadius * ratio));
        QImage own;
        QImage shown;
        // The popover's own picture, as it is once laid out, on the screen.
        KESTOVA_WAIT_TRUE((own = popover->grab().toImage().convertToFormat(QImage::Format_RGB32),
                           shown = screenPicture(frame), showsPopover(shown, own, frame, side)),
                          settleMs);
        int others = 0;
        QColor darkest = backdropColor;
        for (const QPoint &pixel : outsideTheCorners(frame, cornerRadius * ratio)) {
            const QColor color = shown.pixelColor(pixel - frame.topLeft());
            if (!test::closeColors(color, backdropColor, 16)) {
                ++others;
                if (color.lightness() < darkest.lightness())
                    darkest = color;
            }
        }
        const QString folder =
            qEnvironmentVariable("KESTOVA_TEST_OUTPUT_DIR") + QStringLiteral("/inspector");
        QDir().mkpath(folder);
        const QString file = QStringLiteral("%1/popover-corners-%2-%3.png")
                                 .arg(folder, name, QLatin1String(GetParam().name));
        screenPicture(frame.adjusted(-20, -20, 20, 20)).save(file);
        EXPECT_EQ(others, 0) << name.toStdString() << ": darkest " << darkest.name().toStdString()
                             << " in " << file.toStdString();
    }

    static Deck deck()
    {
        Slide regular = slideOf(SlideLayout::regular, QStringLiteral("Ship the beta"));
        regular.title = QStringLiteral("Release plan");
        Slide decisions = slideOf(SlideLayout::decisions);
        decisions.title = QStringLiteral("Which way?");
        decisions.links = {newSlideLink(), newSlideLink()};
        Slide roadmap = slideOf(SlideLayout::regular);
        roadmap.title = QStringLiteral("Roadmap");
        return deckOf({regular, decisions, roadmap});
    }

    Backdrop backdrop;
};

TEST_P(PopoverCorners, ShowNothingAroundTheirRoundedShape)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    if (GetParam().compositor)
        KESTOVA_WAIT_TRUE(desktopBlendsTranslucentWindows(), settleMs);
    else
        EXPECT_FALSE(desktopBlendsTranslucentWindows());

    backdrop.setGeometry(620, 40, 600, 600);
    backdrop.show();
    const QPoint inside =
        (QPointF(backdrop.mapToGlobal(QPoint(300, 300))) * backdrop.devicePixelRatioF()).toPoint();
    KESTOVA_WAIT_TRUE(test::closeColors(screenPicture(QRect(inside, QSize(1, 1))).pixelColor(0, 0),
                                        backdropColor, 16),
                      settleMs);

    DeckDocument document(deck());
    PresentationState state;
    Stage stage(&state, &document);
    // Narrow enough for the compact format bar, which keeps the rest of its
    // buttons in the popover.
    stage.setGeometry(20, 40, 500, 500);
    auto *title = qobject_cast<TitleLayout *>(stage.renderer()->layoutView());
    ASSERT_TRUE(title);
    SlideBodyEditor *body = title->bodyEditor();
    stage.show();
    stage.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&stage, test::expectedWaitMs));
    body->setFocus(Qt::MouseFocusReason);
    KESTOVA_WAIT_TRUE(body->hasFocus(), settleMs);
    FormatBar *bar = title->formatBar();
    KESTOVA_WAIT_TRUE(bar->isVisible() && bar->isCompact(), settleMs);
    QTest::mouseClick(bar->button(QStringLiteral("ellipsis")), Qt::LeftButton);
    expectOnlyTheRoundedShape(bar->popover(), QStringLiteral("format-bar"));
    bar->popover()->hide();

    state.setCurrent(1);
    auto *decisions = qobject_cast<DecisionsLayout *>(stage.renderer()->layoutView());
    ASSERT_TRUE(decisions);
    const QUuid link = document.deck().slides.at(1).links.first().id;
    decisions->openRoutePicker(link);
    expectOnlyTheRoundedShape(decisions->routePicker(), QStringLiteral("route-picker"));
    decisions->routePicker()->close();

    RouteRow row(&document);
    row.setSlide(document.deck().slides.at(0));
    row.setGeometry(20, 560, 280, row.sizeHint().height());
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row, test::expectedWaitMs));
    row.openRoutePicker();
    expectOnlyTheRoundedShape(row.popover(), QStringLiteral("route-popover"));
    row.popover()->close();
}

INSTANTIATE_TEST_SUITE_P(Desktops, PopoverCorners, ::testing::ValuesIn(desktops),
                         [](const ::testing::TestParamInfo<Desktop> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
