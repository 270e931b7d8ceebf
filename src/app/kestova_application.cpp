#include "kestova_application.h"

#include "app/app_updater.h"
#include "app/current_workspace.h"
#include "app/deck_window.h"
#include "app/kestova_settings.h"
#include "app/package_file_dialog.h"
#include "app/recent_decks.h"
#include "document/deck_document.h"
#include "document/slide_render_cache.h"
#include "model/bidi_text.h"
#include "ui/alerts.h"
#include "ui/app_accent_palette.h"
#include "ui/screen_fit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace kestova {

namespace {

// A later start sends a few paths; anything longer is not one of ours.
constexpr qint64 handOverLimit = 1 << 20;
constexpr int handOverTimeoutMilliseconds = 3000;
// A later start sends its packages on a line; the running Kestova answers
// that it is there, and opens them only once the start, having heard that
// in time, confirms.
constexpr char handOverReady[] = "ready\n";
constexpr char handOverConfirmed[] = "open\n";

// `path` made absolute, without "." or ".." parts or a trailing "/".
QString cleanAbsolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The deck window the user works in, else the one opened last.
DeckWindow *activeOrLastWindow(const QList<DeckWindow *> &windows)
{
    for (DeckWindow *window : windows) {
        if (window->isActiveWindow())
            return window;
    }
    return windows.isEmpty() ? nullptr : windows.last();
}

QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The packages a later start's line names: a list of absolute paths, or
// none for anything else.
std::optional<QStringList> handedPaths(const QByteArray &line)
{
    const QJsonDocument json = QJsonDocument::fromJson(line.trimmed());
    if (!json.isArray())
        return std::nullopt;
    QStringList paths;
    for (const QJsonValue &path : json.array()) {
        if (!path.isString() || !QDir::isAbsolutePath(path.toString()))
            return std::nullopt;
        paths.append(path.toString());
    }
    return paths;
}

// Makes `path` a folder that only this user can enter, and tells whether it
// is one. A folder that is there already must be the user's own, not a link.
bool makePrivateFolder(const QString &path)
{
    if (!QDir::isAbsolutePath(path) || !QDir().mkpath(QFileInfo(path).path()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat status;
    const bool own = ::fstat(folder, &status) == 0 && status.st_uid == ::geteuid();
    const bool closed = own && ((status.st_mode & 077) == 0 || ::fchmod(folder, 0700) == 0);
    ::close(folder);
    return closed;
}

} // namespace

KestovaApplication::KestovaApplication(QSettings *settings, ProfileStoreDrain::Remover remover,
                                       QObject *parent)
    : QObject(parent), m_settings(settings), m_remover(std::move(remover))
{
    // Both live for the whole process; the updater starts its schedule now.
    AppAccentPalette::shared();
    AppUpdater::shared();
}

KestovaApplication::~KestovaApplication()
{
    for (DeckWindow *window : windows()) {
        window->disconnect(this);
        delete window;
    }
    delete m_settingsWindow;
}

QString KestovaApplication::openProblem(const QString &path)
{
    const QFileInfo package(path);
    if (!package.exists())
        return tr("No such file or folder");
    // A deck file that is there but is a special file or a folder, or that
    // may not be looked at, is the reader's to tell of, with its reason.
    struct stat deckFile
    {
    };
    const QByteArray deckPath = QFile::encodeName(QDir(path).filePath(QStringLiteral("deck.json")));
    const bool there = ::lstat(deckPath.constData(), &deckFile) == 0 || errno != ENOENT;
    if (!package.isDir() || !there || S_ISLNK(deckFile.st_mode))
        return tr("Not a Kestova deck package (a folder holding deck.json)");
    return {};
}

QString KestovaApplication::packageKey(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? cleanAbsolutePath(path) : canonical;
}

QString KestovaApplication::packageName(const QString &path)
{
    return QFileInfo(cleanAbsolutePath(path)).fileName();
}

std::optional<uid_t> KestovaApplication::peerUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

QString KestovaApplication::defaultServerName()
{
    // Qt gives the run-time folder only when it belongs to the user alone.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        // There is none under su, sudo, cron or ssh, or when another user
        // made the fallback in the temporary folder first. A relative name
        // would land in the shared temporary folder.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (data.isEmpty())
            return {};
        folder = QDir(data).filePath(QStringLiteral("run"));
        if (!makePrivateFolder(folder))
            return {};
    }
    return QDir(folder).filePath(QStringLiteral("kestova.socket"));
}

KestovaApplication::HandOver KestovaApplication::handOver(const QString &serverName,
                                                          const QStringList &paths)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(handOverTimeoutMilliseconds))
        return HandOver::noneTook;
    QJsonArray list;
    for (const QString &path : paths)
        list.append(QFileInfo(path).absoluteFilePath());
    socket.write(QJsonDocument(list).toJson(QJsonDocument::Compact) + '\n');
    // The system takes the connection and the packages of a Kestova that is
    // stopped; only its answer tells that it runs.
    const QDeadlineTimer deadline(handOverAnswerMilliseconds);
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState)
            return HandOver::noneTook;
        if (deadline.hasExpired()) {
            socket.abort();
            return HandOver::unanswered;
        }
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(deadline.remainingTime()));
        else
            socket.waitForReadyRead(int(deadline.remainingTime()));
    }
    if (socket.readLine() != handOverReady) {
        socket.abort();
        return HandOver::noneTook;
    }
    socket.write(handOverConfirmed);
    if (!socket.waitForBytesWritten(handOverTimeoutMilliseconds)) {
        // Gone, it opens nothing; there still, it may read the word later.
        const bool gone = socket.state() != QLocalSocket::ConnectedState;
        socket.abort();
        return gone ? HandOver::noneTook : HandOver::unanswered;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(handOverTimeoutMilliseconds);
    return HandOver::taken;
}

