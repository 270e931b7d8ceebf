#pragma once

// Writing a deck into a package folder, for the saves in place and the
// saves as a new package.

#include "document/deck_package.h"

namespace kestova {

inline PackageError saveError(const QString &message)
{
    return PackageError{0, message};
}

// What a save wrote: the deck as encoded (image names instead of bytes),
// and in words why the preview pictures could not be written and what of
// the files it replaced it could not remove; empty when all went well. The
// files of the package it was to carry that it could not copy are named by
// their paths in the package, with why (see writeAdditions). `deckFile`
// holds the bytes of the deck file written.
struct WrittenPackage
{
    Deck stored;
    QString previewProblem;
    QString leftBehind;
    QList<DiskFailure> gone;
    QByteArray deckFile;
};

// What the user is told of a folder of work in progress that a save could
// not remove, with what it replaced inside.
QString leftBehindText(const QString &path, int error);

// What the user is told of a disk that lost what a folder held when a save
// renamed it into place (see lostInRename): the folder `relative` of the
// package (the package itself where empty), in the folder `folder`, as the
// user knows it.
QString lostInRenameText(const QString &folder, const QString &relative);

// Why the files that the document knew of its package, and that were not
// there to copy, were not: gone from the disk, or left in the package's
// folder (named `name`), since another folder stands at its name now, or
// one whose deck file another program changed where the file system tells
// folders made under one number no apart. Nothing of such a folder is
// copied.
struct LostFiles
{
    enum class Why { gone, anotherFolder, changedFolder };
    Why why = Why::gone;
    QString name;
};

// What the package that a save of `normalized` wrote (`written`) at `path`
// lacks, in words, each with why: the files it was to carry that it could
// not copy (those the document knew and were not there to copy, for
// `lost`), and the pages and images the deck names that are not there.
// `summary` names a few of them, grouped by why; where it does not name
// them all, `details` lists every one, a line each. Both are empty when it
// lacks nothing.
struct LackingText
{
    QString summary;
    QString details;
};
LackingText lackingText(const Deck &normalized, const WrittenPackage &written, const QString &path,
                        const LostFiles &lost = {});

// Writes the normalized deck as the package at `path` (a held folder's path,
// through which the save works), starting from `package`, as the document
// knew it as `known`. The user knows the package as `shownPath`.
//
// Everything the save writes goes beside the package's own files first,
// into a folder of work in progress; it takes its places only once all of
// it is there, deck.json last, so that a failure on the way leaves the
// package as it was. The snapshots are written last: a disk with room for
// the deck but not for them keeps the deck, and the package then lacks the
// pictures that could not be written rather than showing old ones.
//
// The save removes only what it means to: the images read from the package
// that the deck no longer shows, the old snapshots and its own work.
// Whatever else came into the package meanwhile stays.
std::variant<WrittenPackage, PackageError>
writePackageAt(const Deck &normalized, const QString &path, const QString &shownPath,
               PackageEntry package, const PackageEntry *known);

} // namespace kestova
