#pragma once

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

class QSettings;

namespace kestova {

// Deletes the data and cache folders of one browser profile; true when
// neither is left. Runs on a worker thread.
bool removeProfileFolders(const QUuid &profileId);
// The same for the folders of a storage name.
bool removeStorageFolders(const QString &storageName);

// Finishes the deletions of browser-profile stores that an earlier run could
// not complete, as listed under "PendingProfileStoreRemovals": one profile at
// a time, in list order, each deleted off the UI thread. A deleted profile
// leaves the list; one that fails stays for the next start. A profile that
// an open deck window uses is left alone and stays listed. Last, it deletes
// the shared session's first storage once a clearing has given it up.
class ProfileStoreDrain : public QObject
{
    Q_OBJECT

public:
    using Remover = std::function<bool(const QUuid &profileId)>;

    // `settings` must outlive the drain.
    ProfileStoreDrain(QSettings *settings, Remover remover, QObject *parent = nullptr);

    void start();

signals:
    void finished();

private:
    void removeNext();
    void removeSharedStorage();

    QSettings *m_settings;
    Remover m_remover;
    QList<QUuid> m_queue;
    std::optional<QString> m_sharedStorage;
};

} // namespace kestova
