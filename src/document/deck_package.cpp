#include "deck_package.h"

#include "document/disk_place.h"
#include "document/media_store.h"
#include "document/own_package.h"
#include "document/package_layout.h"
#include "document/work_folder.h"
#include "model/bidi_text.h"
#include "model/deck_json.h"
#include "model/slide_body_formatting.h"
#include "model/slide_functions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// The entry of the file a package page's relative address shows, if it is
// a file: its own, or the index page of the folder it names.
template <typename Entry> Entry *packagePage(Entry &package, const QUrl &relative)
{
    const auto entryAt = [&package](const QString &path) {
        Entry *entry = &package;
        for (const QString &part : path.split(QLatin1Char('/')))
            entry = entry && entry->isDirectory() ? entry->child(part) : nullptr;
        return entry;
    };
    Entry *entry = entryAt(packagePageFile(relative));
    if (entry && entry->isDirectory()) {
        const std::optional<QString> index = packagePageFolderIndex(relative);
        entry = index ? entryAt(*index) : nullptr;
    }
    return entry && entry->isFile() ? entry : nullptr;
}

// What stands at `path` in the package folder open at `folder`, reached
// without a link (the type bits of its mode); 0 where nothing does.
mode_t kindBeneath(int folder, const QString &path)
{
    const int found = openBeneath(folder, path.split(QLatin1Char('/')));
    struct stat status = {};
    const bool known = found >= 0 && ::fstat(found, &status) == 0;
    if (found >= 0)
        ::close(found);
    return known ? status.st_mode & S_IFMT : 0;
}

// The path of a file address, cleaned, ending in '/' where the address of a
// folder does.
QString cleanLocalPath(const QUrl &url)
{
    const QString path = url.toLocalFile();
    const QString clean = QDir::cleanPath(path);
    return path.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/'))
               ? clean + QLatin1Char('/')
               : clean;
}

// The address of the page at `pathInPackage` relative to its package, with
// the query and fragment of `from`.
StoredUrl relativePage(const QString &pathInPackage, const QUrl &from)
{
    QUrl relative;
    relative.setScheme(QStringLiteral("file"));
    relative.setPath(pathInPackage, QUrl::DecodedMode);
    return StoredUrl(withQueryAndFragment(relative, from));
}

// The address of the file of the page at `relative` in the package at
// `place`.
StoredUrl pageInPlace(const QUrl &relative, const QString &place)
{
    return StoredUrl(withQueryAndFragment(
        QUrl::fromLocalFile(place + QLatin1Char('/') + relative.path(QUrl::FullyDecoded)),
        relative));
}

// The names the path of a typed file address leads to, as a browser reads
// it: each name decoded, "." and ".." resolved, and the last name empty
// where it leads to a folder. None where ".." would climb above the first
// name, or a name holds what no file name can.
std::optional<QStringList> typedNames(const QString &encodedPath)
{
    const QStringList segments = encodedPath.split(QLatin1Char('/'));
    QStringList names;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString name = QUrl::fromPercentEncoding(segments[i].toUtf8());
        if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
            return std::nullopt;
        if (name != u"." && name != u"..") {
            names.append(name);
            continue;
        }
        if (name == u".." && names.isEmpty())
            return std::nullopt;
        if (name == u"..")
            names.removeLast();
        if (i + 1 == segments.size())
            names.append(QString());
    }
    return names;
}

} // namespace

QString resolvedPackagePath(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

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
    const QString file = cleanLocalPath(*slide.url);
    const QString inside = from + QLatin1Char('/');
    if (!file.startsWith(inside))
        return false;
    slide.url = StoredUrl(withQueryAndFragment(
        QUrl::fromLocalFile(to + QLatin1Char('/') + file.mid(inside.size())), *slide.url));
    return true;
}

