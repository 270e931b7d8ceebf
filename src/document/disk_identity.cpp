/*
 * Builds the identities that let save code tell whether what stands at a path or descriptor is
 * still what it saw. Files are told by device, inode, size and their modification and change times
 * in nanoseconds. Folders are told by device and inode, plus a birth time and a file handle where
 * the file system gives them, so that a folder made later under a freed number differs. Paths are
 * reached through DiskPlace, and test switches make folders blind or told by path.
 */
#include "disk_identity.h"

#include "document/disk_faults.h"
#include "document/disk_place.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kestova {

FileIdentity identityOf(const struct stat &info)
{
    if (injectedFoldersToldByPath()) {
        // Both times are in whole seconds: a modification at 12.5 s gives 12000000000 in each, so
        // writes within one second leave the identity unchanged.
        const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000;
        return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), modified,
                modified};
    }
    return {quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

std::optional<FileIdentity> diskIdentity(const QString &path)
{
    struct stat info
    {
    };
    if (lstatAtPlace(path, info) != 0)
        return std::nullopt;
    return identityOf(info);
}

namespace {

// The file system's handle of the file or folder open at `fd`: its type and
// bytes; empty where the file system gives none.
QByteArray handleOf(int fd)
{
    alignas(file_handle) char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto *handle = reinterpret_cast<file_handle *>(storage);
    // handle_bytes is set to the buffer's room, as name_to_handle_at requires; on success it holds
    // the handle's real length.
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(fd, "", handle, &mount, AT_EMPTY_PATH) != 0)
        return {};
    // The handle type goes in front so that equal bytes of different types differ.
    QByteArray bytes(reinterpret_cast<const char *>(&handle->handle_type), sizeof(int));
    bytes.append(reinterpret_cast<const char *>(handle->f_handle), handle->handle_bytes);
    return bytes;
}

// Who the folder open at `fd` is, as the file system tells it.
std::optional<FolderSelf> selfOf(int fd)
{
    struct statx self
    {
    };
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &self) != 0 ||
        !S_ISDIR(self.stx_mode)) {
        return std::nullopt;
    }
    FolderSelf told{makedev(self.stx_dev_major, self.stx_dev_minor), self.stx_ino, 0, {}};
    // Blind folders stop before the birth time and handle, so isToldApart() is false for them.
    if (injectedBlindFolders())
        return told;
    // The birth time is used only where the mask says the file system filled it; otherwise bornNs
    // stays 0.
    if (self.stx_mask & STATX_BTIME)
        told.bornNs = qint64(self.stx_btime.tv_sec) * 1000000000 + self.stx_btime.tv_nsec;
    told.handle = handleOf(fd);
    return told;
}

// Who the folder open at `fd` is, as a share's client that names folders by
// their paths tells it (see injectFoldersToldByPath).
std::optional<FolderSelf> selfByPath(int fd)
{
    std::optional<FolderSelf> told = selfOf(fd);
    const QByteArray path =
        QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)));
    if (told) {
        // The number and handle come from the path, so another folder put at the same path takes
        // them over.
        told->inode = qHash(path);
        told->bornNs = 0;
        told->handle = path;
    }
    return told;
}

} // namespace

std::optional<FolderSelf> folderSelfAt(int fd, const char *name)
{
    // Told of the folder opened once, so that all of it is of one folder.
    if (*name) {
        // A link at `name` is not followed, and selfOf refuses anything that is not a folder.
        const int folder = ::openat(fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            return std::nullopt;
        const std::optional<FolderSelf> self = folderSelfAt(folder);
        ::close(folder);
        return self;
    }
    return injectedFoldersToldByPath() ? selfByPath(fd) : selfOf(fd);
}

bool standsAt(int fd, int folderFd, const char *name)
{
    struct stat opened
    {
    }, there{};
    // When the open descriptor and the name now give the same device and inode, nothing has
    // replaced what was opened.
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folderFd, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == there.st_dev && opened.st_ino == there.st_ino;
}

bool standsAt(int fd, const QString &path)
{
    const DiskPlace place(path);
    return place.error() == 0 && standsAt(fd, place.folder(), place.name());
}

std::optional<FolderIdentity> heldFolderIdentity(int fd, const QString &path)
{
    struct stat folder
    {
    };
    const DiskPlace parent(QFileInfo(path).path());
    const std::optional<FolderSelf> own = selfOf(fd);
    // The parent is stat'ed following links, unlike the folder itself.
    if (!own || parent.error() != 0 || ::fstatat(parent.folder(), parent.name(), &folder, 0) != 0)
        return std::nullopt;
    return FolderIdentity{own->device, own->inode, own->bornNs, quint64(folder.st_dev),
                          quint64(folder.st_ino)};
}

std::optional<FolderIdentity> folderIdentity(const QString &path)
{
    const int fd = openAtPlace(path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    const auto identity = heldFolderIdentity(fd, path);
    ::close(fd);
    return identity;
}

} // namespace kestova
