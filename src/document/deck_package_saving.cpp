// Saving a package: in place, as a new package, and in place of another.
#include "deck_package.h"

#include "document/disk_place.h"
#include "document/disk_traits.h"
#include "document/own_package.h"
#include "document/package_layout.h"
#include "document/package_writing.h"
#include "document/packaged_snapshots.h"
#include "document/work_folder.h"
#include "model/bidi_text.h"
#include "model/slide_functions.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// The deck's file, images and snapshots: every save writes them anew from
// the deck.
bool isWrittenAnew(const QString &name)
{
    return name == deckFileName || name == mediaFolderName || name == quickLookFolderName;
}

// What the document knows of its package (`known`) that it holds in
// memory, where the files on disk it knew are not there to read (the
// package went away, or a link that is not followed took its place, or a
// folder of it cannot be listed): the files whose bytes it holds, in their
// folders. Where `lacking`, each other file it knew of, and each link or
// special file, stands at its name as one that is not there, so that a
// copy names them as it names files that go away while it is made (the
// deck's file, images and snapshots, written anew, aside); elsewhere a
// folder that holds nothing in memory is left out.
PackageEntry heldInMemory(const PackageEntry &known, bool lacking, bool top = true)
{
    if (known.isFile() && !known.heldContents())
        return PackageEntry::missing();
    if (!known.isFile() && !known.isDirectory())
        return PackageEntry();
    // A folder that could not be listed stays known as such. What stands at
    // the names it had is nothing to read, its extended attributes neither.
    PackageEntry held = known;
    if (known.attributes())
        held.setAttributes(*known.attributes(), QString());
    if (known.isFile())
        return held;
    for (auto it = known.children().cbegin(); it != known.children().cend(); ++it) {
        const bool named = lacking && !(top && isWrittenAnew(it.key()));
        PackageEntry child = heldInMemory(*it, named, false);
        if (named || child.kind() != PackageEntry::Kind::other)
            held.setChild(it.key(), std::move(child));
        else
            held.removeChild(it.key());
    }
    if (!lacking && held.children().isEmpty())
        return PackageEntry();
    return held;
}

// Adds to `onDisk` what the document knew of the package and the disk no
// longer holds (another program replaced or pruned the package); the
// deck's file, images and snapshots are written anew anyway. A file on disk
// that is the very one whose bytes the document holds (a page the deck
// names) holds them too, should the disk lose it before it is copied. Of a
// folder that could not be listed, only what the document holds is added:
// nothing else of it is known to be gone.
void addKnownFiles(PackageEntry &onDisk, const PackageEntry &known, bool top = true)
{
    for (auto it = known.children().cbegin(); it != known.children().cend(); ++it) {
        if (top && isWrittenAnew(it.key()))
            continue;
        PackageEntry *present = onDisk.child(it.key());
        if (!present)
            onDisk.setChild(it.key(), *it);
        else if (present->isDirectory() && present->readError() != 0 && it->isDirectory())
            addKnownFiles(*present, heldInMemory(*it, false, false), false);
        else if (present->isDirectory() && it->isDirectory())
            addKnownFiles(*present, *it, false);
        else if (present->isFile() && it->heldContents() && present->diskPath() == it->diskPath() &&
                 present->identity() == it->identity())
            present->holdContents(*it->heldContents());
    }
}

