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

// The value of the extended attribute `name` of what is at `path`; none
// where it has none or it cannot be read.
std::optional<QByteArray> attributeAt(const QByteArray &path, const char *name)
{
    const ssize_t size = ::getxattr(path.constData(), name, nullptr, 0);
    if (size < 0)
        return std::nullopt;
    QByteArray value(qsizetype(size), '\0');
    const ssize_t got = ::getxattr(path.constData(), name, value.data(), size_t(size));
    if (got < 0)
        return std::nullopt;
    value.truncate(got);
    return value;
}

// The names of the user's own extended attributes at `from`.
QList<QByteArray> usersAttributeNames(const QByteArray &from)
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
        if (name.startsWith("user."))
            names.append(name);
    }
    return names;
}

// The tags of the entries of an access control list that are given from
// the mode.
enum ListTag : quint16 {
    ownerEntry = 0x01,
    owningGroupEntry = 0x04,
    othersEntry = 0x20,
};

// Calls `change` with the tag and the permissions (to change) of each entry
// of the access control list `list`. A list is its version, then entries
// of a tag, permissions and an id, each little endian.
template <typename Change> void forEachEntry(QByteArray &list, Change change)
{
    constexpr qsizetype versionSize = 4;
    constexpr qsizetype entrySize = 8;
    for (qsizetype at = versionSize; at + entrySize <= list.size(); at += entrySize) {
        auto permissions = qFromLittleEndian<quint16>(list.constData() + at + 2);
        change(qFromLittleEndian<quint16>(list.constData() + at), permissions);
        qToLittleEndian<quint16>(permissions, list.data() + at + 2);
    }
}

// The access control lists of a file or folder: the one that gives access
// to it, and a folder's default for what is made in it.
struct AccessLists
{
    std::optional<QByteArray> access;
    std::optional<QByteArray> defaults;
};

// The lists that a file (`file`) or folder made anew with the mode `mode`
// in the folder at `folder` (an opened path) gets: see
// ExtendedAttributes::inherited.
AccessLists inheritedLists(const QByteArray &folder, mode_t mode, bool file)
{
    AccessLists lists{attributeAt(folder, accessListName), attributeAt(folder, defaultListName)};
    std::optional<QByteArray> given = lists.defaults ? lists.defaults : lists.access;
    if (!given)
        return {};
    // What the folder gives its owning group: its entry where it has a
    // list (the group's bits are the mask then), else the group's bits.
    quint16 folderGroup = (mode >> 3) & 7;
    if (lists.access) {
        forEachEntry(*lists.access, [&folderGroup](quint16 tag, quint16 permissions) {
            if (tag == owningGroupEntry)
                folderGroup = permissions;
        });
    }
    const quint16 allowed = file ? 06 : 07;
    forEachEntry(*given, [&](quint16 tag, quint16 &permissions) {
        permissions &= allowed;
        if (tag == ownerEntry)
            permissions &= (mode >> 6) & 7;
        else if (tag == owningGroupEntry)
            permissions &= folderGroup;
        else if (tag == othersEntry)
            permissions &= mode & 7;
    });
    return {given, file ? std::nullopt : lists.defaults};
}

// Gives the file or folder (`folder`) open at `to`, with the mode `mode`,
// the extended attributes of the one open at `from` (-1 for none) as
// `extended` says, the access control lists with nothing for the owning
// group where it is not the original's (`groupKept` false). The lists it
// has that do not go with them are taken away. False when its lists could
// not be made so.
bool giveExtendedAttributes(int to, int from, ExtendedAttributes extended, mode_t mode,
                            bool groupKept, bool folder)
{
    AccessLists lists;
    if (from >= 0) {
        const QByteArray source = openedPath(from);
        lists = extended == ExtendedAttributes::inherited
                    ? inheritedLists(source, mode, !folder)
                    : AccessLists{attributeAt(source, accessListName),
                                  attributeAt(source, defaultListName)};
        if (extended == ExtendedAttributes::all) {
            for (const QByteArray &name : usersAttributeNames(source)) {
                if (const std::optional<QByteArray> value = attributeAt(source, name.constData()))
                    setExtendedAttribute(to, name, *value);
            }
        }
    }
    bool given = true;
    for (auto [name, list] :
         {std::pair(accessListName, lists.access), std::pair(defaultListName, lists.defaults)}) {
        if (list) {
            if (!groupKept) {
                forEachEntry(*list, [](quint16 tag, quint16 &permissions) {
                    if (tag == owningGroupEntry)
                        permissions = 0;
                });
            }
            given = setExtendedAttribute(to, name, *list) == 0 && given;
        } else if (::fgetxattr(to, name, nullptr, 0) >= 0) {
            given = onDisk(DiskAttribute::accessList, to,
                           [&] { return ::fremovexattr(to, name); }) == 0 &&
                    given;
        }
    }
    return given;
}

} // namespace

FileAttributes attributesOf(const struct stat &info)
{
    return {info.st_mode & 07777, info.st_uid, info.st_gid, info.st_atim,
            info.st_mtim,         true,        false};
}

FileAttributes attributesForNew(const FileAttributes &model)
{
    FileAttributes attributes = model;
    attributes.keepTimes = false;
    attributes.ofFolder = false;
    return attributes;
}

FileAttributes attributesInFolder(const FileAttributes &folder, bool file)
{
    FileAttributes attributes = attributesForNew(folder);
    attributes.ofFolder = true;
    if (file)
        attributes.mode &= 0666;
    return attributes;
}

ExtendedAttributes extendedAttributesOf(const FileAttributes &attributes)
{
    if (attributes.keepTimes)
        return ExtendedAttributes::all;
    return attributes.ofFolder ? ExtendedAttributes::inherited : ExtendedAttributes::accessLists;
}

int giveAttributes(int fd, const FileAttributes &attributes, int from,
                   std::optional<ExtendedAttributes> extended)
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
    // or folder was made. Bits that it has already are no change to ask
    // for, which a disk may refuse all the same.
    const auto giveMode = [&](mode_t given) {
        struct stat was
        {
        };
        if (::fstat(fd, &was) == 0 && (was.st_mode & 07777) == given)
            return 0;
        const int error = onDisk(DiskAttribute::mode, fd, [&] { return ::fchmod(fd, given); });
        return error == 0 || isRefusedByTheDisk(errno, now) ? 0 : errno;
    };
    if (const int error = giveMode(mode))
        return error;
    // With an access control list, the group's bits are those of its mask,
    // which the list sets, and the owning group's access is its own entry
    // (nothing, where the group is not kept): without the list the bits
    // would be the owning group's.
    const bool listsGiven =
        giveExtendedAttributes(fd, from, extended.value_or(extendedAttributesOf(attributes)), mode,
                               groupKept, S_ISDIR(now.st_mode));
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
                     std::optional<ExtendedAttributes> extended)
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
