#pragma once

// What a disk makes of the names and folders that a save gives it, found
// by trying them on it, before a package is written there.

#include "document/package_entry.h"

namespace kestova {

struct DiskTraits
{
    // Why the disk could not be tried (an errno value); 0 once it was.
    int error = 0;
    // What a folder holds is lost when the folder is renamed (FAT through
    // fusefat).
    bool losesRenamedFolders = false;
    // Names that differ only by letter case are one name on it (FAT,
    // exFAT).
    bool foldsCase = false;
    // Of the signs that FAT refuses in names, those that it refuses.
    QString refusedSigns;
    // It refuses control characters in names (FAT, exFAT).
    bool refusesControlCharacters = false;
    // It refuses letters and signs beyond ASCII in names (FAT through
    // fusefat).
    bool refusesBeyondAscii = false;
};

// Tries the disk in the empty folder at `folder`, which the caller made for
// it and removes with all that it holds then.
DiskTraits diskTraitsAt(const QString &folder);

// What the disk holding the folder `folder` (as the user knows it) cannot
// keep of the package `package`, to be named `name` there: the names it
// refuses and those it does not tell apart, with why, in words. Empty where
// it keeps them all.
QString unkeptNamesText(const DiskTraits &disk, const QString &name, const PackageEntry &package,
                        const QString &folder);

} // namespace kestova