bool KestovaApplication::listen(const QString &serverName, PeerUser peer)
{
    m_peerUser = std::move(peer);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a process that crashed would block the name.
    QLocalServer::removeServer(serverName);
    if (!m_server->listen(serverName))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &KestovaApplication::takeHandOver);
    return true;
}

void KestovaApplication::takeHandOver()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Another user's process may reach the socket where its folder is
        // not the user's alone; it opens nothing here.
        if (m_peerUser(*socket) != ::geteuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(handOverLimit + 1);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A start that gave up waiting closes its end unconfirmed: what it
        // asked for is then not opened, whenever this program reads it.
        auto handed = std::make_shared<std::optional<QStringList>>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, handed] {
            if (!*handed) {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > handOverLimit)
                        socket->abort();
                    return;
                }
                *handed = handedPaths(socket->readLine());
                if (!*handed) {
                    socket->abort();
                    return;
                }
                socket->write(handOverReady);
            }
            if (!socket->canReadLine())
                return;
            if (socket->readLine() != handOverConfirmed) {
                socket->abort();
                return;
            }
            socket->disconnectFromServer();
            start(**handed);
        });
    }
}

void KestovaApplication::start(const QStringList &paths)
{
    if (paths.isEmpty()) {
        newDeck();
        return;
    }
    for (const QString &path : paths) {
        m_asked.append(packageKey(path));
        m_startKeys.insert(packageKey(path));
    }
    // The failures of this start sit on one of its own decks.
    m_startWindow = nullptr;
    read(paths, nullptr);
}

DeckWindow *KestovaApplication::newDeck()
{
    return addWindow(std::make_unique<DeckDocument>(kestova::newDeck()));
}

