#pragma once

#include "document/deck_package.h"
#include "web/profile_store_drain.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QMenu;
class QMessageBox;
class QSettings;
class QWidget;

namespace kestova {

class DeckDocument;
class DeckWindow;
class KestovaSettings;

// The one application object of the process: it keeps the accent palette and
// the updater, opens one deck window per deck, runs the commands that need no
// particular window (New, Open, Quit, Settings) and takes over the packages of
// later starts, which hand them here and exit, since browser-profile stores
// and their tables are shared by the whole process.
class KestovaApplication : public QObject
{
    Q_OBJECT

public:
    // `settings` keeps the recent decks and the pending profile removals and
    // must outlive the application. `remover` deletes one browser profile's
    // stored data.
    explicit KestovaApplication(QSettings *settings,
                                ProfileStoreDrain::Remover remover = removeProfileFolders,
                                QObject *parent = nullptr);
    ~KestovaApplication() override;

    // The user id of the process at the other end of `socket`; none when
    // the system does not tell.
    using PeerUser = std::function<std::optional<uid_t>(const QLocalSocket &socket)>;
    static std::optional<uid_t> peerUser(const QLocalSocket &socket);

    // Where the running process of this user listens for later starts: a
    // folder no one else can enter, the run-time folder when Qt accepts it,
    // else one in the user's own data folder. Empty when there is neither,
    // and each start runs on its own.
    static QString defaultServerName();
    // What became of packages handed to a running Kestova.
    enum class HandOver {
        // None listens, or it turned the start away: this process runs the
        // application itself.
        noneTook,
        // The running Kestova answered and opens them.
        taken,
        // A Kestova listens but did not answer in time (stopped in a
        // debugger, suspended): neither it nor this process opens them,
        // since this one cannot tell which decks that one has open.
        unanswered,
    };
    // How long a start waits for the running Kestova to answer.
    static constexpr int handOverAnswerMilliseconds = 10000;

    // Hands `paths` to the process listening at `serverName` and waits, at
    // most handOverAnswerMilliseconds, for it to say it opens them. The
    // running process opens them only once this one has heard its answer
    // in time and confirmed, so that a start that gives up leaves nothing
    // to be opened later.
    static HandOver handOver(const QString &serverName, const QStringList &paths);
    // Starts taking the packages of later starts at `serverName`, only from
    // processes that `peer` finds running as this process's user.
    bool listen(const QString &serverName, PeerUser peer = &KestovaApplication::peerUser);

    // Why `path` cannot be a deck package, in the words every way of opening
    // it uses; empty when it may be one. Only reading it tells whether its
    // deck is sound.
    static QString openProblem(const QString &path);
    // One spelling per package, so that an open package is found again
    // however it was named.
    static QString packageKey(const QString &path);
    // The name of the package at `path`, however the path spells it
    // ("Talk.kestova/", ".").
    static QString packageName(const QString &path);

    // A package that cannot be opened, as it was asked for, and why.
    struct OpenFailure
    {
        QString path;
        QString reason;
    };

    // Opens one window per package of `paths` and shows those that cannot be
    // opened, once all are read, in the order `paths` names them; one
    // untitled deck when `paths` is empty. The decks come to the front, and
    // the failures sit on the window of one of them, or stand alone when
    // none opens.
    void start(const QStringList &paths);
    // A new untitled deck in a window of its own.
    DeckWindow *newDeck();
    // Reads each package off the UI thread and opens it in a window of its
    // own; a package that is open already raises its window. Failures are
    // shown on `errorParent` (or another deck window), naming the package:
    // those known while packages are still being read wait for them, to
    // stand in one alert, and those known while it is up follow it.
    void open(const QStringList &paths, QWidget *errorParent = nullptr);
    // Asks for a package to open, window-modal on `parent`.
    void openWithDialog(QWidget *parent);
    // Asks for each modified deck in turn and closes every deck window once
    // all have been answered; Cancel leaves every window as it was.
    void quit();
    // The one settings window, brought to the front: where it last closed,
    // else centred on the screen under the pointer.
    KestovaSettings *showSettings();

    QList<DeckWindow *> windows() const;

    // Shows once, on the deck window the user works in, that the settings
    // file could not be read or written: once a deck window shows, after
    // the alert of open failures up or due.
    void showSettingsProblem(const QString &text, const QString &informativeText);

    // Whether an open error with no deck window to sit on stands alone as an
    // alert (the default). Where nobody sees the screen, such an alert would
    // wait for ever; the error is then only reported.
    void setAlertsWithoutWindow(bool shown) { m_alertsWithoutWindow = shown; }

signals:
    // No deck window is left, or every one closed for Quit.
    void quitRequested();
    // The pending profile removals were worked through.
    void drainFinished();
    void windowOpened(kestova::DeckWindow *window);
    // `path`, as it was asked for, cannot be opened, for `reason`; told as
    // soon as that is known, before the error is shown.
    void openFailed(const QString &path, const QString &reason);
    // `path` could not be opened, for `reason`, and no deck window is left:
    // the process ends once its alert, if any, is answered.
    void openFailedWithNoWindow(const QString &path, const QString &reason);

private:
    DeckWindow *addWindow(std::unique_ptr<DeckDocument> document);
    DeckWindow *windowForPath(const QString &path) const;
    void bringToFront(DeckWindow *window);
    void read(const QStringList &paths, QWidget *errorParent);
    void finishOpening(const QString &key, const QString &path,
                       std::variant<OpenedPackage, PackageError> result, QWidget *errorParent);
    void showOpenFailures(const QList<OpenFailure> &failures);
    void showOpenErrors();
    void showSettingsAlert();
    void watchAlert(QMessageBox *alert);
    void openErrorAlertGone(const QMessageBox *alert);
    void fillRecentMenu(QMenu *menu);
    void windowGone();
    void askNextForQuit();
    void keepQuitAnswer(DeckWindow *window);
    void endQuit();
    void startDrain();
    void takeHandOver();

    QSettings *m_settings;
    ProfileStoreDrain::Remover m_remover;
    QList<QPointer<DeckWindow>> m_windows;
    QSet<QString> m_reading;
    // Open failures waiting to be shown: for the packages still being read,
    // or for the alert of earlier ones to be answered.
    QList<OpenFailure> m_openErrors;
    // The packages asked for whose failure has not been shown, in the order
    // they were asked for, which is the order an alert names them in.
    QStringList m_asked;
    QPointer<QWidget> m_openErrorParent;
    // The packages the starts whose failures are not shown yet asked for,
    // and the window of the last of them that came to the front: their
    // failures sit on it, or stand alone when there is none.
    QSet<QString> m_startKeys;
    QPointer<DeckWindow> m_startWindow;
    // The alert of open failures, or of the settings, on screen; only
    // compared, since a window closed under it deletes it before it is
    // answered.
    const QMessageBox *m_openErrorAlert = nullptr;
    // The settings' problem waiting to be shown (text, informative text).
    std::optional<std::pair<QString, QString>> m_settingsProblem;
    QPointer<KestovaSettings> m_settingsWindow;
    std::optional<QPoint> m_settingsPosition;
    QLocalServer *m_server = nullptr;
    PeerUser m_peerUser;
    bool m_alertsWithoutWindow = true;
    bool m_drainStarted = false;
    bool m_quitting = false;
    // The windows whose questions the running quit has answered, each until
    // its deck changes again.
    QList<QPointer<DeckWindow>> m_quitAnswered;
    QList<QMetaObject::Connection> m_quitAnswerWatches;
};

} // namespace kestova
