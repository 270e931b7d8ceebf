/*
 * Runs end-to-end sessions in two kinds of process. The test's process builds a temporary home and
 * starts its own executable again with a GoogleTest filter, passing the session's name and
 * arguments (as JSON) in the environment. It then pumps its own events until that child ends. In
 * the child, registerSession registers only the session whose name matches, and SessionTest
 * decodes its arguments. There RunningProgram starts the application and ends it as main() does,
 * while the click, key, menu and dialog helpers drive widgets through window events and wait with
 * test::runUntil. Helpers report trouble with ADD_FAILURE and return null or false, so a session
 * can assert on them.
 */
#include "e2e_harness.h"

#include "app/app_fixture.h"
#include "app/deck_window.h"
#include "app/kestova_process.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace kestova::e2e {

namespace {

// Names the session a child process runs; registerSession compares it with each session's name.
constexpr const char *sessionVariable = "KESTOVA_E2E_SESSION";
// Carries runSession's arguments to the child as a compact JSON array of strings.
constexpr const char *argumentsVariable = "KESTOVA_E2E_ARGUMENTS";
// The suite every session is registered under, and the one runSession's --gtest_filter names.
constexpr const char *sessionSuite = "EndToEndSession";

// Menu and button texts as shown: without the mnemonic marker.
QString shownText(QString text)
{
    // The lookahead keeps an escaped ampersand: in "Save && Quit" only the second "&" matches and
    // is removed, giving "Save & Quit", while "&File" becomes "File".
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

QAction *findItem(const QList<QAction *> &actions, const QString &text)
{
    // The first action whose shown text matches exactly (case-sensitive) wins.
    for (QAction *action : actions) {
        if (shownText(action->text()) == text)
            return action;
    }
    return nullptr;
}

// What a person would see on the screen, for failure messages.
QStringList shownWindows()
{
    QStringList shown;
    // Hidden top-level widgets are skipped; a message box is named by its text rather than its
    // window title.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        const auto *box = qobject_cast<QMessageBox *>(widget);
        shown.append(
            QStringLiteral("%1 “%2”").arg(QString::fromLatin1(widget->metaObject()->className()),
                                          box ? box->text() : widget->windowTitle()));
    }
    return shown;
}

// Opens the menus along `path` from the menu bar of `window`; the last
// item and the menu it stands in.
std::pair<QMenu *, QAction *> openMenus(QMainWindow *window, const QStringList &path)
{
    QMenuBar *bar = window->menuBar();
    if (!bar->isVisible()) {
        ADD_FAILURE() << "the menu bar is hidden";
        return {};
    }
    // value() rather than at() keeps an empty path from reading out of range.
    QAction *item = findItem(bar->actions(), path.value(0));
    if (!item) {
        ADD_FAILURE() << "no menu " << path.value(0).toStdString();
        return {};
    }
    QMenu *menu = nullptr;
    // Each pass clicks the item found one level up to open its menu, then looks up the next name
    // there. For {"File", "Save"} it runs once: click File in the bar, wait for its menu, find
    // Save. With a one-element path it never runs and menu stays null.
    for (qsizetype depth = 1; depth < path.size(); ++depth) {
        if (menu)
            click(menu, menu->actionGeometry(item).center());
        else
            click(bar, bar->actionGeometry(item).center());
        menu = item->menu();
        // A missing submenu and one not shown within waitMilliseconds both fail, and the pop-ups
        // already opened are closed so the next step does not begin inside a stale menu.
        if (!menu || !test::runUntil([menu] { return menu->isVisible(); }, waitMilliseconds)) {
            ADD_FAILURE() << "the menu " << shownText(item->text()).toStdString()
                          << " did not open";
            closeMenus();
            return {};
        }
        item = findItem(menu->actions(), path.at(depth));
        if (!item) {
            ADD_FAILURE() << "no item " << path.at(depth).toStdString();
            closeMenus();
            return {};
        }
    }
    // The menus stay open; the caller either clicks the item or only inspects it.
    return {menu, item};
}

// The user and group "nobody".
constexpr uid_t nobody = 65534;

// Makes `owner` the owner of `folder` and everything in it.
bool handOver(const QString &folder, uid_t owner)
{
    // lchown changes a symbolic link itself, not its target, so nothing outside the folder is
    // touched. lchown stands left of && so every entry is still tried after a failure; the result
    // is true only if all succeeded.
    bool handed = ::lchown(QFile::encodeName(folder).constData(), owner, owner) == 0;
    QDirIterator files(folder,
                       QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        handed = ::lchown(QFile::encodeName(files.next()).constData(), owner, owner) == 0 && handed;
    return handed;
}

// Recreates source's tree under target, creating folders as they are met and copying files. It
// stops at the first failure, leaving a partial copy; QFile::copy does not overwrite, so an
// existing file at the target fails.
bool copyFolder(const QString &source, const QString &target)
{
    if (!QDir().mkpath(target))
        return false;
    QDirIterator files(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString copy = QDir(target).filePath(QDir(source).relativeFilePath(path));
        if (files.fileInfo().isDir() ? !QDir().mkpath(copy) : !QFile::copy(path, copy))
            return false;
    }
    return true;
}

// Wraps a session body as a GoogleTest test. Malformed JSON yields no arguments, and a non-string
// element decodes as an empty string.
class SessionTest : public ::testing::Test
{
public:
    explicit SessionTest(SessionBody body) : m_body(body) {}

    void TestBody() override
    {
        QStringList arguments;
        const QJsonArray list = QJsonDocument::fromJson(qgetenv(argumentsVariable)).array();
        for (const QJsonValue &argument : list)
            arguments.append(argument.toString());
        m_body(arguments);
    }

private:
    SessionBody m_body;
};

} // namespace

// ---- In the test's process ----

EndToEndTest::EndToEndTest()
{
    // The folders the sessions share, laid out as in a user's home.
    const QDir root(m_root.path());
    // runtime lies beside home, not in it; runSession points XDG_RUNTIME_DIR there.
    for (const char *folder :
         {"home/.config", "home/.local/share", "home/.cache", "home/Documents", "runtime"})
        root.mkpath(QString::fromLatin1(folder));
    // The runtime folder is the user's alone, or Qt refuses it.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString EndToEndTest::home() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("home"));
}

QString EndToEndTest::documents() const
{
    return QDir(home()).filePath(QStringLiteral("Documents"));
}

QString EndToEndTest::copyPackage(const QString &source, const QString &name) const
{
    const QString target = QDir(documents()).filePath(name + QStringLiteral(".kestova"));
    EXPECT_TRUE(copyFolder(source, target)) << source.toStdString();
    return target;
}

::testing::AssertionResult EndToEndTest::runSession(const char *name, const QStringList &arguments,
                                                    std::chrono::milliseconds timeout)
{
    // Starts from the real environment, then points HOME and each XDG folder into the shared root,
    // so each session finds what earlier ones left there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir home(this->home());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       QDir(m_root.path()).filePath(QStringLiteral("runtime")));
    environment.insert(QString::fromLatin1(sessionVariable), QString::fromLatin1(name));
    environment.insert(
        QString::fromLatin1(argumentsVariable),
        QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact)));

    // The child is this same executable narrowed to one test. For "Editing_edit" the argument is
    // --gtest_filter=EndToEndSession.Editing_edit, which matches the only test registerSession
    // adds in the child.
    QString program = QCoreApplication::applicationFilePath();
    QStringList programArguments{
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromLatin1(sessionSuite), QString::fromLatin1(name))};
    // Only under root: the whole root is chowned to nobody, and the command becomes setpriv
    // --reuid=65534 --regid=65534 --clear-groups <this program> --gtest_filter=…, so the child
    // runs unprivileged from its first instruction. The output folder variable is dropped for that
    // child.
    if (m_ordinaryUser && ::geteuid() == 0) {
        if (!handOver(m_root.path(), nobody))
            return ::testing::AssertionFailure() << "the home could not be handed over";
        programArguments.prepend(program);
        programArguments = QStringList{QStringLiteral("--reuid=%1").arg(nobody),
                                       QStringLiteral("--regid=%1").arg(nobody),
                                       QStringLiteral("--clear-groups")} +
                           programArguments;
        program = QStringLiteral("setpriv");
        environment.remove(QStringLiteral("KESTOVA_TEST_OUTPUT_DIR"));
    }

    // The wait below is bounded by this limit, not by timeout directly.
    const int limit = test::giveChildTestTime(environment, int(timeout.count()));
    QProcess session;
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    session.start(program, programArguments);
    if (!session.waitForStarted(test::expectedWaitMs))
        return ::testing::AssertionFailure()
               << "session " << name << " did not start: " << session.errorString().toStdString();
    // The events of this process go on meanwhile: the server answers the
    // session's requests.
    if (!test::runUntil([&] { return session.state() == QProcess::NotRunning; }, limit)) {
        // The killed child is reaped before the failure is returned.
        session.kill();
        session.waitForFinished();
        return ::testing::AssertionFailure()
               << "session " << name << " did not end within " << test::secondsText(limit);
    }
    // Crash is checked first, since the exit code only has meaning after a normal exit.
    if (session.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << "session " << name << " crashed";
    if (session.exitCode() != 0)
        return ::testing::AssertionFailure()
               << "session " << name << " failed (exit code " << session.exitCode() << ")";
    return ::testing::AssertionSuccess();
}

