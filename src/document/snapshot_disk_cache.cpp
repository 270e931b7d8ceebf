#include "snapshot_disk_cache.h"

#include "document/encoded_image.h"
#include "document/package_entry.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace kestova {

namespace {

// An encoded slide is far smaller; anything larger is no entry of ours.
constexpr qint64 maximumEntryBytes = qint64(32) * 1024 * 1024;
constexpr qsizetype digestTextLength = 64;

QString extension(SnapshotEncoding encoding)
{
    return encoding == SnapshotEncoding::png ? QStringLiteral(".png") : QStringLiteral(".jpg");
}

// Only names of the form this cache writes are ever removed.
bool isEntryName(const QString &name)
{
    if (name.size() != digestTextLength + 4 ||
        (!name.endsWith(extension(SnapshotEncoding::png)) &&
         !name.endsWith(extension(SnapshotEncoding::jpeg)))) {
        return false;
    }
    return std::all_of(name.cbegin(), name.cbegin() + digestTextLength, [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

bool hasExpectedForm(const QByteArray &bytes, SnapshotEncoding encoding, QSize size)
{
    if (encoding == SnapshotEncoding::png)
        return pngSize(bytes) == size;
    const auto header = jpegHeader(bytes);
    return header && header->size == size;
}

} // namespace

SnapshotDiskCache &SnapshotDiskCache::shared()
{
    static SnapshotDiskCache cache([] {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        return base.isEmpty() ? QString() : base + QStringLiteral("/snapshots");
    }());
    return cache;
}

SnapshotDiskCache::SnapshotDiskCache(QString folder, qint64 maximumBytes)
    : m_folder(std::move(folder)), m_maximumBytes(maximumBytes)
{}

QString SnapshotDiskCache::folder() const
{
    QMutexLocker locker(&m_mutex);
    return m_folder;
}

void SnapshotDiskCache::setFolder(const QString &folder)
{
    QMutexLocker locker(&m_mutex);
    m_folder = folder;
    m_storedSinceTrim = 0;
    m_trimmedOnce = false;
}

QString SnapshotDiskCache::entryPath(const QByteArray &digest, SnapshotEncoding encoding) const
{
    const QString folder = this->folder();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QString::fromLatin1(digest.toHex()) + extension(encoding);
}

std::optional<QByteArray> SnapshotDiskCache::find(const QByteArray &digest,
                                                  SnapshotEncoding encoding, QSize size) const
{
    const QString path = entryPath(digest, encoding);
    if (path.isEmpty())
        return std::nullopt;
    auto bytes = readRegularFile(path, maximumEntryBytes);
    if (!bytes || !hasExpectedForm(*bytes, encoding, size))
        return std::nullopt;
    // The modification time records the last use, for trimming.
    ::utimensat(AT_FDCWD, encodedPath(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
    return bytes;
}

void SnapshotDiskCache::store(const QByteArray &digest, SnapshotEncoding encoding,
                              const QByteArray &bytes)
{
    const QString path = entryPath(digest, encoding);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()))
        return;
    // An entry cut short by a lost power fails the check on reading, so it
    // need not reach the disk before it takes its name.
    if (writeFileAtomically(path, bytes, false).isEmpty()) {
        QMutexLocker locker(&m_mutex);
        m_storedSinceTrim += bytes.size();
    }
}

void SnapshotDiskCache::trimIfGrown()
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_storedSinceTrim == 0 || (m_trimmedOnce && m_storedSinceTrim < m_maximumBytes / 16))
            return;
    }
    trim();
}

void SnapshotDiskCache::trim()
{
    qint64 maximumBytes = 0;
    QString folder;
    {
        QMutexLocker locker(&m_mutex);
        m_storedSinceTrim = 0;
        m_trimmedOnce = true;
        maximumBytes = m_maximumBytes;
        folder = m_folder;
    }
    if (folder.isEmpty())
        return;
    // What trimming needs to know of an entry, kept small: a full cache
    // holds tens of thousands of them, which as file information would take
    // some 30 MB for the moment.
    struct Entry
    {
        qint64 lastUse;
        qint64 size;
        QString path;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const QDateTime now = QDateTime::currentDateTime();
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        if (isEntryName(info.fileName())) {
            entries.push_back(
                {info.lastModified().toMSecsSinceEpoch(), info.size(), it.filePath()});
            total += info.size();
        } else if (info.fileName().startsWith(u'.') && info.lastModified().secsTo(now) > 3600) {
            // Work in progress an ended process left behind.
            removeFromDisk(info.filePath());
        }
    }
    if (total <= maximumBytes)
        return;
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.lastUse < b.lastUse; });
    for (const Entry &entry : entries) {
        if (total <= maximumBytes / 4 * 3)
            break;
        if (::unlink(encodedPath(entry.path).constData()) == 0)
            total -= entry.size;
    }
}

} // namespace kestova
