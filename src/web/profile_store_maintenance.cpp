#include "profile_store_maintenance.h"

#include "document/deck_package.h"
#include "model/stored_string_list.h"
#include "web/deck_window_profiles.h"
#include "web/profile_cookies.h"
#include "web/profile_store_drain.h"
#include "web/site_data_clearing.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QSet>
#include <QSettings>
#include <QtConcurrent>

namespace kestova {

namespace {

QString storedText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void writeStoredUUIDs(const QList<QUuid> &ids, QSettings &settings, const QString &key)
{
    QStringList texts;
    for (const QUuid &id : ids)
        texts.append(storedText(id));
    settings.setValue(key, texts);
}

// Whether anything is left where the storage keeps its folders.
bool storageFoldersLeft(const QString &storageName)
{
    const ProfileFolders folders = storageFolders(storageName);
    const auto left = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    return left(folders.data) || left(folders.cache);
}

// Lists the storage under "PendingProfileStoreRemovals" in `settings` (the
// application's when none is given), or takes it off the list.
void listPendingRemoval(const QUuid &storageId, QSettings *settings, bool pending)
{
    QSettings standard;
    QSettings &listed = settings ? *settings : standard;
    if (pending)
        appendStoredUUID(storageId, listed, pendingProfileStoreRemovalsKey);
    else if (storedUUIDs(listed, pendingProfileStoreRemovalsKey).contains(storageId))
        removeStoredUUID(storageId, listed, pendingProfileStoreRemovalsKey);
}

// Deletes the folders of the storage once no object of the store keeps its
// data there. Listed at once, so that a process that ends before the pages
// on screen let go still has it deleted at its next start. The shared
// session's first storage has a name, not an identifier: the record of the
// storage that replaced it lists it for that start.
void removeStorageWhenReleased(const QString &storageName, WebProfileStore &store,
                               QSettings *settings)
{
    WebProfileStore *const kept = &store;
    const auto remove = [storageName, settings, kept] {
        (new ProfileStoreRemoval(storageName, *kept, kept))->setSettings(settings);
    };
    if (const auto id = parseStoredUuid(storageName))
        listPendingRemoval(*id, settings, true);
    if (!store.usesStorage(storageName))
        return remove();
    auto *waiting = new QObject(&store);
    QObject::connect(&store, &WebProfileStore::storageReleased, waiting,
                     [kept, waiting, storageName, remove](const QString &released) {
                         if (released != storageName)
                             return;
                         QObject::disconnect(kept, nullptr, waiting, nullptr);
                         waiting->deleteLater();
                         remove();
                     });
}

} // namespace

std::optional<QUuid> parseStoredUuid(const QString &text)
{
    // QUuid also takes braces and other lengths; stored entries are exactly
    // the hyphenated 36-character form.
    constexpr qsizetype uuidLength = 36;
    if (text.size() != uuidLength)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != storedText(QUuid()))
        return std::nullopt;
    return id;
}

QList<QUuid> storedUUIDs(const QSettings &settings, const QString &key)
{
    QList<QUuid> ids;
    const QStringList texts = storedStringList(settings.value(key)).value_or(QStringList());
    for (const QString &text : texts) {
        if (const auto id = parseStoredUuid(text))
            ids.append(*id);
    }
    return ids;
}

void appendStoredUUID(const QUuid &id, QSettings &settings, const QString &key)
{
    QList<QUuid> ids = storedUUIDs(settings, key);
    if (ids.contains(id))
        return;
    ids.append(id);
    writeStoredUUIDs(ids, settings, key);
}

void removeStoredUUID(const QUuid &id, QSettings &settings, const QString &key)
{
    QList<QUuid> ids = storedUUIDs(settings, key);
    ids.removeAll(id);
    writeStoredUUIDs(ids, settings, key);
}

bool isStorageInUse(const QUuid &storageId, const WebProfileStore &store)
{
    return store.usesStorage(profileStorageName(storageId)) ||
           (isProfileInUse(storageId, QUuid()) &&
            currentStorageName(storageId) == profileStorageName(storageId));
}

