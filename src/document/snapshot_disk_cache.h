#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSize>
#include <QString>

#include <optional>

namespace kestova {

// How a drawn slide is kept: PNG for the thumbnail, JPEG for preview pages.
enum class SnapshotEncoding { png, jpeg };

// Encoded slide images kept on disk from one process to the next, so that
// the first save after reopening a deck draws nothing drawn before. Entries
// are named by a digest of everything their drawing depended on; what is
// read is checked to be a complete image of the expected kind and size, and
// anything else counts as missing. The cache is never a source of truth: a
// folder that cannot be read or written only means slides are drawn again,
// and no save ever fails because of it. Safe to use from any thread.
class SnapshotDiskCache
{
public:
    // Large enough for several long decks; least recently used entries go
    // first beyond it.
    static constexpr qint64 defaultMaximumBytes = qint64(512) * 1024 * 1024;

    // The cache in "snapshots" under the user's cache folder.
    static SnapshotDiskCache &shared();

    explicit SnapshotDiskCache(QString folder, qint64 maximumBytes = defaultMaximumBytes);

    QString folder() const;
    // Moves the cache to another folder (empty: no disk cache); entries in
    // the old one stay there.
    void setFolder(const QString &folder);

    // The bytes stored under `digest` when they are a complete image of that
    // encoding and size; they count as used now.
    std::optional<QByteArray> find(const QByteArray &digest, SnapshotEncoding encoding,
                                   QSize size) const;
    // Stores the bytes under `digest`, atomically, so that a reader never
    // sees part of an entry. Failures are ignored.
    void store(const QByteArray &digest, SnapshotEncoding encoding, const QByteArray &bytes);

    // Removes the least recently used entries while the cache holds more
    // than its maximum, down to three quarters of it, once enough was stored
    // since the last time (and once in every process, for what earlier ones
    // stored) to be worth listing the folder.
    void trimIfGrown();
    // The same, whatever was stored.
    void trim();

private:
    QString entryPath(const QByteArray &digest, SnapshotEncoding encoding) const;

    mutable QMutex m_mutex;
    QString m_folder;
    qint64 m_maximumBytes;
    qint64 m_storedSinceTrim = 0;
    bool m_trimmedOnce = false;
};

} // namespace kestova
