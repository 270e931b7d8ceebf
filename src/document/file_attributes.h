#pragma once

// What a copy of a package keeps of each file and folder, and what a file
// written anew takes of the one it replaces.

#include <QString>

#include <optional>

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
    // The attributes are those of the folder that what is written anew is
    // made in, where nothing stood at its name to take them from.
    bool ofFolder = false;

    bool operator==(const FileAttributes &) const = default;
};

FileAttributes attributesOf(const struct stat &info);

// The attributes for a file or folder written anew in the place of one that
// had `model`: the same access, times of now.
FileAttributes attributesForNew(const FileAttributes &model);
// The attributes for a file (`file`) or folder made anew in a folder that
// has `folder`: the access that the folder gives what is made in it (see
// ExtendedAttributes::inherited), times of now. A file takes none of the
// folder's execute bits.
FileAttributes attributesInFolder(const FileAttributes &folder, bool file);

// Which of the extended attributes of the file or folder that the
// attributes come from go with them:
// - a copy gets the access control lists and the user's own attributes
//   (tags, origins);
// - what is written anew in the place of one gets its access control lists;
// - what is made anew in a folder gets what the folder's lists give what is
//   made in it: its default list where it has one, else its access list as
//   though it were one; the owning group and others never more than the
//   folder gives them, a file no execute bit, and a folder the default
//   list too.
// Others (the system's security labels) are the system's to give. A list
// that the system gave what this program made (from the folder it was made
// in) and that does not go with the attributes is taken away: it would give
// access that they do not.
enum class ExtendedAttributes { accessLists, all, inherited };
// Those that go with `attributes`: all for a copy, the folder's as
// inherited for what is made in one, the lists otherwise.
ExtendedAttributes extendedAttributesOf(const FileAttributes &attributes);

// Gives the file or folder open at `fd`, which this program made, the
// attributes: group, permission bits, the extended attributes of the file
// or folder open at `from` (any descriptor, O_PATH too; -1 for none) as
// `extended` says (by default as the attributes say) and, last, the times
// (unless they are of now). An access control list that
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
                   std::optional<ExtendedAttributes> extended = std::nullopt);

// The same of the folder or file at `path` (reached as DiskPlace reaches
// it), from the one at `from` (empty for none).
int giveAttributesAt(const QString &path, const FileAttributes &attributes,
                     const QString &from = QString(),
                     std::optional<ExtendedAttributes> extended = std::nullopt);

} // namespace kestova