// ---- In a session's process ----

bool registerSession(const char *name, SessionBody body, const char *file, int line)
{
    // Every session's static initializer calls this at start-up. Only the one matching
    // KESTOVA_E2E_SESSION registers, so a child holds exactly one test and the parent, where the
    // variable is unset, holds none.
    if (qgetenv(sessionVariable) != name)
        return false;
    ::testing::RegisterTest(sessionSuite, name, nullptr, nullptr, file, line,
                            [body]() -> ::testing::Test * { return new SessionTest(body); });
    return true;
}

// m_process is null when start fails; application() requires a started process.
RunningProgram::RunningProgram(const QStringList &paths)
{
    nameApplication();
    m_process = KestovaProcess::start(KestovaApplication::defaultServerName(), paths);
    EXPECT_TRUE(m_process) << "another program took the start";
    // quitRequested only sets m_ended; waitForEnd polls it and does the actual teardown.
    if (m_process)
        QObject::connect(&m_process->application(), &KestovaApplication::quitRequested,
                         [this] { m_ended = true; });
}

// Acts only after a failure, while the windows still exist. Each visible top-level window is saved
// under the session's name and a running number, e.g. Editing_edit-failed-1, then
// Editing_edit-failed-2.
RunningProgram::~RunningProgram()
{
    if (!::testing::Test::HasFailure())
        return;
    // What was on the screen when the session failed, before the windows go.
    int index = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            kestova::testing::saveForReview(
                *widget,
                QStringLiteral("%1-failed-%2")
                    .arg(QString::fromLocal8Bit(qgetenv(sessionVariable)))
                    .arg(++index),
                QStringLiteral("e2e"));
    }
}

