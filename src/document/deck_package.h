#pragma once

#include "document/package_entry.h"
#include "model/deck.h"

namespace kestova {

// Why a package could not be opened or saved. Opening reports the file-read
// codes below with their standard texts; a deck.json that cannot be read
// gives code 0 and the reader's own text.
struct PackageError
{
    static constexpr int fileReadCorruptFile = 259;
    static constexpr int fileReadNoSuchFile = 260;

    int code = 0;
    QString message;

    static PackageError corruptFile();
    static PackageError noSuchFile();

    bool operator==(const PackageError &) const = default;
};

// A deck read from a package, with the package as it was read (kept so that
// a later save can keep the package's other files).
struct OpenedPackage
{
    Deck deck;
    PackageEntry package;
};

// Reads the package at `path`: decodes deck.json, loads the images, cleans
// the bodies of packages older than schema 2 and leaves the deck at the
// current schema. Uses only its arguments and may run on any thread.
std::variant<OpenedPackage, PackageError> readPackage(const QString &path);

// Saves the deck as a package at `path`. `existing` is the package as last
// read or saved (or nothing for a new document): its other files are kept.
// On success returns the package as now on disk.
//
// The order keeps the package readable at every moment: the deck is encoded
// first (an error changes nothing), new images are written next, then
// deck.json is replaced atomically, only then are unused images removed, and
// the QuickLook snapshots are rebuilt last.
std::variant<PackageEntry, PackageError> writePackage(const Deck &deck, const QString &path,
                                                      const PackageEntry *existing);

} // namespace kestova