bool findPackagePage(Slide &slide, const PackageEntry &package, const QString &place)
{
    const std::optional<QUrl> page = packagePageURL(slide.url);
    if (!page || !packagePage(package, *page))
        return false;
    slide.url = pageInPlace(*page, place);
    return true;
}

StoredUrl addressAsKept(const StoredUrl &url, const QString &place)
{
    if (place.isEmpty() || !url.isLocalFile())
        return url;
    const QString file = cleanLocalPath(url);
    const QString inside = place + QLatin1Char('/');
    if (!file.startsWith(inside) || file.size() == inside.size())
        return url;
    return relativePage(file.mid(inside.size()), url);
}

std::optional<StoredUrl> typedPackagePage(const QString &text, const QString &place)
{
    if (!text.startsWith(u"file:", Qt::CaseInsensitive))
        return std::nullopt;
    // As a browser takes it: a space, or another character no address
    // holds as it stands, as its code (%20).
    const QUrl typed(text, QUrl::TolerantMode);
    if (!typed.isValid() || !typed.authority().isEmpty())
        return std::nullopt;
    const QString encodedPath = typed.path(QUrl::FullyEncoded);
    const bool absolute = encodedPath.startsWith(QLatin1Char('/'));
    std::optional<QStringList> names = typedNames(absolute ? encodedPath.mid(1) : encodedPath);
    if (!names)
        return std::nullopt;
    QString path = names->join(QLatin1Char('/'));
    // The page's own file, inside the deck's package.
    if (absolute) {
        const QString inside = place + QLatin1Char('/');
        if (place.isEmpty() || !(QLatin1Char('/') + path).startsWith(inside))
            return std::nullopt;
        path = path.mid(inside.size() - 1);
    }
    const std::optional<QUrl> page = packagePageURL(relativePage(path, typed));
    if (!page)
        return std::nullopt;
    if (!place.isEmpty()) {
        const int folder =
            ::open(QFile::encodeName(place).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        mode_t kind = folder >= 0 ? kindBeneath(folder, packagePageFile(*page)) : 0;
        if (S_ISDIR(kind)) {
            const std::optional<QString> index = packagePageFolderIndex(*page);
            kind = index ? kindBeneath(folder, *index) : 0;
        }
        if (folder >= 0)
            ::close(folder);
        if (S_ISREG(kind))
            return pageInPlace(*page, place);
    }
    return StoredUrl(*page);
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
    return {fileReadNoSuchFile,
            QObject::tr("“%1” is not a Kestova deck (it has no deck.json).")
                .arg(isolatedText(QFileInfo(QDir::cleanPath(path)).fileName()))};
}

PackageError PackageError::unreadable(const QString &path, bool deckFile, int error)
{
    const QString name = isolatedText(QFileInfo(QDir::cleanPath(path)).fileName());
    if (error == EACCES || error == EPERM) {
        return {fileReadNoPermission,
                deckFile ? QObject::tr("The file “%1” couldn’t be opened because you don’t have "
                                       "permission to read its deck.json.")
                               .arg(name)
                         : QObject::tr("The file “%1” couldn’t be opened because you don’t have "
                                       "permission to view it.")
                               .arg(name)};
    }
    if (deckFile && error == notRegularFile) {
        return {fileReadNoSuchFile,
                QObject::tr("The file “%1” couldn’t be opened because its deck.json is not a "
                            "regular file.")
                    .arg(name)};
    }
    return {fileReadUnknown,
            (deckFile ? QObject::tr("The file “%1” couldn’t be opened: its deck.json could not be "
                                    "read. %2")
                      : QObject::tr("The file “%1” couldn’t be opened: its folder could not be "
                                    "read. %2"))
                .arg(name, fileErrorText(error))};
}

std::variant<OpenedPackage, PackageError> readPackage(const QString &path)
{
    const QString resolved = resolvedPackagePath(path);
    // What killed saves left goes first: beside it (of every package in
    // its folder, a Save As's partial copy among them), and inside it
    // unless a save of it is running.
    removeSaveLeftovers(QFileInfo(resolved).path());
    removeSaveLeftovers(QFileInfo(resolved).path(), QFileInfo(resolved).fileName());
    const PackageLock lock(resolved, 0);
    if (lock.isHeld())
        removeSaveLeftovers(lock.folder().path());
    // Read through the folder held, so that nothing put at a name in it
    // takes the reading elsewhere; the document knows it by its path.
    const QString &held = lock.folder().path();
    PackageEntry package = PackageEntry::read(held);
    if (!package.isDirectory() && !QFileInfo::exists(path))
        return PackageError::noSuchFile();
    // A folder that may be listed but not entered cannot be looked at
    // either, and tells why as one that may not be listed does.
    if (!package.isDirectory() && package.readError() != 0)
        return PackageError::unreadable(path, false, package.readError());
    if (!package.isDirectory())
        return PackageError::corruptFile();

    // A folder that cannot be listed, and a deck file that cannot be read,
    // tell why; only a folder known to hold no deck file is no deck.
    const PackageEntry *deckFile = package.child(deckFileName);
    if (!deckFile && package.readError() != 0)
        return PackageError::unreadable(path, false, package.readError());
    if (!deckFile)
        return PackageError::notADeck(path);
    int readFailure = 0;
    const auto json =
        deckFile->isFile() ? deckFile->contents(maximumDeckFileBytes, &readFailure) : std::nullopt;
    if (!json && readFailure == EFBIG) {
        return PackageError{0, QObject::tr("The deck is too large to open: “%1” is over %2 MB.")
                                   .arg(deckFileName)
                                   .arg(maximumDeckFileBytes / (1024 * 1024))};
    }
    if (!json && readFailure == ENOENT)
        return PackageError::notADeck(path);
    if (!json)
        return PackageError::unreadable(path, true,
                                        deckFile->isFile() ? readFailure : notRegularFile);

    auto decoded = readDeck(*json);
    if (!decoded)
        return PackageError{0, decoded.error().message()};
    Deck deck = std::move(decoded).value();
    // Saves tell the deck file read here from any other by its bytes too.
    package.child(deckFileName)->setDigest(deckFileDigest(*json));

    holdPackagePages(package, deck);
    const QString place = canonicalPlace(path);
    for (Slide &slide : deck.slides)
        findPackagePage(slide, package, place);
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
    package.rebase(held, resolved);
    return OpenedPackage{std::move(deck), std::move(package), std::move(unreadable),
                         isLinkAt(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))};
}

