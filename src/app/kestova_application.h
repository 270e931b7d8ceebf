#pragma once

#include "web/profile_store_drain.h"
#include "document/deck_package.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QMenu;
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

    // Where the running process of this user listens for later starts.
    static QString defaultServerName();
    // Hands `paths` to the process listening at `serverName`; false when none
    // takes them, and this process should run the application itself.
    static bool handOver(const QString &serverName, const QStringList &paths);
    // Starts taking the packages of later starts at `serverName`.
    bool listen(const QString &serverName);

    // Opens one window per package, or one untitled deck when there is none.
    void start(const QStringList &paths);
    // A new untitled deck in a window of its own.
    DeckWindow *newDeck();
    // Reads each package off the UI thread and opens it in a window of its
    // own; a package that is open already raises its window. Failures are
    // shown on `errorParent` (or another deck window), naming the package.
    void open(const QStringList &paths, QWidget *errorParent = nullptr);
    // Asks for a package to open, window-modal on `parent`.
    void openWithDialog(QWidget *parent);
    // Closes the deck windows one by one, asking for each modified deck;
    // Cancel stops there.
    void quit();
    // The one settings window, brought to the front: where it last closed,
    // else centred on the screen under the pointer.
    KestovaSettings *showSettings();

    QList<DeckWindow *> windows() const;

signals:
    // No deck window is left, or every one closed for Quit.
    void quitRequested();
    // The pending profile removals were worked through.
    void drainFinished();
    void windowOpened(kestova::DeckWindow *window);

private:
    DeckWindow *addWindow(std::unique_ptr<DeckDocument> document);
    DeckWindow *windowForPath(const QString &path) const;
    void finishOpening(const QString &path, std::variant<OpenedPackage, PackageError> result,
                       QWidget *errorParent);
    void showOpenErrors();
    void fillRecentMenu(QMenu *menu);
    void windowGone();
    void closeNextForQuit();
    void startDrain();
    void takeHandOver();

    QSettings *m_settings;
    ProfileStoreDrain::Remover m_remover;
    QList<QPointer<DeckWindow>> m_windows;
    QSet<QString> m_reading;
    // Open failures waiting for a window to be shown on.
    QList<std::pair<QString, PackageError>> m_openErrors;
    QPointer<QWidget> m_openErrorParent;
    int m_errorsShowing = 0;
    QPointer<KestovaSettings> m_settingsWindow;
    std::optional<QPoint> m_settingsPosition;
    QLocalServer *m_server = nullptr;
    bool m_drainStarted = false;
    bool m_quitting = false;
};

} // namespace kestova
