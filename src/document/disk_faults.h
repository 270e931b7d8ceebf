#pragma once

#include <QString>

#include <functional>

namespace kestova {

// The steps of a save at which a test may make the disk fail.
enum class DiskStep {
    write,    // a file is written (the path it is written to)
    truncate, // a copy is given its length (the path it is written to)
    place,    // a piece of a save is put in its place, or its place cleared (that place)
    exchange, // two names are swapped in one step (the second); EINVAL stands
              // for a file system that cannot
    rename,   // a name is moved (where it goes)
    remove,   // a file or folder is removed (its path)
};
// For tests: each step for which `fault` returns an errno value fails with
// it, as the disk would. An empty function (the default) fails nothing.
void injectDiskFault(std::function<int(DiskStep step, const QString &path)> fault);
// The errno value a test's fault gives the step, or 0.
int injectedDiskFault(DiskStep step, const QString &path);
// For tests: a folder that a rename puts at a path for which `losing`
// returns true comes out of it empty, as on a disk that loses what a
// renamed folder holds (FAT through fusefat). An empty function (the
// default) loses nothing.
void injectRenameLoss(std::function<bool(const QString &path)> losing);
// Whether a test's rename loss empties the folder renamed to `path`.
bool injectedRenameLoss(const QString &path);
// The attributes that a save gives a file or folder it made, which a disk
// may keep none of.
enum class DiskAttribute {
    mode,          // its permission bits
    group,         // its group
    times,         // its times
    accessList,    // an access control list, given or taken away
    userAttribute, // another extended attribute (the user's own: a tag)
};
// For tests: each attribute for which `fault` returns an errno value fails
// with it, as a disk that keeps no such attribute does (ENOSYS,
// EOPNOTSUPP, or EPERM even to the owner). It is given the path of the file
// or folder as the system names it then. An empty function (the default)
// fails nothing.
void injectAttributeFault(std::function<int(DiskAttribute attribute, const QString &path)> fault);
// The errno value a test's fault gives the attribute of the file or folder
// open at `fd`, or 0.
int injectedAttributeFault(DiskAttribute attribute, int fd);
// For tests: a listing of a package's folder reads each entry only where
// `fault` returns 0 for the folder's path and the number of names read so
// far; an errno value fails the listing there, as a failing disk may,
// partway or at once. An empty function (the default) fails nothing.
void injectListingFault(std::function<int(const QString &folder, qsizetype namesRead)> fault);
// The errno value a test's listing fault gives the folder at `folder` once
// `namesRead` names of it are read, or 0.
int injectedListingFault(const QString &folder, qsizetype namesRead);
// For tests: folders are told apart as a file system tells them that gives
// neither when a folder was made nor a handle of it (see FolderSelf): by
// their device and number alone, where `blind`.
void injectBlindFolders(bool blind);
// Whether a test made folders so (see injectBlindFolders).
bool injectedBlindFolders();
// For tests: files and folders are told as the client of a share that names
// them by their paths tells them (sshfs), where `byPath`: a folder's number
// and handle are those of its path, which another folder put at that path
// takes over, no time of making is told, and the times of files are told
// in whole seconds, the change time being the modification time.
void injectFoldersToldByPath(bool byPath);
// Whether a test made them so (see injectFoldersToldByPath).
bool injectedFoldersToldByPath();

} // namespace kestova
