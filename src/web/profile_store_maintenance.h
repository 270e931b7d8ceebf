#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <optional>

class QSettings;

namespace kestova {

class ProfileCookies;
class SiteDataClearing;
class WebPrefetcher;
class WebProfileStore;

// The settings key listing the browser-profile stores whose deletion failed
// and is still to be done.
inline const QString pendingProfileStoreRemovalsKey = QStringLiteral("PendingProfileStoreRemovals");

// A UUID in its 36-character form, in either case and without braces;
// nothing for any other text.
std::optional<QUuid> parseStoredUuid(const QString &text);

// The UUIDs of the texts listed under `key`, in stored order; texts that are
// not UUIDs are skipped, and a value that is not a list of texts reads as
// empty.
QList<QUuid> storedUUIDs(const QSettings &settings, const QString &key);

// Adds `id` at the end of the list under `key`, every entry in its upper-case
// form; texts that were not UUIDs are dropped. Writes nothing when `id` is
// listed already.
void appendStoredUUID(const QUuid &id, QSettings &settings, const QString &key);

// Writes the list under `key` back without `id`, every entry in its
// upper-case form; texts that were not UUIDs are dropped.
void removeStoredUUID(const QUuid &id, QSettings &settings, const QString &key);

// Whether the folders named by `storageId` are still wanted: an object of the
// store keeps its data there, or an open deck's profile of that identifier
// has not been given another storage by a clearing.
bool isStorageInUse(const QUuid &storageId, const WebProfileStore &store);

// Clears everything a browser profile (none: the shared session) keeps:
// cookies, local and session storage, IndexedDB, Cache Storage, service
// workers, WebSQL, the file systems, the HTTP cache, HTTP sign-ins, and what
// servers set in answer to demo actions. The engine cannot empty the storage
// of a profile in use, so the profile gets a new, empty storage for
// everything it loads from then on. The pages on screen are neither stopped
// nor reloaded: they go on without the old session, in whichever storage an
// earlier clearing left them, since its cookies are deleted at once and the
// engine empties what every site stored there, for every site, whether or
// not a frame of it is open, and forgets the HTTP sign-ins made there (see
// WebProfileStore::clearGivenUpStorages, also for what that does to a page
// that made one); their next navigation takes them to the new storage. The
// storage given up is deleted once no page uses it; until then it is listed
// under "PendingProfileStoreRemovals", so that a later start finishes the
// job. It deletes itself after `finished`.
class ProfileSessionClearing : public QObject
{
    Q_OBJECT

public:
    // How long the engine may take to sign the pages on screen out before
    // the clearing counts as failed.
    static constexpr std::chrono::milliseconds signOutTimeout{15'000};

    // Starts at once; `finished` comes on a later turn of the event loop.
    // `settings` is where the storage given up is listed until it is
    // deleted: the application's settings when none is given. It must
    // outlive the clearing and the deletion.
    ProfileSessionClearing(const std::optional<QUuid> &profileId, WebProfileStore &store,
                           QSettings *settings = nullptr, QObject *parent = nullptr);

signals:
    // True once nothing of the old session reaches a page or a demo action;
    // false as soon as something of it may be left: a storage the engine did
    // not empty, or cookies still there when the time is up.
    void finished(bool cleared);

private:
    void start(const std::optional<QUuid> &profileId);
    // Looks where each part of the work stands, whatever was heard of it.
    void look();
    void end(bool cleared);

    QPointer<WebProfileStore> m_store;
    QSettings *m_settings = nullptr;
    QTimer m_timeout;
    // The cookie mirrors signing out, and the emptyings of storages with
    // what each reported (nothing yet: still under way).
    struct StorageEmptying
    {
        QPointer<SiteDataClearing> clearing;
        std::optional<bool> cleared;
    };
    QList<QPointer<ProfileCookies>> m_cookies;
    QList<StorageEmptying> m_storages;
    bool m_ended = false;
};

// Clears one browser profile's session; the prefetcher and the pages on
// screen are left alone.
ProfileSessionClearing *clearProfileData(const QUuid &profileId, WebProfileStore &store);
ProfileSessionClearing *clearProfileData(const QUuid &profileId);

// Deletes a forgotten browser profile's folders, in a few attempts: an attempt
// succeeds once no object keeps its data there and both folders are gone, and
// holds once they are still gone a retry interval later (else the next
// attempt deletes what came back). The folders are deleted off the UI thread,
// never while in use. When the last attempt fails, they are listed under
// "PendingProfileStoreRemovals" for a later start; once deleted, they leave
// that list. It deletes itself when done.
class ProfileStoreRemoval : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxAttempts = 5;
    static constexpr std::chrono::milliseconds defaultRetryInterval{500};

    // The first attempt is made on the next turn of the event loop.
    ProfileStoreRemoval(const QUuid &profileId, WebProfileStore &store, QObject *parent = nullptr);
    // The same for the folders of a storage name: a profile's own, or a
    // storage that a clearing gave up. Only one named by an identifier can be
    // listed for a later start.
    ProfileStoreRemoval(const QString &storageName, WebProfileStore &store,
                        QObject *parent = nullptr);

    QString storageName() const { return m_storageName; }
    void setRetryInterval(std::chrono::milliseconds interval) { m_retry.setInterval(interval); }
    // Where a removal given up is listed; the application's settings when
    // none is given. It must outlive the removal.
    void setSettings(QSettings *settings) { m_settings = settings; }

signals:
    void attempted(int attempt, bool succeeded);
    void finished(bool removed);

private:
    void attempt();
    void attemptEnded(bool succeeded);
    void lookAgain();
    void finish(bool removed);

    void listPending(bool pending);

    QString m_storageName;
    QPointer<WebProfileStore> m_store;
    QSettings *m_settings = nullptr;
    QTimer m_retry;
    int m_attempts = 0;
    // Whether the retry looks whether the deleted folders came back.
    bool m_lookingAgain = false;
};

// Deletes a browser profile's data for good, once its deck no longer has it:
// unless another open deck window uses it, every page loaded ahead is
// dropped, its cookies are deleted, it is discarded (see
// WebProfileStore::discardProfile: a page of it that still lives finds
// nothing its sites stored, and a profile brought back starts empty) and its
// folders (its own and the storage a clearing gave it) are deleted, those a
// living page still uses once it goes. It is listed under
// "PendingProfileStoreRemovals" in `settings` (the application's when none
// is given) from the start until its folders are gone. With no window, or
// while another window uses it, it is only forgotten and its data stays.
// Returns the deletion of its own folders under way, or null (also while a
// living page keeps them).
ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId,
                                        WebProfileStore &store, WebPrefetcher &prefetcher,
                                        QSettings *settings = nullptr);
ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId);

// A deck window closes for good, its changes saved or not: every profile its
// deck had since it opened (profilesEverInDeckWindow) that the package at
// `packagePath` does not name (none: the deck was never saved) and no other
// open deck window uses is deleted as a deleted one is (removeProfileStore),
// since no deck can reach it any more; a profile the package names is kept.
// Nothing is deleted when the package cannot be read. Each is listed under
// "PendingProfileStoreRemovals" at once, and deleted once `window` (and with
// it its pages) is gone, so that a program that quits meanwhile leaves it to
// its next start. Call it before the window's entry goes.
void removeProfilesNoPackageNames(const QUuid &windowId, const QString &packagePath,
                                  QObject *window, WebProfileStore &store,
                                  WebPrefetcher &prefetcher, QSettings *settings = nullptr);
void removeProfilesNoPackageNames(const QUuid &windowId, const QString &packagePath,
                                  QObject *window);

} // namespace kestova
