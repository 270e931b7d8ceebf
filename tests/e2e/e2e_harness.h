#pragma once

// End-to-end tests run the program as a user does: from its start to its own
// Quit, over and over on the same home, data and cache folders, with a local
// HTTP server of the test's own.
//
// A scenario is a GoogleTest test on `EndToEndTest`. It sets up files and the
// server, then plays sessions with runSession(): each session is one run of
// the program in a new process (this test program again, running only that
// session) whose HOME and XDG folders lie in the test's temporary folder, so
// that whatever the program keeps on disk (settings, cookies, web data,
// recent decks) carries over from one session to the next and nothing else
// does. The test's own process serves HTTP while a session runs and reads
// the results afterwards: the saved packages and the server's log.
//
// A session is written with KESTOVA_E2E_SESSION(name) { … }; its body gets
// the `arguments` runSession() was given (paths, addresses). It starts the
// program with RunningProgram, exactly as main() does, and drives it only
// through what a user touches: keys, clicks, menus, dialogs. The helpers
// below wait for what they look for; a session uses KESTOVA_WAIT_EQ and
// KESTOVA_WAIT_TRUE for everything else, never sleeps.
//
//     KESTOVA_E2E_SESSION(Example_edit)
//     {
//         RunningProgram program({arguments.value(0)});
//         DeckWindow *window = program.waitForWindow(QStringLiteral("Deck"));
//         ASSERT_TRUE(window);
//         …
//         ASSERT_TRUE(program.quit(window));
//     }
//
//     TEST_F(EndToEndTest, Example)
//     {
//         const QString deck = copyPackage(KESTOVA_WELCOME_DECK, QStringLiteral("Deck"));
//         ASSERT_TRUE(runSession("Example_edit", {deck}));
//         …read the package…
//     }
//
// Session names are unique in the test program: begin them with the
// scenario's name.

#include "support/local_http_server.h"
#include "support/print_text.h"
#include "support/wait.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QMainWindow;
class QMessageBox;
class QWidget;

namespace kestova {
class DeckWindow;
class KestovaApplication;
class KestovaProcess;
} // namespace kestova

namespace kestova::e2e {

// ---- In the test's process ----

class EndToEndTest : public ::testing::Test
{
protected:
    EndToEndTest();

    // The sessions' home folder.
    QString home() const;
    // A folder in the home for the test's decks and files.
    QString documents() const;
    // Copies the package (or any folder) at `source` into documents() as
    // `name`.kestova; the copy's path.
    QString copyPackage(const QString &source, const QString &name) const;
    test::LocalHttpServer &server() { return m_server; }