DeckWindow *KestovaApplication::addWindow(std::unique_ptr<DeckDocument> document)
{
    const QList<DeckWindow *> open = windows();
    auto *window = new DeckWindow(std::move(document));
    // The window list tells untitled decks apart by the lowest number free.
    if (window->document()->path().isEmpty()) {
        int number = 1;
        while (std::any_of(open.cbegin(), open.cend(), [number](const DeckWindow *other) {
            return other->document()->path().isEmpty() && other->untitledNumber() == number;
        }))
            ++number;
        window->setUntitledNumber(number);
    }
    // The new window opens beside the one the user works in, on its screen.
    if (const DeckWindow *previous = activeOrLastWindow(open))
        window->placeOn(previous->screen(), previous, open);
    m_windows.append(window);
    // Counted once the window is wholly gone, not while it is being destroyed.
    connect(window, &QObject::destroyed, this, &KestovaApplication::windowGone,
            Qt::QueuedConnection);
    connect(window, &DeckWindow::newDeckRequested, this, &KestovaApplication::newDeck);
    connect(window, &DeckWindow::openRequested, this, [this, window] { openWithDialog(window); });
    connect(window, &DeckWindow::settingsRequested, this, &KestovaApplication::showSettings);
    connect(window, &DeckWindow::quitRequested, this, &KestovaApplication::quit);
    connect(window, &DeckWindow::saved, this,
            [this](const QString &path) { RecentDecks::note(*m_settings, path); });
    connect(window, &DeckWindow::firstPainted, this, &KestovaApplication::startDrain);
    QMenu *recent = window->openRecentMenu();
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentMenu(recent); });
    window->show();
    if (!window->document()->path().isEmpty() &&
        m_startKeys.contains(packageKey(window->document()->path())))
        bringToFront(window);
    emit windowOpened(window);
    showOpenErrors();
    return window;
}

void KestovaApplication::bringToFront(DeckWindow *window)
{
    // A window on another workspace comes to the user's first: a window
    // manager may keep one there minimized when asked to show it. A
    // minimized window comes back as it was, maximized or presenting full
    // screen included. The window system activates it only once it shows.
    moveToCurrentWorkspace(window);
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    if (m_startKeys.contains(packageKey(window->document()->path())))
        m_startWindow = window;
}

QList<DeckWindow *> KestovaApplication::windows() const
{
    QList<DeckWindow *> windows;
    for (const QPointer<DeckWindow> &window : m_windows) {
        if (window)
            windows.append(window);
    }
    return windows;
}

DeckWindow *KestovaApplication::windowForPath(const QString &path) const
{
    for (DeckWindow *window : windows()) {
        if (!window->document()->path().isEmpty() &&
            packageKey(window->document()->path()) == packageKey(path))
            return window;
    }
    return nullptr;
}

void KestovaApplication::open(const QStringList &paths, QWidget *errorParent)
{
    for (const QString &path : paths)
        m_asked.append(packageKey(path));
    read(paths, errorParent);
}

void KestovaApplication::read(const QStringList &paths, QWidget *errorParent)
{
    QList<OpenFailure> failures;
    for (const QString &path : paths) {
        const QString key = packageKey(path);
        if (DeckWindow *window = windowForPath(key)) {
            m_asked.removeAll(key);
            bringToFront(window);
            continue;
        }
        if (const QString problem = openProblem(path); !problem.isEmpty()) {
            failures.append({path, problem});
            continue;
        }
        if (m_reading.contains(key))
            continue;
        m_reading.insert(key);
        using Result = std::variant<OpenedPackage, PackageError>;
        auto *watcher = new QFutureWatcher<Result>(this);
        connect(watcher, &QFutureWatcher<Result>::finished, this,
                [this, watcher, key, path, parent = QPointer<QWidget>(errorParent)] {
                    watcher->deleteLater();
                    finishOpening(key, path, watcher->result(), parent);
                });
        watcher->setFuture(QtConcurrent::run(readPackage, key));
    }
    // Told together once every read has started, so that they wait for the
    // decks.
    if (failures.isEmpty())
        return;
    if (errorParent)
        m_openErrorParent = errorParent;
    showOpenFailures(failures);
}

void KestovaApplication::finishOpening(const QString &key, const QString &path,
                                       std::variant<OpenedPackage, PackageError> result,
                                       QWidget *errorParent)
{
    m_reading.remove(key);
    if (auto *error = std::get_if<PackageError>(&result)) {
        if (errorParent)
            m_openErrorParent = errorParent;
        showOpenFailures({{path, error->message}});
        return;
    }
    m_asked.removeAll(key);
    RecentDecks::note(*m_settings, key);
    addWindow(std::make_unique<DeckDocument>(std::move(std::get<OpenedPackage>(result)), key));
}

void KestovaApplication::showOpenFailures(const QList<OpenFailure> &failures)
{
    for (const auto &[path, reason] : failures)
        emit openFailed(path, reason);
    m_openErrors.append(failures);
    showOpenErrors();
}