ProfileSessionClearing::ProfileSessionClearing(const std::optional<QUuid> &profileId,
                                               WebProfileStore &store, QSettings *settings,
                                               QObject *parent)
    : QObject(parent), m_store(&store), m_settings(settings)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(signOutTimeout);
    // Cookies still there then may be left; a storage still being emptied
    // ends within limits of its own (see SiteDataEraser), which a busy
    // machine may need, and is awaited.
    connect(&m_timeout, &QTimer::timeout, this, &ProfileSessionClearing::look);
    start(profileId);
}

void ProfileSessionClearing::start(const std::optional<QUuid> &profileId)
{
    WebProfileStore &store = *m_store;
    // The pages on screen keep the objects they have, and with them the
    // storages earlier clearings gave up; the HTTP cache goes with the
    // storage for new pages, and is emptied for the pages on screen.
    m_cookies = store.signOut(profileId);
    // The engine may do its pending work while the renewal lets go of a
    // storage, and with it report the cookies gone: what is awaited is
    // looked at, not only listened to.
    const std::optional<QString> given = store.renewStorage(profileId);
    if (!given) {
        end(false);
        return;
    }
    removeStorageWhenReleased(*given, store, m_settings);
    for (const QPointer<SiteDataClearing> &clearing : store.clearGivenUpStorages(profileId)) {
        m_storages.append({clearing, std::nullopt});
        // Still there while it says it finished: look() reads the outcome.
        if (clearing)
            connect(clearing, &SiteDataClearing::finished, this, &ProfileSessionClearing::look);
    }
    for (const QPointer<ProfileCookies> &cookies : std::as_const(m_cookies)) {
        if (!cookies)
            continue;
        connect(cookies, &ProfileCookies::signedOut, this, &ProfileSessionClearing::look);
        // An object whose last page goes takes its cookies along.
        connect(cookies, &QObject::destroyed, this, &ProfileSessionClearing::look,
                Qt::QueuedConnection);
    }
    m_timeout.start();
    look();
}

void ProfileSessionClearing::look()
{
    if (m_ended)
        return;
    bool done = true;
    for (const QPointer<ProfileCookies> &cookies : std::as_const(m_cookies)) {
        if (cookies && cookies->isSigningOut()) {
            if (!m_timeout.isActive())
                return end(false);
            done = false;
        }
    }
    for (StorageEmptying &emptying : m_storages) {
        if (!emptying.cleared && emptying.clearing && emptying.clearing->isFinished())
            emptying.cleared = emptying.clearing->cleared();
        // Gone without a word: it never finished.
        if (!emptying.cleared && !emptying.clearing)
            emptying.cleared = false;
        if (!emptying.cleared)
            done = false;
        else if (!*emptying.cleared)
            return end(false);
    }
    if (done)
        end(true);
}

void ProfileSessionClearing::end(bool cleared)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timeout.stop();
    // Never inside the call that ended it.
    QTimer::singleShot(0, this, [this, cleared] {
        emit finished(cleared);
        deleteLater();
    });
}

ProfileSessionClearing *clearProfileData(const QUuid &profileId, WebProfileStore &store)
{
    return new ProfileSessionClearing(profileId, store, nullptr, &store);
}

ProfileSessionClearing *clearProfileData(const QUuid &profileId)
{
    return clearProfileData(profileId, WebProfileStore::shared());
}

ProfileStoreRemoval::ProfileStoreRemoval(const QUuid &profileId, WebProfileStore &store,
                                         QObject *parent)
    : ProfileStoreRemoval(profileStorageName(profileId), store, parent)
{}

ProfileStoreRemoval::ProfileStoreRemoval(const QString &storageName, WebProfileStore &store,
                                         QObject *parent)
    : QObject(parent), m_storageName(storageName), m_store(&store)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(defaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_lookingAgain)
            lookAgain();
        else
            attempt();
    });
    QTimer::singleShot(0, this, &ProfileStoreRemoval::attempt);
}

void ProfileStoreRemoval::attempt()
{
    ++m_attempts;
    // Folders are never deleted under a loaded profile: the engine would go
    // on using them.
    if (!m_store || m_store->usesStorage(m_storageName)) {
        attemptEnded(false);
        return;
    }
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        attemptEnded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(removeStorageFolders, m_storageName));
}

