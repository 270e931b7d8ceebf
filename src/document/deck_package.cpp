#include "deck_package.h"

#include "document/media_store.h"
#include "document/quicklook_folder.h"
#include "model/deck_json.h"
#include "model/slide_body_formatting.h"
#include "model/slide_functions.h"

#include <QDir>
#include <QFileInfo>

namespace kestova {

namespace {

const QString deckFileName = QStringLiteral("deck.json");
const QString mediaFolderName = QStringLiteral("media");
const QString quickLookFolderName = QStringLiteral("QuickLook");

// The user chose the package itself, so a link to it is followed, for
// reading and saving alike; nothing inside it ever is.
QString resolvedPackagePath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

PackageError PackageError::corruptFile()
{
    return {fileReadCorruptFile,
            QObject::tr("The file couldn’t be opened because it isn’t in the correct format.")};
}

PackageError PackageError::noSuchFile()
{
    return {fileReadNoSuchFile,
            QObject::tr("The file couldn’t be opened because there is no such file.")};
}

std::variant<OpenedPackage, PackageError> readPackage(const QString &path)
{
    PackageEntry package = PackageEntry::read(resolvedPackagePath(path));
    if (!package.isDirectory())
        return QFileInfo::exists(path) ? PackageError::corruptFile() : PackageError::noSuchFile();

    const PackageEntry *deckFile = package.child(deckFileName);
    const auto json = deckFile ? deckFile->contents() : std::nullopt;
    if (!json)
        return PackageError::noSuchFile();

    auto decoded = readDeck(*json);
    if (!decoded)
        return PackageError{0, decoded.error().message()};
    Deck deck = std::move(decoded).value();

    loadMediaFiles(deck, package.child(mediaFolderName));
    if (deck.schemaVersion < 2) {
        for (Slide &slide : deck.slides)
            slide.body = sanitizeBody(slide.body);
    }
    deck.schemaVersion = Deck::currentSchemaVersion;
    return OpenedPackage{std::move(deck), std::move(package)};
}

std::variant<PackageEntry, PackageError> writePackage(const Deck &deck, const QString &chosenPath,
                                                      const PackageEntry *existing)
{
    const QString path = resolvedPackagePath(chosenPath);
    const Deck normalized = normalizedForSave(deck);

    // Work on what is on disk now when saving in place, so that files changed
    // behind our back are not lost; a new place starts from the package as it
    // was read.
    PackageEntry package = PackageEntry::read(path);
    if (!package.isDirectory()) {
        package = existing && existing->isDirectory() ? *existing : PackageEntry::directory();
    }

    const Deck stored = storeMediaFiles(normalized, mediaFolder(package));
    const auto json = writeDeck(stored);
    if (!json)
        return PackageError{0, json.error().message()};
    package.setChild(deckFileName, PackageEntry::file(*json));

    const QStringList late{deckFileName, quickLookFolderName};
    if (QString error = writeAdditions(package, path, late); !error.isEmpty())
        return PackageError{0, error};
    if (QString error = writeFileAtomically(path + QLatin1Char('/') + deckFileName, *json);
        !error.isEmpty()) {
        return PackageError{0, error};
    }
    removeStaleChildren(package, path, late);

    // The snapshots are rebuilt from scratch; a crash here leaves a package
    // that opens, at worst without its previews.
    const QString quickLookPath = path + QLatin1Char('/') + quickLookFolderName;
    const PackageEntry quickLook = makeQuickLookFolder(normalized);
    removeFromDisk(quickLookPath);
    writeAdditions(quickLook, quickLookPath);
    package.setChild(quickLookFolderName, quickLook);

    return PackageEntry::read(path);
}

} // namespace kestova
