#include "package_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

enum class DiskKind { missing, file, directory, other };

DiskKind diskKind(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return DiskKind::missing;
    if (S_ISREG(info.st_mode))
        return DiskKind::file;
    if (S_ISDIR(info.st_mode))
        return DiskKind::directory;
    return DiskKind::other;
}

QStringList childNames(const QString &path)
{
    return QDir(path).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QString childPath(const QString &parent, const QString &name)
{
    return parent + QLatin1Char('/') + name;
}

} // namespace

PackageEntry PackageEntry::file(QByteArray contents)
{
    PackageEntry entry;
    entry.m_kind = Kind::file;
    entry.m_contents = std::move(contents);
    return entry;
}

PackageEntry PackageEntry::directory()
{
    PackageEntry entry;
    entry.m_kind = Kind::directory;
    return entry;
}

PackageEntry PackageEntry::read(const QString &path)
{
    PackageEntry entry;
    switch (diskKind(path)) {
    case DiskKind::file:
        entry.m_kind = Kind::file;
        entry.m_diskPath = path;
        break;
    case DiskKind::directory:
        entry.m_kind = Kind::directory;
        for (const QString &name : childNames(path))
            entry.m_children.insert(name, read(childPath(path, name)));
        break;
    case DiskKind::missing:
    case DiskKind::other:
        break;
    }
    return entry;
}

std::optional<QByteArray> PackageEntry::contents() const
{
    if (m_kind != Kind::file)
        return std::nullopt;
    if (m_diskPath.isEmpty())
        return m_contents;
    return readRegularFile(m_diskPath);
}

const PackageEntry *PackageEntry::child(const QString &name) const
{
    const auto it = m_children.constFind(name);
    return it == m_children.cend() ? nullptr : &*it;
}

PackageEntry *PackageEntry::child(const QString &name)
{
    const auto it = m_children.find(name);
    return it == m_children.end() ? nullptr : &*it;
}

void PackageEntry::setChild(const QString &name, PackageEntry entry)
{
    m_children.insert(name, std::move(entry));
}

void PackageEntry::removeChild(const QString &name)
{
    m_children.remove(name);
}

std::optional<QByteArray> readRegularFile(const QString &path)
{
    // O_NOFOLLOW refuses a link in the last place; fstat refuses anything but
    // a regular file (a fifo would block, a device would never end).
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QString writeFileAtomically(const QString &path, const QByteArray &contents)
{
    // QSaveFile writes to the target of a link, which may lie outside the
    // package; whatever is not a regular file goes first.
    if (const DiskKind existing = diskKind(path);
        existing == DiskKind::directory || existing == DiskKind::other) {
        removeFromDisk(path);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit()) {
        return file.errorString();
    }
    return {};
}

QString writeAdditions(const PackageEntry &entry, const QString &path, const QStringList &skip)
{
    switch (entry.kind()) {
    case PackageEntry::Kind::file: {
        if (entry.diskPath() == path && diskKind(path) == DiskKind::file)
            return {};
        const auto contents = entry.contents();
        if (!contents)
            return QObject::tr("The file “%1” could not be read.").arg(entry.diskPath());
        return writeFileAtomically(path, *contents);
    }
    case PackageEntry::Kind::directory: {
        const DiskKind existing = diskKind(path);
        if (existing != DiskKind::directory) {
            if (existing != DiskKind::missing)
                removeFromDisk(path);
            if (!QDir().mkdir(path))
                return QObject::tr("The folder “%1” could not be created.").arg(path);
        }
        for (auto it = entry.children().cbegin(); it != entry.children().cend(); ++it) {
            if (skip.contains(it.key()))
                continue;
            if (QString error = writeAdditions(*it, childPath(path, it.key())); !error.isEmpty())
                return error;
        }
        return {};
    }
    case PackageEntry::Kind::other:
        // Links and special files are kept where they are and never copied.
        return {};
    }
    return {};
}

void removeStaleChildren(const PackageEntry &entry, const QString &path, const QStringList &skip)
{
    if (!entry.isDirectory() || diskKind(path) != DiskKind::directory)
        return;
    for (const QString &name : childNames(path)) {
        if (skip.contains(name))
            continue;
        const PackageEntry *kept = entry.child(name);
        if (!kept)
            removeFromDisk(childPath(path, name));
        else if (kept->isDirectory())
            removeStaleChildren(*kept, childPath(path, name));
    }
}

void removeFromDisk(const QString &path)
{
    if (diskKind(path) == DiskKind::directory) {
        // QDir::removeRecursively does not follow links inside the folder.
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

} // namespace kestova