void KestovaApplication::showOpenErrors()
{
    // One alert at a time, naming every failure known when it opens: a
    // start's failures wait for its decks to be read, to sit on the window
    // of one that opens, and a second alert would hide behind the first.
    if (m_openErrorAlert || !m_reading.isEmpty())
        return;
    // A start's failures sit on the deck of it that came to the front last,
    // or stand alone, apart from decks it did not ask for.
    const bool started =
        std::any_of(m_openErrors.cbegin(), m_openErrors.cend(), [this](const OpenFailure &failure) {
            return m_startKeys.contains(packageKey(failure.path));
        });
    QWidget *parent = m_openErrorParent;
    if (!parent && started)
        parent = m_startWindow;
    else if (!parent)
        parent = activeOrLastWindow(windows());
    m_startKeys.clear();
    m_startWindow = nullptr;
    if (m_openErrors.isEmpty()) {
        showSettingsAlert();
        return;
    }
    m_openErrorParent = nullptr;
    // Named in the order they were asked for, whichever was read first; a
    // package asked for twice is named once, where it was last asked for.
    QList<OpenFailure> failures;
    QSet<QString> named;
    for (const OpenFailure &failure : std::exchange(m_openErrors, {})) {
        if (!named.contains(packageKey(failure.path))) {
            named.insert(packageKey(failure.path));
            failures.append(failure);
        }
    }
    std::stable_sort(failures.begin(), failures.end(),
                     [this](const OpenFailure &a, const OpenFailure &b) {
                         return m_asked.lastIndexOf(packageKey(a.path)) <
                                m_asked.lastIndexOf(packageKey(b.path));
                     });
    for (const QString &key : std::as_const(named))
        m_asked.removeAll(key);
    const QList<DeckWindow *> open = windows();
    if (!parent && std::none_of(open.cbegin(), open.cend(),
                                [](const DeckWindow *window) { return window->isVisible(); })) {
        for (const auto &[path, reason] : std::as_const(failures))
            emit openFailedWithNoWindow(path, reason);
        // Errors told without an alert leave nothing to wait for.
        if (!m_alertsWithoutWindow) {
            windowGone();
            return;
        }
    }
    QString text;
    QStringList reasons;
    if (failures.size() == 1) {
        text = tr("The document “%1” could not be opened.")
                   .arg(isolatedText(packageName(failures.first().path)));
        reasons.append(failures.first().reason);
    } else {
        text = tr("%n documents could not be opened.", nullptr, int(failures.size()));
        for (const auto &[path, reason] : std::as_const(failures))
            reasons.append(tr("“%1”: %2").arg(isolatedText(packageName(path)), reason));
    }
    // A blank line between packages, as each reason may wrap.
    watchAlert(openAlert(parent, QMessageBox::Warning, text, reasons.join(QStringLiteral("\n\n"))));
}

void KestovaApplication::showSettingsProblem(const QString &text, const QString &informativeText)
{
    m_settingsProblem = {text, informativeText};
    showOpenErrors();
}

void KestovaApplication::showSettingsAlert()
{
    QList<DeckWindow *> shown = windows();
    shown.removeIf([](const DeckWindow *window) { return !window->isVisible(); });
    if (!m_settingsProblem || shown.isEmpty())
        return;
    const auto [text, informativeText] = *std::exchange(m_settingsProblem, std::nullopt);
    watchAlert(openAlert(activeOrLastWindow(shown), QMessageBox::Warning, text, informativeText));
}

void KestovaApplication::watchAlert(QMessageBox *alert)
{
    m_openErrorAlert = alert;
    connect(alert, &QMessageBox::finished, this, [this, alert] { openErrorAlertGone(alert); });
    // A window closed under its alert takes the alert along unanswered; the
    // failures that wait for it then show once that window is gone.
    connect(
        alert, &QObject::destroyed, this, [this, alert] { openErrorAlertGone(alert); },
        Qt::QueuedConnection);
}

void KestovaApplication::openErrorAlertGone(const QMessageBox *alert)
{
    if (alert != m_openErrorAlert)
        return;
    m_openErrorAlert = nullptr;
    showOpenErrors();
    windowGone();
}

