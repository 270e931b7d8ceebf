#include "profile_store_maintenance.h"

#include "app/profile_store_drain.h"
#include "model/stored_string_list.h"
#include "web/deck_window_profiles.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include <QFutureWatcher>
#include <QSettings>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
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

void clearProfileSession(WebProfileStore &store, const std::optional<QUuid> &profileId)
{
    QWebEngineProfile *profile = store.profile(profileId);
    profile->cookieStore()->deleteAllCookies();
    profile->clearAllVisitedLinks();
    // The HTTP cache stays: while the engine clears it, loads that start in
    // the profile stall until they time out, and the next slide's page would
    // hang. It holds no sign-in and goes with the profile's folders.
}

void clearSharedWebSession(WebProfileStore &store, WebPrefetcher &prefetcher)
{
    prefetcher.teardownAll();
    clearProfileSession(store, std::nullopt);
}

void clearSharedWebSession()
{
    clearSharedWebSession(WebProfileStore::shared(), WebPrefetcher::shared());
}

void clearProfileData(const QUuid &profileId, WebProfileStore &store)
{
    clearProfileSession(store, profileId);
}

void clearProfileData(const QUuid &profileId)
{
    clearProfileData(profileId, WebProfileStore::shared());
}

ProfileStoreRemoval::ProfileStoreRemoval(const QUuid &profileId, WebProfileStore &store,
                                         QObject *parent)
    : QObject(parent), m_profileId(profileId), m_store(&store)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(defaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &ProfileStoreRemoval::attempt);
    QTimer::singleShot(0, this, &ProfileStoreRemoval::attempt);
}

void ProfileStoreRemoval::attempt()
{
    ++m_attempts;
    // Folders are never deleted under a loaded profile: the engine would go
    // on using them.
    if (!m_store || m_store->hasProfile(m_profileId)) {
        attemptEnded(false);
        return;
    }
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        attemptEnded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(removeProfileFolders, m_profileId));
}

void ProfileStoreRemoval::attemptEnded(bool succeeded)
{
    emit attempted(m_attempts, succeeded);
    if (!succeeded && m_attempts < maxAttempts) {
        m_retry.start();
        return;
    }
    if (!succeeded) {
        if (m_settings) {
            appendStoredUUID(m_profileId, *m_settings, pendingProfileStoreRemovalsKey);
        } else {
            QSettings settings;
            appendStoredUUID(m_profileId, settings, pendingProfileStoreRemovalsKey);
        }
    }
    emit finished(succeeded);
    deleteLater();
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
    // A profile not loaded now has nothing to sign out; its folders go anyway.
    if (store.hasProfile(profileId))
        clearProfileSession(store, profileId);
    store.forgetProfile(profileId);
    return new ProfileStoreRemoval(profileId, store, &store);
}

ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId)
{
    return removeProfileStore(profileId, windowId, WebProfileStore::shared(),
                              WebPrefetcher::shared());
}

} // namespace kestova
