#pragma once

// What reading a package and saving one share.

#include "document/package_entry.h"
#include "model/deck.h"

namespace kestova {

// The names of the package's own children.
inline const QString deckFileName = QStringLiteral("deck.json");
inline const QString mediaFolderName = QStringLiteral("media");
inline const QString quickLookFolderName = QStringLiteral("QuickLook");

// The package the user chose at `path`. The user chose the package itself,
// so a link to it is followed, for reading and saving alike; nothing inside
// it ever is.
QString resolvedPackagePath(const QString &path);

// Keeps the bytes of the pages that the deck's relative addresses name, so
// that a save can put them back should the package lose them meanwhile.
void holdPackagePages(PackageEntry &package, const Deck &deck);

} // namespace kestova
