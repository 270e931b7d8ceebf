#include "app/app_updater.h"
#include "app/deck_window.h"
#include "app/kestova_application.h"
#include "ui/screen_fit.h"

#include "desktop_fixture.h"
#include "support/private_desktop.h"
#include "support/wait.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestova;
using namespace kestova::testing;

namespace {

// The desktop of a small laptop with no panel, which one deck window all but
// fills: new decks opened one after another with Ctrl+N.
class NewWindows : public OnADesktop
{
protected:
    static test::DesktopSpec spec()
    {
        return {.size = {1366, 768},
                .tools = {QStringLiteral("xdotool"), QStringLiteral("xprop"),
                          QStringLiteral("xwininfo")}};
    }

    // Starts the program with a new deck, then presses Ctrl+N in the window
    // opened last until `count` decks are open, each framed inside the area.
    void openNewDecks(int count)
    {
        qputenv(AppUpdater::testEnvironmentVariable, "1");
        m_app.start({});
        for (int open = 1;; ++open) {
            KESTOVA_WAIT_TRUE(settled(open), settleMs) << where();
            if (open == count)
                return;
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+n")});
        }
    }

    // Whether `count` windows are open, all framed inside the area, the last
    // one the active window.
    bool settled(int count) const
    {
        const QList<DeckWindow *> windows = m_app.windows();
        return windows.size() == count && windows.last()->isActiveWindow() &&
               std::all_of(windows.cbegin(), windows.cend(),
                           [](const DeckWindow *window) { return framedInside(window); });
    }

    // The frames of the windows, for failure messages.
    std::string where() const
    {
        std::string frames;
        for (const DeckWindow *window : m_app.windows())
            frames += text(window->frameGeometry()) + "; ";
        return frames + "in " + text(area());
    }

    // The windows above `window`, as the X server stacks them.
    QList<const DeckWindow *> windowsAbove(const DeckWindow *window) const
    {
        QProcess query;
        query.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        query.waitForFinished();
        const QByteArray said = query.readAllStandardOutput();
        QList<const DeckWindow *> above;
        bool reached = false;
        for (const QByteArray &id : said.mid(said.indexOf('#') + 1).split(',')) {
            const WId number = id.trimmed().toULongLong(nullptr, 16);
            for (const DeckWindow *other : m_app.windows()) {
                if (other->winId() != number)
                    continue;
                if (reached)
                    above.append(other);
                reached = reached || other == window;
            }
        }
        return above;
    }

    QTemporaryDir m_folder;
    QSettings m_settings{m_folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    KestovaApplication m_app{&m_settings};
};

// Each new window opens a whole cascade step down and right of the one
// before, as its own frame's size allows: it never takes the frame's room
// as its own, which would push its frame past the screen and the window
// back up again, onto the title bar of the window before.
TEST_F(NewWindows, EachOpensAWholeCascadeStepFromTheOneBefore)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    ASSERT_NO_FATAL_FAILURE(openNewDecks(4));
    const QList<DeckWindow *> windows = m_app.windows();
    for (qsizetype i = 1; i < windows.size(); ++i) {
        const QRect before = windows.at(i - 1)->frameGeometry();
        const QRect frame = windows.at(i)->frameGeometry();
        EXPECT_EQ(frame.topLeft() - before.topLeft(),
                  QPoint(windowCascadeOffset, windowCascadeOffset))
            << where();
        EXPECT_LE(frame.width(), before.width()) << where();
        EXPECT_LE(frame.height(), before.height()) << where();
    }
}

// Ten windows on a screen that one all but fills: the title bar of each
// shows a stretch where it can be grabbed and dragged, between the icon at
// its start and the buttons at its end.
TEST_F(NewWindows, TenEachKeepPartOfTheirTitleBarToGrab)
{
    KESTOVA_RUN_ON_PRIVATE_DESKTOP(spec());
    ASSERT_NO_FATAL_FAILURE(openNewDecks(10));
    const QList<DeckWindow *> windows = m_app.windows();
    // From the top of the stack down: a window dragged is raised, and goes
    // back where it was, so the windows above the next one stay as they were.
    for (auto window = windows.crbegin(); window != windows.crend(); ++window) {
        const QRect frame = (*window)->frameGeometry();
        const int titleBar = (*window)->geometry().top() - frame.top();
        const QList<const DeckWindow *> above = windowsAbove(*window);
        const auto free = [&](int x) {
            return std::none_of(above.cbegin(), above.cend(), [&](const DeckWindow *other) {
                const QRect covering = other->frameGeometry();
                return covering.left() <= x && x <= covering.right() &&
                       covering.top() < frame.top() + titleBar;
            });
        };
        // The longest stretch of the title bar no window above covers.
        int start = 0;
        int length = 0;
        for (int x = frame.left() + titleBar, run = 0; x <= frame.right() - 3 * titleBar; ++x) {
            run = free(x) ? run + 1 : 0;
            if (run > length) {
                length = run;
                start = x + 1 - run;
            }
        }
        SCOPED_TRACE((*window)->windowTitle().toStdString() + " at " + text(frame) + "; " +
                     where());
        ASSERT_GE(length, 16);
        const QPoint placed = xPosition(*window);
        ASSERT_TRUE(drag(*window, QPoint(start + length / 2, frame.top() + titleBar / 2),
                         QPoint(200, 100)));
        // Put back once the window manager has told where the drag ended, and
        // asked again should a move come before the drag's end all the same.
        KESTOVA_WAIT_TRUE((*window)->frameGeometry() != frame, settleMs);
        KESTOVA_WAIT_TRUE(
            [&] {
                if ((*window)->frameGeometry() != frame)
                    (*window)->move(frame.topLeft());
                return xPosition(*window) == placed;
            }(),
            settleMs);
    }
}

} // namespace