KestovaApplication &RunningProgram::application()
{
    return m_process->application();
}

DeckWindow *RunningProgram::waitForWindow(const QString &displayName) const
{
    return waitForVisible<DeckWindow>(
        [&](DeckWindow *window) { return window->displayName() == displayName; });
}

bool RunningProgram::quit(DeckWindow *window)
{
    return chooseMenu(window, {QStringLiteral("File"), QStringLiteral("Quit")}) && waitForEnd();
}

bool RunningProgram::waitForEnd()
{
    // The test pumps events itself until the flag is set; exec() is only for the teardown below.
    if (!test::runUntil([this] { return m_ended; }, waitMilliseconds)) {
        ADD_FAILURE() << "the program did not end; still shown: "
                      << shownWindows().join(QStringLiteral(", ")).toStdString();
        return false;
    }
    // As main() does: its event loop takes the request to quit, tells whoever
    // listens that the application is about to end, and returns; then the
    // application object goes.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    // aboutToQuit is emitted as exec() leaves, so the zero timer lets exec() start and return at
    // once, running those handlers as at main()'s end.
    QApplication::exec();
    // Destroys the application and its windows; window pointers the session held are invalid
    // afterwards.
    m_process.reset();
    return true;
}

void click(QWidget *widget, std::optional<QPoint> position)
{
    // The position is in the widget's coordinates; it is mapped to the top-level window below
    // because the event goes to the window handle, not to the widget.
    const QPoint point = position.value_or(widget->rect().center());
    // As a person would, wait until the spot shows: no longer clipped by a
    // list still unfolding or a pop-up still opening.
    if (!test::runUntil([&] { return widget->visibleRegion().contains(point); },
                        waitMilliseconds)) {
        ADD_FAILURE() << "clicked on a spot of " << widget->metaObject()->className()
                      << " that does not show";
        return;
    }
    // What the window system said before the click is heard first: a window
    // hidden a moment ago can still leave the application inactive, which
    // would close the menu this click opens.
    QCoreApplication::processEvents();
    // Through the window, as the screen delivers it: the widget on top at
    // that spot takes it, pop-ups and modal dialogs have their say.
    QWidget *top = widget->window();
    // A click raises its window to the front and gives it the keys, as the
    // desktop does (unless the window takes no keys); nothing here stands in
    // for a desktop.
    if (!top->isActiveWindow() && !top->windowFlags().testFlag(Qt::Popup) &&
        !top->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        top->activateWindow();
        // A window that stays inactive is reported, but the click is still sent.
        if (!test::runUntil([top] { return top->isActiveWindow(); }, waitMilliseconds))
            ADD_FAILURE() << "the window " << top->windowTitle().toStdString()
                          << " did not come to the front";
    }
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(top, point));
}

