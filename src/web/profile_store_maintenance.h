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

// Signs a profile (none: the shared session) out: its cookies and visited
// links go. The engine offers no way to empty the local storage of a profile
// in use, and emptying its HTTP cache stalls its loads; both go only with the
// profile. Pages on screen keep running.
void clearProfileSession(WebProfileStore &store, const std::optional<QUuid> &profileId);

// Clears the shared browser session after dropping every page loaded ahead,
// so that none of them keeps what was cleared.
void clearSharedWebSession(WebProfileStore &store, WebPrefetcher &prefetcher);
// The same for the running application's store and prefetcher.
void clearSharedWebSession();

// Clears one browser profile's session; the prefetcher and the pages on
// screen are left alone.
void clearProfileData(const QUuid &profileId, WebProfileStore &store);
void clearProfileData(const QUuid &profileId);

// Deletes a forgotten browser profile's folders, in a few attempts: an attempt
// succeeds once no object of the profile is left and both folders are gone.
// The folders are deleted off the UI thread, never while the profile is
// loaded. When the last attempt fails, the profile is listed under
// "PendingProfileStoreRemovals" for a later start. It deletes itself when
// done.
class ProfileStoreRemoval : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxAttempts = 5;
    static constexpr std::chrono::milliseconds defaultRetryInterval{500};

    // The first attempt is made on the next turn of the event loop.
    ProfileStoreRemoval(const QUuid &profileId, WebProfileStore &store, QObject *parent = nullptr);

    QUuid profileId() const { return m_profileId; }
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

    QUuid m_profileId;
    QPointer<WebProfileStore> m_store;
    QSettings *m_settings = nullptr;
    QTimer m_retry;
    int m_attempts = 0;
};

// Deletes a browser profile's data for good, once its deck no longer has it:
// unless another open deck window uses it, every page loaded ahead is
// dropped, its session is cleared, it is forgotten and its folders are
// deleted. With no window, or while another window uses it, it is only
// forgotten and its data stays. Returns the deletion under way, or null.
ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId,
                                        WebProfileStore &store, WebPrefetcher &prefetcher);
ProfileStoreRemoval *removeProfileStore(const QUuid &profileId,
                                        const std::optional<QUuid> &windowId);

} // namespace kestova