void ProfileStoreRemoval::attemptEnded(bool succeeded)
{
    emit attempted(m_attempts, succeeded);
    if (succeeded) {
        // The engine may still write out what it held a moment after its
        // profile went: the deletion holds once a later look finds nothing.
        m_lookingAgain = true;
        m_retry.start();
    } else if (m_attempts < maxAttempts) {
        m_retry.start();
    } else {
        finish(false);
    }
}

void ProfileStoreRemoval::lookAgain()
{
    m_lookingAgain = false;
    // A storage in use again holds new data: a profile brought back by an
    // undo starts from its own, empty folders.
    if (!storageFoldersLeft(m_storageName) || (m_store && m_store->usesStorage(m_storageName)))
        finish(true);
    else if (m_attempts < maxAttempts)
        attempt();
    else
        finish(false);
}

void ProfileStoreRemoval::finish(bool removed)
{
    listPending(!removed);
    emit finished(removed);
    deleteLater();
}

void ProfileStoreRemoval::listPending(bool pending)
{
    if (const auto id = parseStoredUuid(m_storageName))
        listPendingRemoval(*id, m_settings, pending);
}

ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId,
                                        WebProfileStore &store, WebPrefetcher &prefetcher,
                                        QSettings *settings)
{
    if (!windowId || isProfileInUse(profileId, *windowId)) {
        store.forgetProfile(profileId);
        return nullptr;
    }
    prefetcher.teardownAll();
    // Listed at once: a program that ends before the folders go (a quit
    // right after) has them deleted at its next start.
    listPendingRemoval(profileId, settings, true);
    const QString storage = store.discardProfile(profileId);
    const bool ownFolders = storage == profileStorageName(profileId);
    // A page that still lives keeps the storage until it goes.
    if (store.usesStorage(storage)) {
        removeStorageWhenReleased(storage, store, settings);
        if (ownFolders)
            return nullptr;
    } else if (!ownFolders) {
        (new ProfileStoreRemoval(storage, store, &store))->setSettings(settings);
    }
    auto *removal = new ProfileStoreRemoval(profileId, store, &store);
    removal->setSettings(settings);
    return removal;
}

ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId)
{
    return removeProfileStore(profileId, windowId, WebProfileStore::shared(),
                              WebPrefetcher::shared());
}

void removeProfilesNoPackageNames(const QUuid &windowId, const QString &packagePath,
                                  QObject *window, WebProfileStore &store,
                                  WebPrefetcher &prefetcher, QSettings *settings)
{
    const QSet<QUuid> had = profilesEverInDeckWindow(windowId);
    if (had.isEmpty())
        return;
    const auto named =
        packagePath.isEmpty() ? std::optional(QSet<QUuid>()) : packageProfileIds(packagePath);
    if (!named)
        return;
    QList<QUuid> unreachable;
    for (const QUuid &profileId : had) {
        if (named->contains(profileId) || isProfileInUse(profileId, windowId))
            continue;
        unreachable.append(profileId);
        listPendingRemoval(profileId, settings, true);
    }
    if (unreachable.isEmpty())
        return;
    const QPointer<WebProfileStore> kept(&store);
    const QPointer<WebPrefetcher> prefetching(&prefetcher);
    const auto remove = [kept, prefetching, unreachable, windowId, settings] {
        if (!kept || !prefetching)
            return;
        for (const QUuid &profileId : unreachable) {
            // Another window took it up meanwhile: it stays.
            if (isProfileInUse(profileId, windowId)) {
                listPendingRemoval(profileId, settings, false);
                continue;
            }
            removeProfileStore(profileId, windowId, *kept, *prefetching, settings);
        }
    };
    if (!window)
        return remove();
    // Never inside the window's destruction.
    QObject::connect(window, &QObject::destroyed, &store,
                     [context = &store, remove] { QTimer::singleShot(0, context, remove); });
}

void removeProfilesNoPackageNames(const QUuid &windowId, const QString &packagePath,
                                  QObject *window)
{
    removeProfilesNoPackageNames(windowId, packagePath, window, WebProfileStore::shared(),
                                 WebPrefetcher::shared());
}

} // namespace kestova
