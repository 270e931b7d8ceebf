#include "package_entry.h"

#include "document/disk_faults.h"
#include "document/disk_place.h"
#include "document/work_folder.h"

#include <QObject>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// The next entry of the folder at `path` being listed, as readdir gives it;
// none, with errno set, where a test makes the listing fail there.
const dirent *nextEntry(DIR *dir, const QString &path, qsizetype namesRead)
{
    if (!path.isEmpty()) {
        if (const int fault = injectedListingFault(path, namesRead)) {
            errno = fault;
            return nullptr;
        }
    }
    return ::readdir(dir);
}

// The raw names in the folder open at `fd`, without "." and ".."; `error`
// tells why they could not all be read. `path` names a package's folder,
// for a test's fault of the disk.
QList<QByteArray> namesIn(int fd, int *error = nullptr, const QString &path = {})
{
    QList<QByteArray> names;
    const int copy = ::dup(fd);
    DIR *dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (error)
            *error = errno;
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    // The end of the folder and a failure to read on are told apart by errno
    // alone.
    errno = 0;
    while (const dirent *item = nextEntry(dir, path, names.size())) {
        const QByteArray name(item->d_name);
        if (name != "." && name != "..")
            names.append(name);
        errno = 0;
    }
    if (errno != 0 && error)
        *error = errno;
    ::closedir(dir);
    return names;
}

QString childPath(const QString &parent, const QString &name)
{
    return parent + QLatin1Char('/') + name;
}

// Makes the directories of `relative` below `root` that are not there yet.
std::optional<DiskFailure> makeFolders(const QString &root, const QString &relative)
{
    QString path = root;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = childPath(path, part);
        if (mkdirAtPlace(path, 0777) != 0 && errno != EEXIST)
            return DiskFailure{path, errno};
    }
    return std::nullopt;
}

std::optional<DiskFailure> stageChildren(const PackageEntry &entry, const QString &path,
                                         const QString &staging, const QString &relative,
                                         QStringList &pieces, const QStringList &skip,
                                         QList<DiskFailure> *gone)
{
    for (auto it = entry.children().cbegin(); it != entry.children().cend(); ++it) {
        if (skip.contains(it.key()) || isSaveWork(it.key(), *it))
            continue;
        const QString target = childPath(path, it.key());
        const QString piece = relative.isEmpty() ? it.key() : childPath(relative, it.key());
        const DiskKind there = diskKind(target);
        if (it->isDirectory() && there == DiskKind::directory) {
            if (auto failure = stageChildren(*it, target, staging, piece, pieces, {}, gone))
                return failure;
            continue;
        }
        // A link or special file stays where it stands; a copy lacks it.
        if ((it->kind() == PackageEntry::Kind::other && there != DiskKind::missing) ||
            (it->isFile() && it->diskPath() == target && there == DiskKind::file)) {
            continue;
        }
        if (auto failure = makeFolders(staging, relative))
            return failure;
        const QString staged = childPath(staging, piece);
        QList<DiskFailure> goneHere;
        if (auto failure = writeAdditions(*it, staged, gone ? &goneHere : nullptr))
            return failure;
        if (diskKind(staged) != DiskKind::missing)
            pieces.append(piece);
        for (DiskFailure &lacked : goneHere) {
            lacked.path = lacked.path.mid(staging.size() + 1);
            gone->append(lacked);
        }
    }
    return std::nullopt;
}