    // Runs the session `name` in a new process with `arguments`, serving
    // HTTP meanwhile, and tells whether it passed; a session still running
    // after `timeout`, or once the test's time for waits is spent, is killed
    // and fails. Its output goes to the test's. The session's own waits keep
    // within that limit, so that one that runs out fails it in its words.
    ::testing::AssertionResult
    runSession(const char *name, const QStringList &arguments = {},
               std::chrono::milliseconds timeout = std::chrono::milliseconds(INT_MAX));
    // Later sessions run as an ordinary user even where the tests run as the
    // superuser, so that file permissions bind them as they bind a person:
    // they then run as "nobody", the home handed over to it, and save no
    // pictures for review.
    void runSessionsAsOrdinaryUser() { m_ordinaryUser = true; }

private:
    QTemporaryDir m_root;
    test::LocalHttpServer m_server;
    bool m_ordinaryUser = false;
};

// ---- In a session's process ----

using SessionBody = void (*)(const QStringList &arguments);
// Makes `body` this process's only test when the process was started for the
// session `name`. Used by KESTOVA_E2E_SESSION.
bool registerSession(const char *name, SessionBody body, const char *file, int line);

#define KESTOVA_E2E_SESSION(name)                                                                  \
    static void kestovaE2eSession_##name(const QStringList &arguments);                            \
    [[maybe_unused]] static const bool kestovaE2eSessionRegistered_##name =                        \
        ::kestova::e2e::registerSession(#name, &kestovaE2eSession_##name, __FILE__, __LINE__);     \
    static void kestovaE2eSession_##name([[maybe_unused]] const QStringList &arguments)

// The program, started as main() starts it, in this session's folders.
class RunningProgram
{
public:
    // Starts the program with `paths` as its command-line arguments.
    explicit RunningProgram(const QStringList &paths = {});
    ~RunningProgram();

    KestovaApplication &application();
    // The visible deck window titled `displayName` (the package's name
    // without its suffix, or "Untitled"), once it shows; null on time-out.
    DeckWindow *waitForWindow(const QString &displayName) const;
    // Chooses File › Quit in `window` and waits until the program ends;
    // false when it did not end (a question left open).
    bool quit(DeckWindow *window);
    // Waits until the program asks to end (after Quit, or its last window
    // closed), then ends it as main() does: the application object goes,
    // and with it every window. False, with a failure, on time-out.
    bool waitForEnd();

private:
    std::unique_ptr<KestovaProcess> m_process;
    bool m_ended = false;
};

// How long the helpers wait for what they look for.
inline constexpr auto waitMilliseconds = test::expectedWaitMs;

// Clicks `widget` with the left button at `position` (its middle for none),
// once that spot shows on the screen.
void click(QWidget *widget, std::optional<QPoint> position = std::nullopt);
// Presses `key` in `window`: the widget that has the keys there takes it, as
// from the keyboard.
void pressKey(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Clicks into `field` and types `text` there, key by key, in place of what
// it held.
void typeInto(QWidget *field, const QString &text);
// Chooses the menu item at `path` ({"File", "Save As…"}, any depth) from the
// menu bar of `window`, opening each menu with a click; false, with a
// failure, when an item is missing or disabled.
bool chooseMenu(QMainWindow *window, const QStringList &path);
// Opens the menus along `path` as chooseMenu does and returns its last item
// without choosing it, the menus left open; null, with a failure, when an
// item is missing.
QAction *openMenuTo(QMainWindow *window, const QStringList &path);
// Closes the open menus and pop-ups, as Escape would.
void closeMenus();
// The visible widget of type T that `matches`, once one shows; null, with a
// failure, on time-out.
template <typename T> T *waitForVisible(const std::function<bool(T *)> &matches = {});
QWidget *waitForVisibleWidget(const std::function<bool(QWidget *)> &matches);
// The visible widget of type T that `matches` now, or null.
template <typename T> T *findVisible(const std::function<bool(T *)> &matches = {});
QWidget *findVisibleWidget(const std::function<bool(QWidget *)> &matches);
// The visible message box whose text contains `text`, once it shows.
QMessageBox *waitForAlert(const QString &text);
// The visible button under `root` whose text, without its mnemonic, is
// `text`; null, with a failure, when there is none.
QAbstractButton *findButton(QWidget *root, const QString &text);
// Clicks the button of `text` in `root`; false when there is none.
bool clickButton(QWidget *root, const QString &text);
// Types `path` into the file dialog on screen and accepts it.
bool chooseFile(const QString &path);

template <typename T>
std::function<bool(QWidget *)> typedMatch(const std::function<bool(T *)> &matches)
{
    return [matches](QWidget *widget) {
        auto *typed = qobject_cast<T *>(widget);
        return typed && (!matches || matches(typed));
    };
}

template <typename T> T *waitForVisible(const std::function<bool(T *)> &matches)
{
    return static_cast<T *>(waitForVisibleWidget(typedMatch(matches)));
}

template <typename T> T *findVisible(const std::function<bool(T *)> &matches)
{
    return static_cast<T *>(findVisibleWidget(typedMatch(matches)));
}

} // namespace kestova::e2e