std::optional<QSet<QUuid>> packageProfileIds(const QString &path)
{
    const auto json = readRegularFile(QDir(resolvedPackagePath(path)).filePath(deckFileName),
                                      maximumDeckFileBytes);
    if (!json)
        return std::nullopt;
    const auto deck = readDeck(*json);
    if (!deck)
        return std::nullopt;
    QSet<QUuid> ids;
    for (const BrowserProfile &profile : deck->browserProfiles)
        ids.insert(profile.id);
    return ids;
}

QString unreadableMediaWarning(const QStringList &unreadable)
{
    if (unreadable.isEmpty())
        return {};
    if (unreadable.size() == 1) {
        return QObject::tr("The image “%1” of this deck could not be read. Its slide shows no "
                           "image, and the file stays in the package untouched.")
            .arg(isolatedText(unreadable.first()));
    }
    QStringList names = unreadable;
    for (QString &name : names)
        name = isolatedText(name);
    return QObject::tr("%1 images of this deck could not be read: %2. Their slides show no "
                       "image, and the files stay in the package untouched.")
        .arg(unreadable.size())
        .arg(QLocale().createSeparatedList(names));
}

PackageError PackageError::anotherProgramSaving()
{
    return {saveWaitsForAnotherProgram,
            QObject::tr("The deck could not be saved. Another program is saving it.")};
}

} // namespace kestova