// The folder open at `fd` (for whatever, O_PATH too) opened anew to be
// listed and changed. What the program removes goes whole: a folder of the
// user's own that forbids reading or changing it (kept so, or left so by an
// archive) is opened to its owner first. -1 with errno set where it cannot
// be.
int openToEmpty(int fd)
{
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(fd);
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
        (info.st_mode & S_IRWXU) != S_IRWXU) {
        ::chmod(opened.constData(), (info.st_mode & 07777) | S_IRWXU);
    }
    return ::open(opened.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes the contents of the folder open at `folder` (for whatever),
// never following a link: links and files are unlinked themselves. 0 or
// why something stays (the first errno value).
int removeContentsAt(int folder)
{
    const int directoryFd = openToEmpty(folder);
    if (directoryFd < 0)
        return errno;
    int error = 0;
    const QList<QByteArray> names = namesIn(directoryFd, &error);
    const auto keep = [&error](int reason) {
        if (error == 0)
            error = reason;
    };
    for (const QByteArray &name : std::as_const(names)) {
        if (::unlinkat(directoryFd, name.constData(), 0) == 0)
            continue;
        const int unlinkError = errno;
        const int child =
            ::openat(directoryFd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            keep(unlinkError);
            continue;
        }
        keep(removeContentsAt(child));
        ::close(child);
        if (::unlinkat(directoryFd, name.constData(), AT_REMOVEDIR) != 0)
            keep(errno);
    }
    ::close(directoryFd);
    return error;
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

PackageEntry PackageEntry::missing()
{
    PackageEntry entry;
    entry.m_readError = ENOENT;
    return entry;
}

PackageEntry PackageEntry::read(const QString &path)
{
    const DiskPlace place(path);
    if (place.error() != 0) {
        PackageEntry unreached;
        unreached.m_readError = place.error();
        return unreached;
    }
    PackageEntry entry = readAt(place.folder(), place.name(), path);
    if (entry.isDirectory())
        entry.m_self = folderSelfAt(place.folder(), place.name());
    return entry;
}

PackageEntry PackageEntry::readAt(int folder, const char *name, const QString &path)
{
    PackageEntry entry;
    struct stat info
    {
    };
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        entry.m_readError = errno;
        return entry;
    }
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        entry.m_diskPath = path;
        entry.m_attributes = attributesOf(info);
        entry.m_attributesFrom = path;
    }
    if (S_ISREG(info.st_mode)) {
        entry.m_kind = Kind::file;
        entry.m_identity = identityOf(info);
    } else if (S_ISDIR(info.st_mode)) {
        entry.m_kind = Kind::directory;
        // Each folder is listed, and its children looked at, through the
        // folder opened once, never through a link put at its name.
        // One that cannot be (no permission, too many files open) is known
        // as such, never as empty.
        const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            entry.m_readError = errno;
            return entry;
        }
        for (const QByteArray &raw : namesIn(fd, &entry.m_readError, path)) {
            const QString child = decodedFileName(raw);
            entry.m_children.insert(child, readAt(fd, raw.constData(), childPath(path, child)));
        }
        ::close(fd);
    }
    return entry;
}

std::optional<QByteArray> PackageEntry::contents(qint64 limit, int *error) const
{
    if (m_kind != Kind::file) {
        if (error)
            *error = m_kind == Kind::directory ? notRegularFile : ENOENT;
        return std::nullopt;
    }
    if (m_contents)
        return m_contents;
    return readRegularFile(m_diskPath, limit, error);
}

bool PackageEntry::isUnchangedOnDisk() const
{
    return !m_diskPath.isEmpty() && diskIdentity(m_diskPath) == m_identity;
}

