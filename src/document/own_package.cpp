// Which folder is a document's own package.
#include "own_package.h"

#include "document/package_layout.h"
#include "model/deck_json.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace kestova {

namespace {

// The deck file in the folder held, as it is now; nothing where none is.
std::optional<FileIdentity> deckFileIn(const HeldFolder &folder)
{
    struct stat info
    {
    };
    if (::fstatat(folder.descriptor(), deckFileName.toUtf8().constData(), &info,
                  AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return identityOf(info);
}

// Whether the deck file found in a folder that is told as the document's
// own is the one the document read or wrote there last (`known`, the
// package as it knew it): the same file, and the same bytes, which a file
// system showing an old identity from its caches cannot hide.
bool isKnownDeckFile(const FoundFolder &found, const PackageEntry &known)
{
    const PackageEntry *deck = known.child(deckFileName);
    if (!found.deckFile)
        return !(deck && deck->isFile()) || found.self.isToldApart();
    // A change of the file's status alone (its modes, as a file manager
    // makes a package read-only) changes nothing of the deck it holds.
    const auto contents = [](FileIdentity identity) {
        identity.changedNs = 0;
        return identity;
    };
    return deck && deck->isFile() && contents(*found.deckFile) == contents(deck->identity()) &&
           (deck->digest().isEmpty() || deck->digest() == found.deckDigest);
}

} // namespace

QByteArray deckFileDigest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<FoundFolder> anotherFolder(const HeldFolder &folder, const PackageEntry *known)
{
    if (!known || !known->self())
        return std::nullopt;
    FoundFolder found{folderSelfAt(folder.descriptor()).value_or(FolderSelf()), deckFileIn(folder)};
    found.another = found.self != *known->self();
    const std::optional<QByteArray> bytes =
        found.deckFile
            ? readRegularFile(folder.path() + QLatin1Char('/') + deckFileName, maximumDeckFileBytes)
            : std::nullopt;
    if (bytes)
        found.deckDigest = deckFileDigest(*bytes);
    if (!found.another && isKnownDeckFile(found, *known))
        return std::nullopt;
    // What the user would save over, told in the question.
    if (bytes) {
        if (const auto deck = readDeck(*bytes))
            found.deck = DeckSummary{deck->title.value_or(QString()), deck->slides.size()};
    }
    return found;
}

bool isOwnPackageAt(const QString &path, const PackageEntry &known)
{
    const HeldFolder folder(path, true);
    return known.self() && folder.isOpen() && !anotherFolder(folder, &known);
}

MovedPackage::MovedPackage(const QString &path, const PackageEntry *known, int waitMs)
{
    if (!known || !known->self())
        return;
    const QFileInfo info(path);
    const HeldFolder parent(info.path(), true);
    if (!parent.isOpen())
        return;
    for (const QString &name : childNames(parent.path())) {
        const QString beside = info.path() + QLatin1Char('/') + name;
        if (name == info.fileName() ||
            folderSelfAt(parent.descriptor(), encodedPath(name).constData()) != *known->self() ||
            !isOwnPackageAt(beside, *known)) {
            continue;
        }
        // Told again through the folder locked, which is the one read.
        m_lock.emplace(beside, waitMs);
        m_busy = m_lock->isBusy();
        if (m_busy || !m_lock->folder().isOpen() || anotherFolder(m_lock->folder(), known))
            return;
        m_known = *known;
        m_known->rebase(known->diskPath(), m_lock->folder().path());
        return;
    }
}

} // namespace kestova
