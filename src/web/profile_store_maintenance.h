#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class QSettings;

namespace kestova {

// The settings key listing the browser-profile stores whose deletion failed
// and is still to be done.
inline const QString pendingProfileStoreRemovalsKey = QStringLiteral("PendingProfileStoreRemovals");

// A UUID in its 36-character form, in either case and without braces;
// nothing for any other text.
std::optional<QUuid> parseStoredUuid(const QString &text);

// The UUIDs of the texts listed under `key`, in stored order; texts that are
// not UUIDs are skipped, and a value that is not a list reads as empty.
QList<QUuid> storedUUIDs(const QSettings &settings, const QString &key);

// Writes the list under `key` back without `id`, every entry in its
// upper-case form; texts that were not UUIDs are dropped.
void removeStoredUUID(const QUuid &id, QSettings &settings, const QString &key);

} // namespace kestova