bool PackageEntry::isInPlaceAt(const QString &path) const
{
    if (isFile())
        return m_diskPath == path && isUnchangedOnDisk();
    if (!isDirectory() || diskKind(path) != DiskKind::directory)
        return false;
    return std::all_of(m_children.keyValueBegin(), m_children.keyValueEnd(), [&path](auto child) {
        return child.second.isInPlaceAt(childPath(path, child.first));
    });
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

void PackageEntry::rebase(const QString &from, const QString &to)
{
    for (QString *path : {&m_diskPath, &m_attributesFrom}) {
        if (*path == from || path->startsWith(from + QLatin1Char('/')))
            *path = to + path->mid(from.size());
    }
    for (PackageEntry &child : m_children)
        child.rebase(from, to);
}

QString decodedFileName(const QByteArray &name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(name);
    if (!decoder.hasError())
        return text;
    QString escaped;
    escaped.reserve(name.size());
    for (const char byte : name) {
        const auto value = quint8(byte);
        escaped.append(value < 0x80 ? QChar(value) : QChar(char16_t(0xdc00 + value)));
    }
    return escaped;
}

QByteArray encodedPath(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        const bool escapedByte = c.unicode() >= 0xdc80 && c.unicode() <= 0xdcff &&
                                 (i == 0 || !path[i - 1].isHighSurrogate());
        if (escapedByte) {
            bytes.append(char(c.unicode() - 0xdc00));
        } else if (c.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            bytes.append(QStringView(path).mid(i, 2).toUtf8());
            ++i;
        } else {
            bytes.append(QStringView(&c, 1).toUtf8());
        }
    }
    return bytes;
}

QString fileErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QObject::tr("The disk is full.");
    case EACCES:
    case EPERM:
        return QObject::tr("You don’t have permission.");
    case EROFS:
        return QObject::tr("The disk is read-only.");
    case ENOENT:
        return QObject::tr("The file doesn’t exist.");
    case EFBIG:
        return QObject::tr("The file is too large.");
    case ELOOP:
        return QObject::tr("The file is a symbolic link.");
    case ENOTDIR:
        return QObject::tr("A link or a file stands where a folder should be.");
    case notRegularFile:
        return QObject::tr("It is not a regular file.");
    case lostInRename:
        return QObject::tr("The disk lost what it held when it was renamed.");
    default:
        return QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.');
    }
}

std::optional<DiskFailure> writeAdditions(const PackageEntry &entry, const QString &path,
                                          QList<DiskFailure> *gone)
{
    const auto lacking = [&](int error, bool changing = false) -> std::optional<DiskFailure> {
        if (gone)
            gone->append(DiskFailure{path, error, true, changing});
        return std::nullopt;
    };
    switch (entry.kind()) {
    case PackageEntry::Kind::file: {
        if (entry.diskPath() == path && diskKind(path) == DiskKind::file)
            return std::nullopt;
        // Bytes that also lie where the file was listed, unchanged, need no
        // more care than a copy of that file would.
        if (const auto &held = entry.heldContents())
            return writeFileAtomically(path, *held, !entry.isUnchangedOnDisk(), &entry);
        // A file that went away since it was listed is no longer there to
        // keep; one that may not be read, is no regular file now, or that
        // another program keeps rewriting has no bytes to copy. Failing to
        // write fails the save.
        if (diskKind(entry.diskPath()) == DiskKind::missing)
            return lacking(ENOENT);
        auto failure = copyFileAtomically(entry.diskPath(), path);
        if (failure && failure->reading)
            return lacking(failure->error, failure->changing);
        return failure;
    }
    case PackageEntry::Kind::directory: {
        // A folder that could not be listed is never copied as an empty
        // one: what the entry holds of it is all there is to write.
        if (entry.readError() != 0) {
            lacking(entry.readError());
            if (entry.children().isEmpty())
                return std::nullopt;
        }
        const DiskKind existing = diskKind(path);
        const bool made = existing != DiskKind::directory;
        const std::optional<FileAttributes> &attributes = entry.attributes();
        if (made) {
            if (existing != DiskKind::missing)
                removeFromDisk(path);
            // Open to its owner alone until it has its attributes.
            if (mkdirAtPlace(path, attributes ? 0700 : 0777) != 0)
                return DiskFailure{path, errno};
        }
        QList<DiskFailure> lackedHere;
        for (auto it = entry.children().cbegin(); it != entry.children().cend(); ++it) {
            if (isSaveWork(it.key(), *it))
                continue;
            if (auto failure = writeAdditions(*it, childPath(path, it.key()), &lackedHere))
                return failure;
        }
        if (gone)
            gone->append(lackedHere);
        // A folder whose files all went away (with it: the user removed it)
        // is never made as an empty one; one that was empty is, and so is
        // one that holds what could not be copied (as the place it was).
        const bool allWentAway =
            std::all_of(lackedHere.cbegin(), lackedHere.cend(), [](const DiskFailure &lacked) {
                return lacked.error == ENOENT && !lacked.changing;
            });
        if (made && !entry.children().isEmpty() && allWentAway && childNames(path).isEmpty()) {
            unlinkAtPlace(path, AT_REMOVEDIR);
            return std::nullopt;
        }
        // Its times are given once nothing more goes into it.
        if (made && attributes) {
            if (const int error = giveAttributesAt(path, *attributes, entry.attributesFrom())) {
                return DiskFailure{path, error};
            }
        }
        return std::nullopt;
    }
    case PackageEntry::Kind::other:
        // Links and special files are kept where they are and never copied;
        // what could not be looked at is named with why.
        return lacking(entry.readError() != 0 ? entry.readError() : notRegularFile);
    }
    return std::nullopt;
}