// The deck as saved for pages read from the package at `packagePath`: their
// absolute addresses relative to the package again.
Deck withRelativePackagePages(Deck deck, const QString &packagePath)
{
    if (packagePath.isEmpty())
        return deck;
    for (Slide &slide : deck.slides) {
        if (slide.url)
            slide.url = addressAsKept(*slide.url, packagePath);
    }
    return deck;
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

// The package as now on disk in the folder held at `held`, known by its
// path `path`, holding the bytes of the saved images under their names, so
// that the next save recognises them, and knowing its deck file by the
// bytes written, so that the next save tells it from any other.
PackageEntry savedPackage(const QString &held, const QString &path, const Deck &normalized,
                          const WrittenPackage &written)
{
    const Deck &stored = written.stored;
    PackageEntry package = PackageEntry::read(held);
    package.rebase(held, path);
    holdPackagePages(package, normalized);
    if (PackageEntry *deckFile = package.child(deckFileName))
        deckFile->setDigest(deckFileDigest(written.deckFile));
    PackageEntry *media = package.child(mediaFolderName);
    for (qsizetype i = 0; media && i < stored.slides.size(); ++i) {
        const Slide &slide = stored.slides[i];
        PackageEntry *file = slide.imageFile ? media->child(*slide.imageFile) : nullptr;
        if (file && file->isFile() && normalized.slides[i].imageData)
            file->holdContents(*normalized.slides[i].imageData);
    }
    return package;
}

// The package `start` with the names of what a save writes in it anew
// beside it: the deck's file, and the folders of its images and previews
// with the pictures. (The images are named by lower-case hexadecimal
// digits, which every disk takes.)
PackageEntry withNamesWritten(PackageEntry start)
{
    start.setChild(deckFileName, PackageEntry::file({}));
    for (const QString &folder : {mediaFolderName, quickLookFolderName}) {
        if (!start.child(folder) || !start.child(folder)->isDirectory())
            start.setChild(folder, PackageEntry::directory());
    }
    PackageEntry &previews = *start.child(quickLookFolderName);
    for (const QStringView picture : {thumbnailFileName, previewFileName})
        previews.setChild(picture.toString(), PackageEntry::file({}));
    return start;
}

// The package saved in the folder held at `held`, at `path`, by a save that
// wrote `written`: read through the folder the save wrote, whatever stands
// at its name by now.
SavedPackage savedAt(const QString &held, const QString &path, const Deck &normalized,
                     const WrittenPackage &written)
{
    return {path, savedPackage(held, path, normalized, written), written.previewProblem,
            written.leftBehind};
}

// Writes a whole new package, from `start` (known to the document as
// `known`), beside `target` in `folder`, where the user knows it as
// `target`, and puts it in place. The package there, `replaced` (held
// open when there is one), is swapped with it (see placeWritten) and then
// goes: that very package, through its descriptor. What it lacks of the
// files `known` names is told as `lost`.
std::variant<SavedPackage, PackageError>
writeNewPackage(const Deck &normalized, const HeldFolder &folder, const QString &target,
                const PackageEntry &start, const PackageEntry *known, const HeldFolder *replaced,
                const LostFiles &lost = {})
{
    const QString name = QFileInfo(target).fileName();
    const QString place = folder.path() + QLatin1Char('/') + name;
    const auto folderFailure = [&target](int error) {
        return saveError(QObject::tr("The document could not be saved in the folder “%1”. %2")
                             .arg(isolatedText(QFileInfo(target).path()), fileErrorText(error)));
    };
    // What the disk makes of names and of renamed folders is tried first,
    // in a folder of work of its own: a disk that loses what a renamed
    // folder holds would lose the package put in place so (and the one it
    // replaces, where it cannot swap them), and one that does not keep the
    // names of the package apart would mix up their files or fail halfway.
    {
        std::optional<StagingFolder> tried(std::in_place, place, nullptr, 0700);
        // A name that the disk refuses is tried under one that it takes, so
        // that the disk may tell why.
        if (tried->error() != 0) {
            tried.reset();
            tried.emplace(folder.path() + QStringLiteral("/disk"), nullptr, 0700);
        }
        if (tried->error() != 0)
            return folderFailure(tried->error());
        const DiskTraits disk = diskTraitsAt(tried->path());
        if (disk.error != 0)
            return folderFailure(disk.error);
        if (disk.losesRenamedFolders) {
            return saveError(
                QObject::tr("The disk holding “%1” lost what was in a folder when the save "
                            "renamed it, as it does with every folder renamed on it, so no deck "
                            "can be saved there as a new package. Nothing was saved there. Save "
                            "the deck on another disk, then copy it there.")
                    .arg(isolatedText(QFileInfo(target).path())));
        }
        if (const QString unkept =
                unkeptNamesText(disk, name, withNamesWritten(start), QFileInfo(target).path());
            !unkept.isEmpty()) {
            return saveError(unkept);
        }
    }
    // A copy of a package is as open as the package, and carries its tags
    // as it carries those of the folders in it; until it is written, it is
    // its owner's alone. It holds a new deck: its times are of now.
    const std::optional<FileAttributes> &kept = start.attributes();
    StagingFolder staging(place, replaced, kept ? 0700 : 0777);
    if (staging.error() != 0)
        return folderFailure(staging.error());
    auto written = writePackageAt(normalized, staging.path(), target, start, known);
    if (auto *failure = std::get_if<PackageError>(&written))
        return *failure;
    if (kept) {
        if (const int error = giveAttributesAt(staging.path(), attributesForNew(*kept),
                                               start.attributesFrom(), ExtendedAttributes::all)) {
            return folderFailure(error);
        }
    }
    auto &done = std::get<WrittenPackage>(written);
    const LackingText lacking = lackingText(normalized, done, staging.path(), lost);
    // What takes the place is the folder written, and only in the stead of
    // the package checked: anything else put at either name meanwhile is
    // left as it is.
    const Placing placing = placeWritten(staging, place, replaced);
    if (placing.error != 0 || placing.found != Placing::Found::expected) {
        const QString shownTarget = isolatedText(target);
        QString message;
        switch (placing.found) {
        case Placing::Found::notWritten:
            message = QObject::tr("The document could not be saved at “%1”. What the save wrote "
                                  "was moved away meanwhile.")
                          .arg(shownTarget);
            break;
        case Placing::Found::notReplaced:
            if (placing.stranded.isEmpty()) {
                return saveError(QObject::tr("The document could not be saved at “%1”: "
                                             "something else was put there meanwhile, and it is "
                                             "left as it is.")
                                     .arg(shownTarget));
            }
            message = QObject::tr("The document could not be saved at “%1”: something else was "
                                  "put there meanwhile.")
                          .arg(shownTarget);
            break;
        case Placing::Found::expected:
            message = placing.error == lostInRename
                          ? lostInRenameText(QFileInfo(target).path(), QString())
                          : QObject::tr("The document could not be saved at “%1”. %2")
                                .arg(shownTarget, fileErrorText(placing.error));
            break;
        }
        if (!placing.stranded.isEmpty()) {
            message += QLatin1Char(' ') +
                       QObject::tr("What stood there could not be put back: it is in “%1”.")
                           .arg(isolatedText(folder.shown(placing.stranded)));
        }
        return saveError(message);
    }
    SavedPackage saved = savedAt(staging.path(), target, normalized, done);
    staging.keep();
    if (replaced && replaced->standsAt(placing.replacedAt)) {
        if (const int error = removeHeldFolder(replaced->descriptor(), placing.replacedAt);
            error && saved.leftBehind.isEmpty()) {
            saved.leftBehind = leftBehindText(folder.shown(placing.replacedAt), error);
        }
    }
    saved.lacking = lacking.summary;
    saved.lackingDetails = lacking.details;
    return saved;
}

bool isDeckPackage(const QString &path)
{
    return diskKind(path) == DiskKind::directory &&
           diskKind(path + QLatin1Char('/') + deckFileName) == DiskKind::file;
}

// Deals with what killed saves left beside the package at `path`, its own
// and those of the others in its folder; true when the package itself was
// put back in its place.
bool removeLeftoversBeside(const QString &path)
{
    const QFileInfo info(path);
    QStringList putBack = removeSaveLeftovers(info.path());
    putBack += removeSaveLeftovers(info.path(), info.fileName());
    return putBack.contains(info.fileName());
}

// Whether this user may remove what is at `child` from the folder it lies
// in (`folder` as lstat gives it): a folder with the sticky bit that is not
// the user's lets the user remove only the user's own.
bool mayRemoveFrom(const struct stat &folder, const QString &child)
{
    if (!(folder.st_mode & S_ISVTX) || folder.st_uid == ::geteuid() || ::geteuid() == 0)
        return true;
    struct stat info
    {
    };
    return lstatAtPlace(child, info) == 0 && info.st_uid == ::geteuid();
}

// Whether this user may remove everything in the folder at `path`: every
// folder in it, itself included, can be written to, and nothing in it is
// guarded from this user by a sticky folder.
bool isRemovable(const QString &path)
{
    const int fd = openAtPlace(path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    struct stat folder
    {
    };
    const bool changeable =
        fd >= 0 && ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0 && ::fstat(fd, &folder) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!changeable)
        return false;
    const QStringList names = childNames(path);
    return std::all_of(names.cbegin(), names.cend(), [&](const QString &name) {
        const QString child = path + QLatin1Char('/') + name;
        return mayRemoveFrom(folder, child) &&
               (diskKind(child) != DiskKind::directory || isRemovable(child));
    });
}

// What a save tells of another folder found at the package's name `path`.
PackageError anotherFolderError(const QString &path, const FoundFolder &found)
{
    const QString name = isolatedText(QFileInfo(path).fileName());
    PackageError error = saveError(
        found.another ? QObject::tr("The deck could not be saved: “%1” has been replaced by "
                                    "another folder since it was opened, and nothing is saved in "
                                    "it unless you choose to save over it.")
                            .arg(name)
                      : QObject::tr("The deck could not be saved: the deck file in “%1” has been "
                                    "changed by another program since it was opened, and nothing "
                                    "is saved over it unless you choose to.")
                            .arg(name));
    error.code = PackageError::saveFindsAnotherFolder;
    error.found = found;
    return error;
}

// The package as it is on disk now in the folder held, with what the
// document knew of it as `known` (seen through that folder) and the disk
// lost: where `copied`, everything it knew of, so that a copy names what
// it lacks; otherwise only what it holds in memory (the pages and images
// the deck needs), so that what the user removed stays removed. Where no
// folder is held, or another than the package's own (`ours` false), what
// the document holds of it, the rest standing as lacking.
PackageEntry packageNow(const HeldFolder &folder, const PackageEntry *known, bool copied,
                        bool ours = true)
{
    const bool knownFolder = known && known->isDirectory();
    if (!folder.isOpen() || !ours)
        return knownFolder ? heldInMemory(*known, true) : PackageEntry::directory();
    PackageEntry package = PackageEntry::read(folder.path());
    if (!package.isDirectory())
        return PackageEntry::directory();
    if (knownFolder)
        addKnownFiles(package, copied ? *known : heldInMemory(*known, false));
    return package;
}

// Why the folder that the link at `path` leads to cannot be opened (an
// errno value; ENOENT where the link leads nowhere).
int linkTargetError(const QString &path)
{
    const int fd = openAtPlace(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return ENOENT;
}

// The place of the package that the user reached at `path`, through a link
// at its name only when `followLink`.
QString packagePlace(const QString &path, bool followLink)
{
    if (followLink)
        return canonicalPlace(path);
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return QDir::cleanPath(canonicalPlace(info.path()) + QLatin1Char('/') + info.fileName());
}

// The path of the package that a save in place of `chosenPath` saves, as
// the document knows its files (see packagePlace).
QString savedPath(const QString &chosenPath, bool followLink)
{
    return followLink ? resolvedPackagePath(chosenPath) : packagePlace(chosenPath, false);
}

// What the document knew of its package at `path`, seen through the folder
// held there.
std::optional<PackageEntry> knownThrough(const PackageEntry *existing, const QString &path,
                                         const HeldFolder &folder)
{
    if (!existing)
        return std::nullopt;
    PackageEntry known = *existing;
    known.rebase(path, folder.path());
    return known;
}

// Saves in place; see writePackage. The path saved is `chosenPath`, whose
// package the document reaches through a link at its name when
// `followLink`; `over` is savePackageAs's. The deck's addresses of pages of
// its package lie in the package at place `pagesPlace`, where it is not
// that of `chosenPath` (the document's package stands under another name
// now).
std::variant<SavedPackage, PackageError> saveInPlace(const Deck &deck, const QString &chosenPath,
                                                     const PackageEntry *existing, int waitMs,
                                                     bool followLink, const FoundFolder *over,
                                                     const QString &pagesPlace = QString())
{
    const QString path = savedPath(chosenPath, followLink);
    const QString place = followLink ? canonicalPlace(path) : path;
    const PackageSaveLock lock({place});
    removeLeftoversBeside(path);
    const PackageLock onDisk(path, waitMs);
    if (onDisk.isBusy())
        return PackageError::anotherProgramSaving();
    // A package opened as a folder is never followed through a link put at
    // its name since: it leads to files that are not the package's. One
    // reached through a link is saved only where the link leads to a
    // package: nothing is made through a link that leads nowhere.
    if (!onDisk.folder().isOpen() && isLinkAt(path)) {
        const QString name = isolatedText(QFileInfo(path).fileName());
        if (const int error = followLink ? linkTargetError(path) : 0; error && error != ENOENT) {
            return saveError(QObject::tr("The deck could not be saved: the package that “%1” "
                                         "leads to cannot be reached. %2 Use Save As to save the "
                                         "deck elsewhere.")
                                 .arg(name, fileErrorText(error)));
        }
        return saveError(followLink
                             ? QObject::tr("The deck could not be saved: the package that “%1” "
                                           "leads to is gone. Use Save As to save the deck "
                                           "elsewhere.")
                                   .arg(name)
                             : QObject::tr("The deck could not be saved: “%1” has been replaced "
                                           "by a link since it was opened, and nothing is saved "
                                           "through it. Use Save As to save the deck "
                                           "elsewhere.")
                                   .arg(name));
    }
    // Another package put at its name (a sync program replacing the
    // folder, another program's Save As) is not this deck's to write over
    // unless the user says so of that very folder: nothing of it is
    // touched. Saved over, it is written as the package's own.
    const HeldFolder &folder = onDisk.folder();
    const std::optional<FoundFolder> found =
        folder.isOpen() ? anotherFolder(folder, existing) : std::nullopt;
    if (found && (!over || *found != *over))
        return anotherFolderError(path, *found);
    const Deck normalized = normalizedForSave(
        withRelativePackagePages(deck, pagesPlace.isEmpty() ? place : pagesPlace));

    // Work on what is on disk now, so that files changed behind our back are
    // not lost; and on the folder locked, whatever takes its name meanwhile.
    // A package that went away is made again, without leaving a stray
    // folder on failure: as a copy of the package where it was only renamed
    // in its folder, otherwise from what the document holds.
    std::optional<PackageEntry> known = knownThrough(existing, path, folder);
    // The deck file of a folder saved over is not the document's, whatever
    // identity the file system shows it with: the images it names stay.
    if (known && found)
        known->removeChild(deckFileName);
    const PackageEntry *knownEntry = known ? &*known : nullptr;
    std::variant<SavedPackage, PackageError> saved;
    if (!folder.isOpen()) {
        const MovedPackage moved(path, existing, waitMs);
        if (moved.isBusy())
            return PackageError::anotherProgramSaving();
        const HeldFolder parent(QFileInfo(path).path(), true);
        saved = moved.isFound()
                    ? writeNewPackage(normalized, parent, path,
                                      packageNow(moved.folder(), moved.known(), true),
                                      moved.known(), nullptr)
                    : writeNewPackage(normalized, parent, path,
                                      packageNow(folder, knownEntry, false), knownEntry, nullptr);
    } else {
        removeSaveLeftovers(folder.path());
        auto written = writePackageAt(normalized, folder.path(), path,
                                      packageNow(folder, knownEntry, false), knownEntry);
        if (auto *failure = std::get_if<PackageError>(&written))
            return *failure;
        saved = savedAt(folder.path(), path, normalized, std::get<WrittenPackage>(written));
    }
    if (auto *done = std::get_if<SavedPackage>(&saved)) {
        done->path = chosenPath;
        done->throughLink = followLink;
    }
    return saved;
}

// The locks of a Save As: of the package at the target and of the one it
// reads, taken in the order of their places, so that two programs each
// saving one of two packages as the other never wait for each other.
class SaveAsLocks
{
public:
    SaveAsLocks(const QString &target, const QString &source, int waitMs)
    {
        const auto take = [&](std::optional<PackageLock> &lock, const QString &path) {
            if (!path.isEmpty() && !isBusy())
                lock.emplace(path, waitMs);
        };
        const bool sourceFirst = !source.isEmpty() && source < target;
        take(sourceFirst ? m_source : m_target, sourceFirst ? source : target);
        take(sourceFirst ? m_target : m_source, sourceFirst ? target : source);
    }

    bool isBusy() const
    {
        return (m_target && m_target->isBusy()) || (m_source && m_source->isBusy());
    }
    // The source's folder, held; not open where there is none to read.
    const HeldFolder &source() const { return m_source ? m_source->folder() : m_none; }

private:
    std::optional<PackageLock> m_target;
    std::optional<PackageLock> m_source;
    HeldFolder m_none;
};

} // namespace

std::variant<PackageEntry, PackageError> writePackage(const Deck &deck, const QString &chosenPath,
                                                      const PackageEntry *existing, int waitMs,
                                                      bool followLink)
{
    auto saved = saveInPlace(deck, chosenPath, existing, waitMs, followLink, nullptr);
    if (auto *failure = std::get_if<PackageError>(&saved))
        return *failure;
    return std::get<SavedPackage>(std::move(saved)).package;
}

std::variant<SavedPackage, PackageError> savePackageAs(const Deck &deck, const QString &target,
                                                       const QString &currentPath,
                                                       const PackageEntry *existing, int waitMs,
                                                       bool followLink, const FoundFolder *over,
                                                       const PackageEntry *opened)
{
    const QString place = canonicalPlace(target);
    const QString current =
        currentPath.isEmpty() ? QString() : packagePlace(currentPath, followLink);
    // The document's own package, however spelled, is saved in place; its
    // name stays its place where a link has been put there since it was
    // opened as a folder.
    if (!current.isEmpty() && (place == current || packagePlace(target, false) == current))
        return saveInPlace(deck, currentPath, existing, waitMs, followLink, over);
    // So is its folder under another name (renamed or moved while the
    // document was open), and the one it opened where a save has put its
    // package elsewhere since: every file in it stays.
    for (const PackageEntry *own : {existing, opened}) {
        if (own && isOwnPackageAt(place, *own)) {
            const QString chosen = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
            const bool throughLink = isLinkAt(chosen);
            PackageEntry there = *own;
            there.rebase(own->diskPath(), savedPath(chosen, throughLink));
            return saveInPlace(deck, chosen, &there, waitMs, throughLink, nullptr, current);
        }
    }

    const QString name = QFileInfo(place).fileName();
    if (!current.isEmpty() && current.startsWith(place + QLatin1Char('/'))) {
        return saveError(QObject::tr("“%1” can’t be replaced because it holds the document itself.")
                             .arg(isolatedText(name)));
    }
    if (!current.isEmpty() && place.startsWith(current + QLatin1Char('/'))) {
        return saveError(QObject::tr("The document can’t be saved inside its own package."));
    }
    const HeldFolder folder(QFileInfo(place).path(), true);
    if (!folder.isOpen()) {
        return saveError(QObject::tr("The folder for “%1” doesn’t exist.").arg(isolatedText(name)));
    }
    const PackageSaveLock lock({place, current});
    // A package that a killed save had set aside and that is back now was
    // not there when the user chose its place: it is replaced only when
    // asked for again.
    if (removeLeftoversBeside(place)) {
        return saveError(QObject::tr("“%1” had been set aside by a save that was cut short and is "
                                     "back in its place now. Save again to replace it.")
                             .arg(isolatedText(name)));
    }
    // The source is read as a save of it reads it: through its folder, held
    // and locked, so that this user's other programs that save it wait
    // their turn meanwhile.
    const QString source = currentPath.isEmpty() ? QString()
                           : followLink          ? resolvedPackagePath(currentPath)
                                                 : current;
    const SaveAsLocks onDisk(place, source, waitMs);
    if (onDisk.isBusy())
        return PackageError::anotherProgramSaving();
    // What is replaced is checked, and later removed, as the folder held.
    const QString there = folder.path() + QLatin1Char('/') + name;
    const bool replace = diskIdentity(there).has_value();
    const HeldFolder replaced = replace ? HeldFolder(there) : HeldFolder();
    if (replace && (!replaced.isOpen() || !isDeckPackage(replaced.path()))) {
        return saveError(QObject::tr("“%1” can’t be replaced because it isn’t a deck package.")
                             .arg(isolatedText(name)));
    }
    struct stat folderInfo
    {
    };
    if (replace && (::fstat(folder.descriptor(), &folderInfo) != 0 ||
                    !mayRemoveFrom(folderInfo, there) || !isRemovable(replaced.path()))) {
        return saveError(
            QObject::tr("“%1” can’t be replaced because you don’t have permission to remove it.")
                .arg(isolatedText(name)));
    }
    // Every file the package holds now comes along, its pages among them;
    // what the disk lost meanwhile comes from what the document holds.
    // Another folder at its name gives nothing: what the document does not
    // hold of its package stays where it was, and is named so.
    const std::optional<PackageEntry> known = knownThrough(existing, source, onDisk.source());
    const PackageEntry *knownEntry = known ? &*known : nullptr;
    const std::optional<FoundFolder> another =
        onDisk.source().isOpen() ? anotherFolder(onDisk.source(), existing) : std::nullopt;
    // A package that is not at its name any more may only have been renamed
    // in its folder: its files come from there, and what is found nowhere
    // is named as lacking.
    const MovedPackage moved(
        source, !current.isEmpty() && (!onDisk.source().isOpen() || another) ? existing : nullptr,
        waitMs);
    if (moved.isBusy())
        return PackageError::anotherProgramSaving();
    const LostFiles lost{!another || moved.isFound() ? LostFiles::Why::gone
                         : another->another          ? LostFiles::Why::anotherFolder
                                                     : LostFiles::Why::changedFolder,
                         QFileInfo(QDir::cleanPath(currentPath)).fileName()};
    if (moved.isFound())
        knownEntry = moved.known();
    const PackageEntry start = current.isEmpty() ? PackageEntry::directory()
                               : moved.isFound()
                                   ? packageNow(moved.folder(), knownEntry, true)
                                   : packageNow(onDisk.source(), knownEntry, true, !another);
    // A copy of a package that cannot be listed would lack all of it.
    if (start.readError() != 0) {
        return saveError(QObject::tr("The document could not be saved: its package “%1” could "
                                     "not be read. %2")
                             .arg(isolatedText(lost.name), fileErrorText(start.readError())));
    }
    auto saved = writeNewPackage(normalizedForSave(withRelativePackagePages(deck, current)), folder,
                                 place, start, knownEntry, replace ? &replaced : nullptr, lost);
    if (auto *done = std::get_if<SavedPackage>(&saved)) {
        done->path = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
        done->throughLink = isLinkAt(done->path);
    }
    return saved;
}

} // namespace kestova
