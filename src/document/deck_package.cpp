#include "deck_package.h"

#include "document/media_store.h"
#include "document/quicklook_folder.h"
#include "model/deck_json.h"
#include "model/slide_body_formatting.h"
#include "model/slide_functions.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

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

// The entry of the package page a relative address names, if it is a file.
PackageEntry *packagePage(PackageEntry &package, const QUrl &relative)
{
    PackageEntry *entry = &package;
    for (const QString &part : relative.path(QUrl::FullyDecoded).split(QLatin1Char('/')))
        entry = entry && entry->isDirectory() ? entry->child(part) : nullptr;
    return entry && entry->isFile() ? entry : nullptr;
}

// Keeps the bytes of the pages that the deck's relative addresses name, so
// that a save can put them back should the package lose them meanwhile.
void holdPackagePages(PackageEntry &package, const Deck &deck)
{
    for (const Slide &slide : deck.slides) {
        const std::optional<QUrl> page = packagePageURL(slide.url);
        PackageEntry *entry = page ? packagePage(package, *page) : nullptr;
        if (!entry || entry->heldContents())
            continue;
        if (const std::optional<QByteArray> contents = entry->contents())
            entry->holdContents(*contents);
    }
}

// Turns each slide's address of a page inside the package into the absolute
// address of that file, so that the web views load it like any other page.
// An address naming no regular file of the package (a link, a folder, a
// missing file) is dropped.
void resolvePackagePages(Deck &deck, PackageEntry &package, const QString &packagePath)
{
    for (Slide &slide : deck.slides) {
        if (!packagePageURL(slide.url))
            continue;
        const QString relative = slide.url->path(QUrl::FullyDecoded);
        slide.url = packagePage(package, *slide.url)
                        ? std::optional(StoredUrl(
                              QUrl::fromLocalFile(packagePath + QLatin1Char('/') + relative)))
                        : std::nullopt;
    }
}

// Adds to `onDisk` what the document knew of the package and the disk no
// longer holds (another program replaced or pruned the package); the
// deck's file, images and snapshots are written anew anyway.
void addKnownFiles(PackageEntry &onDisk, const PackageEntry &known, bool top = true)
{
    for (auto it = known.children().cbegin(); it != known.children().cend(); ++it) {
        if (top && (it.key() == deckFileName || it.key() == mediaFolderName ||
                    it.key() == quickLookFolderName))
            continue;
        PackageEntry *present = onDisk.child(it.key());
        if (!present)
            onDisk.setChild(it.key(), *it);
        else if (present->isDirectory() && it->isDirectory())
            addKnownFiles(*present, *it, false);
    }
}

// The deck as saved for pages read from the package at `packagePath`: their
// absolute addresses relative to the package again.
Deck withRelativePackagePages(Deck deck, const QString &packagePath)
{
    if (packagePath.isEmpty())
        return deck;
    const QString inside = packagePath + QLatin1Char('/');
    for (Slide &slide : deck.slides) {
        if (!slide.url || !slide.url->isLocalFile())
            continue;
        const QString file = QDir::cleanPath(slide.url->toLocalFile());
        if (!file.startsWith(inside))
            continue;
        QUrl relative;
        relative.setScheme(QStringLiteral("file"));
        relative.setPath(file.mid(inside.size()));
        slide.url = StoredUrl(relative);
    }
    return deck;
}

PackageError saveError(const QString &message)
{
    return PackageError{0, message};
}

// Saves of one package run one after another within the process, so that
// one save never removes the images another one's deck.json names.
class PackageSaveLock
{
public:
    explicit PackageSaveLock(QStringList places) : m_paths(std::move(places))
    {
        m_paths.removeAll(QString());
        QMutexLocker locker(&mutex());
        const auto busy = [this] {
            return std::any_of(m_paths.cbegin(), m_paths.cend(),
                               [](const QString &path) { return busyPaths().contains(path); });
        };
        while (busy())
            released().wait(&mutex());
        for (const QString &path : std::as_const(m_paths))
            busyPaths().insert(path);
    }
    ~PackageSaveLock()
    {
        QMutexLocker locker(&mutex());
        for (const QString &path : std::as_const(m_paths))
            busyPaths().remove(path);
        released().wakeAll();
    }
    PackageSaveLock(const PackageSaveLock &) = delete;
    PackageSaveLock &operator=(const PackageSaveLock &) = delete;

private:
    static QMutex &mutex()
    {
        static QMutex instance;
        return instance;
    }
    static QWaitCondition &released()
    {
        static QWaitCondition instance;
        return instance;
    }
    static QSet<QString> &busyPaths()
    {
        static QSet<QString> instance;
        return instance;
    }

