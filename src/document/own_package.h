#pragma once

// Which folder is a document's own package: the one it read or saved last,
// wherever it stands now and under whatever name, told by who the folder is
// and by its deck file, which only the document's saves write.

#include "document/deck_package.h"
#include "document/held_folder.h"
#include "document/work_folder.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestova {

// The digest of a deck file's bytes (see PackageEntry::digest).
QByteArray deckFileDigest(const QByteArray &bytes);

// The folder held where it is not the package folder that the document read
// or saved last (`known`), but another put at its name since, or one whose
// deck file is not the one the document read or wrote there last: nothing
// where it is that folder as the document left it, or the document knows of
// none. A folder that holds no deck file any more is the document's where
// the file system tells it from one made later under its number: nothing
// the document did not write is written over in it.
std::optional<FoundFolder> anotherFolder(const HeldFolder &folder, const PackageEntry *known);

// Whether the folder at `path` (a link there followed) is the package folder
// that the document read or saved last (`known`), whatever its name now.
bool isOwnPackageAt(const QString &path, const PackageEntry &known);

// The package folder that the document read or saved last (`known`), where
// it is not at its path any more, found under another name in the folder
// it was in (a file manager or a sync program renamed it), locked as a save
// of it locks it: what the document knew of it, seen through that folder,
// is `known()`. Nothing is looked for without `known`.
class MovedPackage
{
public:
    MovedPackage(const QString &path, const PackageEntry *known, int waitMs);

    bool isFound() const { return m_known.has_value(); }
    // It was found, but another save held it all the time it was waited for.
    bool isBusy() const { return m_busy; }
    const HeldFolder &folder() const { return m_lock->folder(); }
    const PackageEntry *known() const { return m_known ? &*m_known : nullptr; }

private:
    std::optional<PackageLock> m_lock;
    std::optional<PackageEntry> m_known;
    bool m_busy = false;
};

} // namespace kestova
