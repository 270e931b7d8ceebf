#include "web/profile_store_drain.h"

#include "document/late_result.h"
#include "web/deck_window_profiles.h"
#include "web/profile_store_maintenance.h"
#include "web/web_profile_store.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSettings>
#include <QtConcurrent>

namespace kestova {

namespace {

bool removeFolder(const QString &path)
{
    const QFileInfo info(path);
    // A link planted in place of a folder is removed itself; walking it would
    // delete whatever it points to.
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    return QDir(path).removeRecursively();
}

} // namespace

bool removeProfileFolders(const QUuid &profileId)
{
    return removeStorageFolders(profileStorageName(profileId));
}

bool removeStorageFolders(const QString &storageName)
{
    const ProfileFolders folders = storageFolders(storageName);
    const bool dataRemoved = removeFolder(folders.data);
    const bool cacheRemoved = removeFolder(folders.cache);
    return dataRemoved && cacheRemoved;
}

ProfileStoreDrain::ProfileStoreDrain(QSettings *settings, Remover remover, QObject *parent)
    : QObject(parent), m_settings(settings), m_remover(std::move(remover))
{}

void ProfileStoreDrain::start()
{
    m_queue = storedUUIDs(*m_settings, pendingProfileStoreRemovalsKey);
    m_sharedStorage = givenUpSharedStorage();
    removeNext();
}

void ProfileStoreDrain::removeNext()
{
    // Folders that an open window's profile or this process still uses stay
    // pending for a later start.
    while (!m_queue.isEmpty() && isStorageInUse(m_queue.first(), WebProfileStore::shared()))
        m_queue.removeFirst();
    if (m_queue.isEmpty()) {
        removeSharedStorage();
        return;
    }
    const QUuid profileId = m_queue.takeFirst();
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, profileId] {
        watcher->deleteLater();
        if (watcher->result())
            removeStoredUUID(profileId, *m_settings, pendingProfileStoreRemovalsKey);
        removeNext();
    });
    watcher->setFuture(QtConcurrent::run(m_remover, profileId));
}

void ProfileStoreDrain::removeSharedStorage()
{
    // Whatever is left of it goes; should that fail, the next start tries
    // again.
    const std::optional<QString> storage = std::exchange(m_sharedStorage, std::nullopt);
    if (!storage || WebProfileStore::shared().usesStorage(*storage)) {
        emit finished();
        return;
    }
    whenFinished(QtConcurrent::run(removeStorageFolders, *storage), this,
                 [this](bool) { emit finished(); });
}

} // namespace kestova