    QStringList m_paths;
};

// The names of the media files that the deck.json at `path` names, unless
// it is the file this save wrote.
QSet<QString> namesOfForeignDeckFile(const QString &path, const std::optional<FileIdentity> &ours)
{
    QSet<QString> names;
    if (diskIdentity(path) == ours)
        return names;
    const auto json = readRegularFile(path, maximumDeckFileBytes);
    if (!json)
        return names;
    const auto deck = readDeck(*json);
    if (!deck)
        return names;
    for (const Slide &slide : deck->slides) {
        if (slide.imageFile && isValidMediaFileName(*slide.imageFile))
            names.insert(*slide.imageFile);
    }
    return names;
}

// Puts the new QuickLook folder at `staging` in the place of the old one.
void swapInQuickLook(const QString &staging, const QString &target)
{
    if (renameWithoutReplacing(staging, target) == 0)
        return;
    if (exchangePaths(staging, target) != 0) {
        // A file system that cannot swap: the old snapshots go first, and a
        // crash in between leaves a package without them, which still opens.
        removeFromDisk(target);
        if (renameWithoutReplacing(staging, target) == 0)
            return;
    }
    removeFromDisk(staging);
}

// Writes the normalized deck as the package at `path` (made when missing),
// starting from `package`, as the document knew it as `known`. Returns the
// deck as encoded: image names instead of bytes.
std::variant<Deck, PackageError> writePackageAt(const Deck &normalized, const QString &path,
                                                PackageEntry package, const PackageEntry *known)
{
    // The snapshots are drawn while the rest of the package is written, and
    // never outlive the save. The package's own snapshots spare drawing the
    // pages that have not changed.
    const PackageEntry *previous = package.child(quickLookFolderName);
    QFuture<PackageEntry> quickLook =
        QtConcurrent::run([normalized, previous = previous ? *previous : PackageEntry()] {
            return makeQuickLookFolder(normalized, &previous);
        });
    const auto drawn = qScopeGuard([&quickLook] { quickLook.waitForFinished(); });

    const PackageEntry *knownMedia = known ? known->child(mediaFolderName) : nullptr;
    PackageEntry &media = mediaFolder(package);
    const Deck stored = storeMediaFiles(normalized, media, knownMedia);
    const auto json = writeDeck(stored);
    if (!json)
        return PackageError{0, json.error().message()};
    package.setChild(deckFileName, PackageEntry::file(*json));

    const QStringList late{deckFileName, quickLookFolderName};
    if (QString error = writeAdditions(package, path, late); !error.isEmpty())
        return saveError(error);

    const QString deckPath = path + QLatin1Char('/') + deckFileName;
    if (QString error = writeFileAtomically(deckPath, *json); !error.isEmpty())
        return saveError(error);
    const std::optional<FileIdentity> ours = diskIdentity(deckPath);
    // Another program may have saved the package since: what its deck.json
    // names stays.
    for (const QString &name : namesOfForeignDeckFile(deckPath, ours)) {
        const QString mediaPath =
            path + QLatin1Char('/') + mediaFolderName + QLatin1Char('/') + name;
        if (!media.child(name))
            media.setChild(name, PackageEntry::read(mediaPath));
    }
    removeStaleChildren(package, path, late);

    // Snapshots that are the package's own already stay where they are.
    // New ones are written beside the old ones and take their place in one
    // step, so that a failure (a full disk) keeps the old ones.
    const QString quickLookPath = path + QLatin1Char('/') + quickLookFolderName;
    if (quickLook.result().isInPlaceAt(quickLookPath)) {
        removeStaleChildren(quickLook.result(), quickLookPath);
        return stored;
    }
    const QString quickLookStaging = stagingPathBeside(quickLookPath);
    if (QString error = writeAdditions(quickLook.result(), quickLookStaging); !error.isEmpty()) {
        removeFromDisk(quickLookStaging);
        return saveError(error);
    }
    swapInQuickLook(quickLookStaging, quickLookPath);
    return stored;
}