void KestovaApplication::openWithDialog(QWidget *parent)
{
    const auto *window = qobject_cast<const DeckWindow *>(parent);
    auto *dialog = new PackageFileDialog(PackageFileDialog::Purpose::open, parent, QString(),
                                         window ? window->document()->path() : QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(
        dialog, &PackageFileDialog::packageChosen, this,
        [this, parent = QPointer<QWidget>(parent)](const QString &path) { open({path}, parent); });
    dialog->open();
}

void KestovaApplication::fillRecentMenu(QMenu *menu)
{
    menu->clear();
    QWidget *window = menu->window();
    for (const QString &path : RecentDecks::paths(*m_settings)) {
        QAction *action = menu->addAction(
            menuText(QFileInfo(path).fileName()), this,
            [this, path, window = QPointer<QWidget>(window)] { open({path}, window); });
        action->setStatusTip(path);
    }
    menu->addSeparator();
    QAction *clear =
        menu->addAction(tr("Clear Menu"), this, [this] { RecentDecks::clear(*m_settings); });
    clear->setEnabled(!RecentDecks::paths(*m_settings).isEmpty());
}

void KestovaApplication::windowGone()
{
    m_windows.removeAll(nullptr);
    for (const QPointer<DeckWindow> &window : std::as_const(m_windows)) {
        if (window && window->isVisible())
            return;
    }
    if (m_reading.isEmpty() && !m_openErrorAlert)
        emit quitRequested();
}

void KestovaApplication::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    askNextForQuit();
}

void KestovaApplication::askNextForQuit()
{
    if (!m_quitting)
        return;
    for (DeckWindow *window : windows()) {
        if (!window->isVisible() || m_quitAnswered.contains(window))
            continue;
        window->askBeforeClosing([this, window = QPointer<DeckWindow>(window)](bool mayClose) {
            if (!mayClose) {
                endQuit();
                return;
            }
            if (window)
                keepQuitAnswer(window);
            QTimer::singleShot(0, this, &KestovaApplication::askNextForQuit);
        });
        return;
    }
    // Nothing closes before the last answer, so that a Cancel anywhere keeps
    // every window, its live pages and its presentation as they were. The
    // last window to close reports that none is left.
    endQuit();
    if (windows().isEmpty()) {
        emit quitRequested();
        return;
    }
    for (DeckWindow *window : windows()) {
        if (window->isVisible())
            window->closeAsked();
    }
}

void KestovaApplication::keepQuitAnswer(DeckWindow *window)
{
    m_quitAnswered.append(window);
    // A deck changed after its answer, in another window while a later
    // question is up, is asked about again.
    m_quitAnswerWatches.append(connect(window->document(), &DeckDocument::deckChanged, this,
                                       [this, window] { m_quitAnswered.removeAll(window); }));
}

void KestovaApplication::endQuit()
{
    m_quitting = false;
    m_quitAnswered.clear();
    for (const QMetaObject::Connection &watch : std::exchange(m_quitAnswerWatches, {}))
        disconnect(watch);
}

KestovaSettings *KestovaApplication::showSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = new KestovaSettings(&AppUpdater::shared());
        m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_settingsWindow->placeOn(screenForNewWindow(), m_settingsPosition);
        connect(m_settingsWindow, &KestovaSettings::closedAt, this,
                [this](const QPoint &position) { m_settingsPosition = position; });
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    return m_settingsWindow;
}

void KestovaApplication::startDrain()
{
    // Once per process, after the first deck window has been drawn, so the
    // deletions never hold up the first window.
    if (m_drainStarted)
        return;
    m_drainStarted = true;
    // Earlier versions kept pictures of every saved slide outside their
    // packages; the packages now hold their own.
    QThreadPool::globalInstance()->start(
        [cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)] {
            removeEarlierSnapshotCache(cacheFolder);
        });
    auto *drain = new ProfileStoreDrain(m_settings, m_remover, this);
    connect(drain, &ProfileStoreDrain::finished, this, [this, drain] {
        drain->deleteLater();
        emit drainFinished();
    });
    drain->start();
}

} // namespace kestova
