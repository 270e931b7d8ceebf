#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

#include <sys/stat.h>

namespace kestova {

// How a file was when it was listed. Any write, rename or replacement since
// then changes at least one field.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file that `info` tells of.
FileIdentity identityOf(const struct stat &info);
// The identity of what is at `path` now (a link itself, never its target);
// nothing when there is nothing.
std::optional<FileIdentity> diskIdentity(const QString &path);

// Who a folder is, whatever it is named or moved to: a folder made later at
// its name is another, also where the system gives it the same number
// again, as long as it tells when each was made (`bornNs`, 0 elsewhere) or
// gives a handle of it (`handle`, empty elsewhere), which holds the
// generation of its number (ext4, xfs, btrfs, tmpfs and NFS give one).
struct FolderSelf
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bornNs = 0;
    QByteArray handle;

    // Whether this folder is told from one made later under its number.
    bool isToldApart() const { return bornNs != 0 || !handle.isEmpty(); }
    bool operator==(const FolderSelf &) const = default;
};

// Who the folder is that `name` names in the folder open at `fd` (a link
// itself, never its target), or the folder open at `fd` itself where `name`
// is empty.
std::optional<FolderSelf> folderSelfAt(int fd, const char *name = "");

// Whether the file or folder open at `fd` is what `name` names in the folder
// open at `folderFd` (AT_FDCWD for a path), a link itself, never its
// target: nothing has been put in its place since it was opened.
bool standsAt(int fd, int folderFd, const char *name);
// The same of what `path` names (reached as DiskPlace reaches it).
bool standsAt(int fd, const QString &path);

// Who a folder is: its own identity, which a rename keeps, and that of the
// folder it lies in. `bornNs` is its time of making where the file system
// tells it (0 elsewhere), so that a folder made later under a number freed
// by a removed one is not taken for it.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bornNs = 0;
    quint64 folderDevice = 0;
    quint64 folderInode = 0;
};

// The identity of the folder at `path`, never through a link there.
std::optional<FolderIdentity> folderIdentity(const QString &path);
// The identity of the folder open at `fd`, whose name is `path`, and of the
// folder that `path` lies in.
std::optional<FolderIdentity> heldFolderIdentity(int fd, const QString &path);

} // namespace kestova