// The package as now on disk at `path`, holding the bytes of the saved
// images under their names, so that the next save recognises them.
PackageEntry savedPackage(const QString &path, const Deck &normalized, const Deck &stored)
{
    PackageEntry package = PackageEntry::read(path);
    holdPackagePages(package, normalized);
    PackageEntry *media = package.child(mediaFolderName);
    for (qsizetype i = 0; media && i < stored.slides.size(); ++i) {
        const Slide &slide = stored.slides[i];
        PackageEntry *file = slide.imageFile ? media->child(*slide.imageFile) : nullptr;
        if (file && file->isFile() && normalized.slides[i].imageData)
            file->holdContents(*normalized.slides[i].imageData);
    }
    return package;
}

// Writes a whole new package beside `target` and renames it into place:
// `replace` swaps it with the package there in one step.
std::variant<PackageEntry, PackageError> writeNewPackage(const Deck &normalized,
                                                         const QString &target,
                                                         const PackageEntry *existing, bool replace)
{
    removeStagingLeftovers(target);
    const QString staging = stagingPathBeside(target);
    if (::mkdir(encodedPath(staging).constData(), 0777) != 0) {
        return saveError(QObject::tr("The document could not be saved in the folder “%1”. %2")
                             .arg(QFileInfo(target).path(), fileErrorText(errno)));
    }
    const PackageEntry start =
        existing && existing->isDirectory() ? *existing : PackageEntry::directory();
    auto written = writePackageAt(normalized, staging, start, existing);
    if (auto *failure = std::get_if<PackageError>(&written)) {
        removeFromDisk(staging);
        return *failure;
    }
    const int error =
        replace ? exchangePaths(staging, target) : renameWithoutReplacing(staging, target);
    if (error == EINVAL && replace) {
        // A file system that cannot swap: the old package steps aside, the
        // new one takes its place, and the old one comes back on failure.
        const QString aside = stagingPathBeside(target);
        if (renameWithoutReplacing(target, aside) != 0 ||
            renameWithoutReplacing(staging, target) != 0) {
            renameWithoutReplacing(aside, target);
            removeFromDisk(staging);
            return saveError(QObject::tr("The document could not be saved at “%1”.").arg(target));
        }
        removeFromDisk(aside);
    } else if (error != 0) {
        removeFromDisk(staging);
        return saveError(QObject::tr("The document could not be saved at “%1”. %2")
                             .arg(target, fileErrorText(error)));
    } else if (replace) {
        // The old package now lies at the staging path.
        removeFromDisk(staging);
    }
    return savedPackage(target, normalized, std::get<Deck>(written));
}

bool isDeckPackage(const QString &path)
{
    const QFileInfo folder(path);
    return folder.isDir() && !folder.isSymLink() &&
           PackageEntry::read(path + QLatin1Char('/') + deckFileName).isFile();
}

} // namespace

QString canonicalPlace(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString parent = QFileInfo(info.path()).canonicalFilePath();
    if (parent.isEmpty())
        return info.absoluteFilePath();
    return QDir::cleanPath(parent + QLatin1Char('/') + info.fileName());
}

bool movePackagePage(Slide &slide, const QString &from, const QString &to)
{
    if (!slide.url || !slide.url->isLocalFile() || from.isEmpty() || from == to)
        return false;
    const QString file = QDir::cleanPath(slide.url->toLocalFile());
    const QString inside = from + QLatin1Char('/');
    if (!file.startsWith(inside))
        return false;
    slide.url = QUrl::fromLocalFile(to + QLatin1Char('/') + file.mid(inside.size()));
    return true;
}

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

PackageError PackageError::notADeck(const QString &path)
{
    return {fileReadNoSuchFile, QObject::tr("“%1” is not a Kestova deck (it has no deck.json).")
                                    .arg(QFileInfo(QDir::cleanPath(path)).fileName())};
}

