#pragma once

// What a copy of a package keeps of each file and folder, and what a file
// written anew takes of the one it replaces.

#include <QString>

#include <sys/stat.h>

namespace kestova {

// How a file or folder is kept: its permission bits, group and times. A copy
// keeps them as `cp -a` keeps them for what a user owns, and so the access
// it gives: the group is kept where this user may give it (as a member of
// it), and where it cannot be, the copy gives its group nothing, so that no
// member of another group gains access. The owner is never kept: a copy
// belongs to the user who makes it.
struct FileAttributes
{
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    timespec accessed{};
    timespec modified{};
    // A copy keeps the times; what is written anew is of now.
    bool keepTimes = true;

    bool operator==(const FileAttributes &) const = default;
};

FileAttributes attributesOf(const struct stat &info);

// The attributes for a file or folder written anew in the place of one that
// had `model`, or, where `fileInFolder`, for a file made in a folder that
// has them: the same access, times of now. A file takes none of a
// folder's execute bits.
FileAttributes attributesForNew(const FileAttributes &model, bool fileInFolder = false);

// Which of the extended attributes of the file a copy is made from it gets
// too: a copy gets the access control lists and the user's own attributes
// (tags, origins), a file written anew only the access control list of the
// one it replaces. Others (the system's security labels) are the system's
// to give.
enum class ExtendedAttributes { accessLists, all };

// Gives the file or folder open at `fd`, which this program made, the
// attributes: group, permission bits, the extended attributes of the file
// or folder open at `from` (any descriptor, O_PATH too; -1 for none) and,
// last, the times (unless they are of now). An access control list that
// cannot be given leaves the group nothing.
//
// What the disk does not keep (a file system without modes, groups, times
// or extended attributes, which says so with ENOSYS or EOPNOTSUPP, or
// refuses them even to the owner of the file with EPERM) stays as the disk
// keeps it, as `cp -a` leaves it: a mode that cannot be given leaves the
// file or folder as it was made. 0, or why the permission bits could not
// be given otherwise (an errno value): a file that could not be made as
// closed as its original must not take its place.
int giveAttributes(int fd, const FileAttributes &attributes, int from = -1,
                   ExtendedAttributes extended = ExtendedAttributes::all);

// The same of the folder or file at `path` (reached as DiskPlace reaches
// it), from the one at `from` (empty for none).
int giveAttributesAt(const QString &path, const FileAttributes &attributes,
                     const QString &from = QString(),
                     ExtendedAttributes extended = ExtendedAttributes::all);

} // namespace kestova