std::optional<DiskFailure> stageAdditions(const PackageEntry &entry, const QString &path,
                                          const QString &staging, QStringList &pieces,
                                          const QStringList &skip, QList<DiskFailure> *gone)
{
    return stageChildren(entry, path, staging, QString(), pieces, skip, gone);
}

void removeStaleChildren(const PackageEntry &entry, const QString &path)
{
    if (!entry.isDirectory() || diskKind(path) != DiskKind::directory)
        return;
    for (const QString &name : childNames(path)) {
        const PackageEntry *kept = entry.child(name);
        if (!kept)
            removeFromDisk(childPath(path, name));
        else if (kept->isDirectory())
            removeStaleChildren(*kept, childPath(path, name));
    }
}

int removeFromDisk(const QString &path)
{
    if (const int fault = injectedDiskFault(DiskStep::remove, path))
        return fault;
    const DiskPlace place(path);
    if (place.error() != 0)
        return place.error() == ENOENT ? 0 : place.error();
    if (::unlinkat(place.folder(), place.name(), 0) == 0 || errno == ENOENT)
        return 0;
    const int unlinkError = errno;
    const int fd =
        ::openat(place.folder(), place.name(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOTDIR || errno == ELOOP ? unlinkError : errno;
    const int inside = removeContentsAt(fd);
    ::close(fd);
    if (::unlinkat(place.folder(), place.name(), AT_REMOVEDIR) == 0)
        return 0;
    return inside != 0 ? inside : errno;
}

int removeHeldFolder(int fd, const QString &path)
{
    if (const int fault = injectedDiskFault(DiskStep::remove, path))
        return fault;
    const int inside = removeContentsAt(fd);
    const DiskPlace place(path);
    if (place.error() != 0 || !standsAt(fd, place.folder(), place.name()))
        return inside;
    if (::unlinkat(place.folder(), place.name(), AT_REMOVEDIR) == 0)
        return 0;
    return inside != 0 ? inside : errno;
}

int removeFile(const QString &path)
{
    if (const int fault = injectedDiskFault(DiskStep::remove, path))
        return fault;
    return unlinkAtPlace(path, 0) == 0 || errno == ENOENT ? 0 : errno;
}

DiskKind diskKind(const QString &path)
{
    struct stat info
    {
    };
    if (lstatAtPlace(path, info) != 0)
        return DiskKind::missing;
    if (S_ISREG(info.st_mode))
        return DiskKind::file;
    if (S_ISDIR(info.st_mode))
        return DiskKind::directory;
    return DiskKind::other;
}

QStringList childNames(const QString &path)
{
    QStringList names;
    const int fd = openAtPlace(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return names;
    for (const QByteArray &raw : namesIn(fd))
        names.append(decodedFileName(raw));
    ::close(fd);
    names.sort();
    return names;
}

} // namespace kestova