std::variant<OpenedPackage, PackageError> readPackage(const QString &path)
{
    PackageEntry package = PackageEntry::read(resolvedPackagePath(path));
    if (!package.isDirectory())
        return QFileInfo::exists(path) ? PackageError::corruptFile() : PackageError::noSuchFile();

    const PackageEntry *deckFile = package.child(deckFileName);
    int readFailure = 0;
    const auto json =
        deckFile ? deckFile->contents(maximumDeckFileBytes, &readFailure) : std::nullopt;
    if (!json && readFailure == EFBIG) {
        return PackageError{0, QObject::tr("The deck is too large to open: “%1” is over %2 MB.")
                                   .arg(deckFileName)
                                   .arg(maximumDeckFileBytes / (1024 * 1024))};
    }
    if (!json && (!deckFile || !deckFile->isFile()))
        return PackageError::notADeck(path);
    if (!json)
        return PackageError::noSuchFile();

    auto decoded = readDeck(*json);
    if (!decoded)
        return PackageError{0, decoded.error().message()};
    Deck deck = std::move(decoded).value();

    holdPackagePages(package, deck);
    resolvePackagePages(deck, package, canonicalPlace(path));
    QStringList unreadable;
    PackageEntry *media = package.child(mediaFolderName);
    loadMediaFiles(deck, media, &unreadable);
    // The package holds what was read, so that saving elsewhere neither reads
    // the images again nor hashes them.
    for (const Slide &slide : std::as_const(deck.slides)) {
        PackageEntry *file =
            media && slide.imageData && slide.imageFile ? media->child(*slide.imageFile) : nullptr;
        if (file)
            file->holdContents(*slide.imageData);
    }
    if (deck.schemaVersion < 2) {
        for (Slide &slide : deck.slides)
            slide.body = sanitizeBody(slide.body);
    }
    deck.schemaVersion = Deck::currentSchemaVersion;
    return OpenedPackage{std::move(deck), std::move(package), std::move(unreadable)};
}

QString unreadableMediaWarning(const QStringList &unreadable)
{
    if (unreadable.isEmpty())
        return {};
    if (unreadable.size() == 1) {
        return QObject::tr("The image “%1” of this deck could not be read. Its slide shows no "
                           "image, and the file stays in the package untouched.")
            .arg(unreadable.first());
    }
    return QObject::tr("%1 images of this deck could not be read: %2. Their slides show no "
                       "image, and the files stay in the package untouched.")
        .arg(unreadable.size())
        .arg(QLocale().createSeparatedList(unreadable));
}

std::variant<PackageEntry, PackageError> writePackage(const Deck &deck, const QString &chosenPath,
                                                      const PackageEntry *existing)
{
    const QString path = resolvedPackagePath(chosenPath);
    const QString place = canonicalPlace(path);
    const PackageSaveLock lock({place});
    const Deck normalized = normalizedForSave(withRelativePackagePages(deck, place));

    // Work on what is on disk now, so that files changed behind our back are
    // not lost. A package that went away is made again from the one the
    // document knew, without leaving a stray folder on failure.
    PackageEntry package = PackageEntry::read(path);
    if (!package.isDirectory())
        return writeNewPackage(normalized, path, existing, false);
    if (existing && existing->isDirectory())
        addKnownFiles(package, *existing);
    auto written = writePackageAt(normalized, path, std::move(package), existing);
    if (auto *failure = std::get_if<PackageError>(&written))
        return *failure;
    return savedPackage(path, normalized, std::get<Deck>(written));
}

std::variant<SavedPackage, PackageError> savePackageAs(const Deck &deck, const QString &target,
                                                       const QString &currentPath,
                                                       const PackageEntry *existing)
{
    const QString place = canonicalPlace(target);
    const QString current = currentPath.isEmpty() ? QString() : canonicalPlace(currentPath);
    if (!current.isEmpty() && place == current) {
        auto saved = writePackage(deck, currentPath, existing);
        if (auto *failure = std::get_if<PackageError>(&saved))
            return *failure;
        return SavedPackage{currentPath, std::get<PackageEntry>(std::move(saved))};
    }

    const QString name = QFileInfo(place).fileName();
    if (!current.isEmpty() && current.startsWith(place + QLatin1Char('/'))) {
        return saveError(
            QObject::tr("“%1” can’t be replaced because it holds the document itself.").arg(name));
    }
    if (!current.isEmpty() && place.startsWith(current + QLatin1Char('/'))) {
        return saveError(QObject::tr("The document can’t be saved inside its own package."));
    }
    if (!QFileInfo(QFileInfo(place).path()).isDir()) {
        return saveError(QObject::tr("The folder for “%1” doesn’t exist.").arg(name));
    }
    const PackageSaveLock lock({place, current});
    const bool replace = diskIdentity(place).has_value();
    if (replace && !isDeckPackage(place)) {
        return saveError(
            QObject::tr("“%1” can’t be replaced because it isn’t a deck package.").arg(name));
    }
    // The package's other files, its pages among them, come along.
    auto saved = writeNewPackage(normalizedForSave(withRelativePackagePages(deck, current)), place,
                                 existing, replace);
    if (auto *failure = std::get_if<PackageError>(&saved))
        return *failure;
    return SavedPackage{QDir::cleanPath(QFileInfo(target).absoluteFilePath()),
                        std::get<PackageEntry>(std::move(saved))};
}

} // namespace kestova
