#include "file_attributes.h"

#include "document/disk_faults.h"
#include "document/disk_place.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kestova {

namespace {

constexpr char accessListName[] = "system.posix_acl_access";
constexpr char defaultListName[] = "system.posix_acl_default";

bool isAccessList(const QByteArray &name)
{
    return name == accessListName || name == defaultListName;
}

// The path through which the file open at `fd` is reached, whatever it is
// open for: the extended attributes of a file open only as a place (O_PATH)
// are read through it.
QByteArray openedPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// The system's calls that give the attributes, each of which a test may
// make fail as a disk that refuses it does; -1 with errno set on failure.
template <typename Call> int onDisk(DiskAttribute attribute, int fd, Call call)
{
    if (const int fault = injectedAttributeFault(attribute, fd)) {
        errno = fault;
        return -1;
    }
    return call();
}

int setExtendedAttribute(int fd, const QByteArray &name, const QByteArray &value)
{
    return onDisk(
        isAccessList(name) ? DiskAttribute::accessList : DiskAttribute::userAttribute, fd, [&] {
            return ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0);
        });
}

// Whether `error` tells that the disk keeps no such attribute rather than
// that this user may not give it: a file system without it says so, or
// refuses it even to the owner of the file (`info`). (ENOTSUP is
// EOPNOTSUPP here.)
bool isRefusedByTheDisk(int error, const struct stat &info)
{
    return error == ENOSYS || error == EOPNOTSUPP || (error == EPERM && info.st_uid == ::geteuid());
}

// The names of the extended attributes at `from` that a copy gets.
QList<QByteArray> namesToCopy(const QByteArray &from, ExtendedAttributes extended)
{
    QList<QByteArray> names;
    const ssize_t size = ::listxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return names;
    QByteArray list(qsizetype(size), '\0');
    const ssize_t got = ::listxattr(from.constData(), list.data(), size_t(list.size()));
    if (got <= 0)
        return names;
    for (const QByteArray &name : list.left(got).split('\0')) {
        if (isAccessList(name) ||
            (extended == ExtendedAttributes::all && name.startsWith("user."))) {
            names.append(name);
        }
    }
    return names;
}

// The access control list `list` with nothing for the owning group. A list
// is its version, then entries of a tag, permissions and an id, each little
// endian.
QByteArray withNothingForTheGroup(QByteArray list)
{
    constexpr qsizetype versionSize = 4;
    constexpr qsizetype entrySize = 8;
    constexpr quint16 owningGroupTag = 0x04;
    for (qsizetype at = versionSize; at + entrySize <= list.size(); at += entrySize) {
        if (qFromLittleEndian<quint16>(list.constData() + at) == owningGroupTag)
            qToLittleEndian<quint16>(0, list.data() + at + 2);
    }
    return list;
}

// Copies the extended attributes of the file open at `from` to the one open
// at `to`, the access control lists with nothing for the owning group where
// it is not the original's (`groupKept` false); false when an access
// control list could not be given.
bool copyExtendedAttributes(int from, int to, ExtendedAttributes extended, bool groupKept)
{
    const QByteArray source = openedPath(from);
    bool listsGiven = true;
    for (const QByteArray &name : namesToCopy(source, extended)) {
        const ssize_t size = ::getxattr(source.constData(), name.constData(), nullptr, 0);
        QByteArray value(qsizetype(std::max<ssize_t>(size, 0)), '\0');
        const ssize_t got =
            size < 0 ? -1
                     : ::getxattr(source.constData(), name.constData(), value.data(), size_t(size));
        value.truncate(std::max<ssize_t>(got, 0));
        if (!groupKept && isAccessList(name))
            value = withNothingForTheGroup(value);
        const bool given = got >= 0 && setExtendedAttribute(to, name, value) == 0;
        if (!given && isAccessList(name))
            listsGiven = false;
    }
    return listsGiven;
}

} // namespace

FileAttributes attributesOf(const struct stat &info)
{
    return {info.st_mode & 07777, info.st_uid, info.st_gid, info.st_atim, info.st_mtim, true};
}

FileAttributes attributesForNew(const FileAttributes &model, bool fileInFolder)
{
    FileAttributes attributes = model;
    attributes.keepTimes = false;
    if (fileInFolder)
        attributes.mode &= 0666;
    return attributes;
}

int giveAttributes(int fd, const FileAttributes &attributes, int from, ExtendedAttributes extended)
{
    struct stat now
    {
    };
    if (::fstat(fd, &now) != 0)
        return errno;
    // The group, where it cannot be kept, gets nothing: its members are not
    // those the original gave access to.
    const bool groupKept = now.st_gid == attributes.group ||
                           onDisk(DiskAttribute::group, fd,
                                  [&] { return ::fchown(fd, uid_t(-1), attributes.group); }) == 0;
    mode_t mode = attributes.mode & 07777;
    if (attributes.owner != ::geteuid())
        mode &= ~mode_t(S_ISUID);
    if (!groupKept)
        mode &= ~mode_t(S_ISGID | S_IRWXG);
    // Bits that the disk does not keep stay as it keeps them: as the file
    // or folder was made.
    const auto giveMode = [&](mode_t given) {
        const int error = onDisk(DiskAttribute::mode, fd, [&] { return ::fchmod(fd, given); });
        return error == 0 || isRefusedByTheDisk(errno, now) ? 0 : errno;
    };
    if (const int error = giveMode(mode))
        return error;
    // With an access control list, the group's bits are those of its mask,
    // which the list sets, and the owning group's access is its own entry
    // (nothing, where the group is not kept): without the list the bits
    // would be the owning group's.
    const bool listsGiven = from < 0 || copyExtendedAttributes(from, fd, extended, groupKept);
    if (!listsGiven && (mode & S_IRWXG) != 0) {
        if (const int error = giveMode(mode & ~mode_t(S_IRWXG)))
            return error;
    }
    // Times the disk does not keep are of the copy.
    if (attributes.keepTimes) {
        const timespec times[2] = {attributes.accessed, attributes.modified};
        onDisk(DiskAttribute::times, fd, [&] { return ::futimens(fd, times); });
    }
    return 0;
}

int giveAttributesAt(const QString &path, const FileAttributes &attributes, const QString &from,
                     ExtendedAttributes extended)
{
    const int fd = openAtPlace(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno;
    const int source = from.isEmpty() ? -1 : openAtPlace(from, O_PATH | O_NOFOLLOW);
    const int error = giveAttributes(fd, attributes, source, extended);
    if (source >= 0)
        ::close(source);
    ::close(fd);
    return error;
}

} // namespace kestova