void pressKey(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Falls back to the window itself when nothing in it has focus.
    QWidget *focus = window->focusWidget();
    QTest::keyClick(focus ? focus : window, key, modifiers);
}

void typeInto(QWidget *field, const QString &text)
{
    // The click gives the field focus, so the Ctrl+A and the typing below reach it as a user's
    // would.
    click(field);
    // What the field holds is replaced, as after selecting it all.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

QAction *openMenuTo(QMainWindow *window, const QStringList &path)
{
    return openMenus(window, path).second;
}

void closeMenus()
{
    // Closing the active pop-up makes the next one active, so menus close from the innermost
    // outward until none is left.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

bool chooseMenu(QMainWindow *window, const QStringList &path)
{
    const auto [menu, item] = openMenus(window, path);
    if (!item)
        return false;
    // menu is null for a one-element path: a top-level menu title is not an item to choose, so it
    // is reported like a disabled one.
    if (!menu || !item->isEnabled()) {
        ADD_FAILURE() << "the item " << path.join(QStringLiteral(" > ")).toStdString()
                      << " is disabled";
        closeMenus();
        return false;
    }
    // Returns once the click is sent, without waiting for the action's effect.
    click(menu, menu->actionGeometry(item).center());
    return true;
}

QWidget *findVisibleWidget(const std::function<bool(QWidget *)> &matches)
{
    // The first visible match in allWidgets' order wins, so matches must single one widget out.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->isVisible() && matches(widget))
            return widget;
    }
    return nullptr;
}

QWidget *waitForVisibleWidget(const std::function<bool(QWidget *)> &matches)
{
    QWidget *found = nullptr;
    // The assignment inside the predicate keeps the widget that ended the wait; on time-out it
    // stays null.
    EXPECT_TRUE(test::runUntil([&] { return (found = findVisibleWidget(matches)) != nullptr; },
                               waitMilliseconds))
        << "the widget looked for did not show";
    return found;
}

QMessageBox *waitForAlert(const QString &text)
{
    // contains, not equality: a fragment of the message is enough to find it.
    QMessageBox *box =
        waitForVisible<QMessageBox>([&](QMessageBox *box) { return box->text().contains(text); });
    if (!box)
        ADD_FAILURE() << "no message saying " << text.toStdString();
    return box;
}

QAbstractButton *findButton(QWidget *root, const QString &text)
{
    // Searches all descendants of root, skipping hidden ones; the first visible match wins.
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && shownText(button->text()) == text)
            return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

bool clickButton(QWidget *root, const QString &text)
{
    QAbstractButton *button = findButton(root, text);
    if (button)
        click(button);
    return button != nullptr;
}

bool chooseFile(const QString &path)
{
    auto *dialog = waitForVisible<QFileDialog>();
    if (!dialog)
        return false;
    // The name field of Qt's widget-based file dialog is found by its object name.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << "the file dialog has no name field";
        return false;
    }
    // Pasted rather than typed, so that no completion list takes the Return.
    name->setFocus();
    name->setText(path);
    // Return accepts the dialog with the path as the chosen file.
    QTest::keyClick(name, Qt::Key_Return);
    return true;
}

} // namespace kestova::e2e
