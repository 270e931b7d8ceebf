#include "profile_store_maintenance.h"

#include "model/stored_string_list.h"
#include "web/deck_window_profiles.h"
#include "web/page_storage_clearing.h"
#include "web/profile_cookies.h"
#include "web/profile_store_drain.h"
#include "web/web_page.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include <QFileInfo>
#include <QFutureWatcher>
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
    connect(&m_timeout, &QTimer::timeout, this, [this] { end(false); });
    start(profileId);
}

void ProfileSessionClearing::start(const std::optional<QUuid> &profileId)
{
    WebProfileStore &store = *m_store;
    // The pages on screen keep the objects they have, and with them the
    // storages earlier clearings gave up; the HTTP cache goes with its
    // storage, since emptying it in place stalls the loads of the profile.
    const WebProfileStore::SignOut signedOut = store.signOut(profileId);
    const std::optional<QString> given = store.renewStorage(profileId);
    if (!given) {
        QTimer::singleShot(0, this, [this] { end(false); });
        return;
    }
    removeWhenReleased(*given);
    for (const QPointer<ProfileCookies> &cookies : signedOut.cookies) {
        if (!cookies)
            continue;
        m_awaited.insert(cookies);
        connect(cookies, &ProfileCookies::cookiesChanged, this, [this, cookies] {
            if (cookies->cookies().isEmpty())
                done(cookies);
        });
        // An object whose last page goes takes its cookies along.
        connect(cookies, &QObject::destroyed, this, &ProfileSessionClearing::done);
    }
    for (const QPointer<WebPage> &page : signedOut.pages) {
        if (!page)
            continue;
        auto *clearing = new PageStorageClearing(page, this);
        m_awaited.insert(clearing);
        connect(clearing, &PageStorageClearing::finished, this,
                [this, clearing] { done(clearing); });
    }
    if (m_awaited.isEmpty()) {
        QTimer::singleShot(0, this, [this] { end(true); });
        return;
    }
    m_timeout.start();
}

void ProfileSessionClearing::done(QObject *awaited)
{
    if (m_awaited.remove(awaited) && m_awaited.isEmpty())
        end(true);
}

void ProfileSessionClearing::removeWhenReleased(const QString &storageName)
{
    QSettings *settings = m_settings;
    WebProfileStore *store = m_store;
    const auto remove = [storageName, settings, store] {
        (new ProfileStoreRemoval(storageName, *store, store))->setSettings(settings);
    };
    // Listed at once, so that a process that ends before the pages on screen
    // let go still has it deleted at its next start. The shared session's
    // first storage has a name, not an identifier: the record of the storage
    // that replaced it lists it for that start.
    if (const auto id = parseStoredUuid(storageName)) {
        QSettings standard;
        appendStoredUUID(*id, settings ? *settings : standard, pendingProfileStoreRemovalsKey);
    }
    if (!store->usesStorage(storageName))
        return remove();
    auto *waiting = new QObject(store);
    connect(store, &WebProfileStore::storageReleased, waiting,
            [store, waiting, storageName, remove](const QString &released) {
                if (released != storageName)
                    return;
                QObject::disconnect(store, nullptr, waiting, nullptr);
                waiting->deleteLater();
                remove();
            });
}

void ProfileSessionClearing::end(bool cleared)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timeout.stop();
    emit finished(cleared);
    deleteLater();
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
    const auto id = parseStoredUuid(m_storageName);
    if (!id)
        return;
    QSettings standard;
    QSettings &settings = m_settings ? *m_settings : standard;
    if (pending)
        appendStoredUUID(*id, settings, pendingProfileStoreRemovalsKey);
    else if (storedUUIDs(settings, pendingProfileStoreRemovalsKey).contains(*id))
        removeStoredUUID(*id, settings, pendingProfileStoreRemovalsKey);
}

ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId,
                                        WebProfileStore &store, WebPrefetcher &prefetcher)
{
    if (!windowId || isProfileInUse(profileId, *windowId)) {
        store.forgetProfile(profileId);
        return nullptr;
    }
    prefetcher.teardownAll();
    const QString storage = store.discardProfile(profileId);
    if (storage != profileStorageName(profileId))
        new ProfileStoreRemoval(storage, store, &store);
    return new ProfileStoreRemoval(profileId, store, &store);
}

ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId)
{
    return removeProfileStore(profileId, windowId, WebProfileStore::shared(),
                              WebPrefetcher::shared());
}

} // namespace kestova
