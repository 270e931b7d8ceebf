// Writing a deck into a package folder: what a save writes, the steps that
// put it in place, and what it removes.
#include "package_writing.h"

#include "document/disk_place.h"
#include "document/media_store.h"
#include "document/package_layout.h"
#include "document/packaged_snapshots.h"
#include "document/quicklook_folder.h"
#include "document/work_folder.h"
#include "model/bidi_text.h"
#include "model/deck_json.h"
#include "model/slide_functions.h"

#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>

namespace kestova {

namespace {

// The pictures that the program draws in the previews' folder: anything
// else in it is the user's own.
const QStringList &pictureNames()
{
    static const QStringList names{thumbnailFileName.toString(), previewFileName.toString()};
    return names;
}

bool isPicture(const QString &name)
{
    return pictureNames().contains(name);
}

// What a failed step of a save means to the user: what of the deck it was
// about, and why. The path lies in one of `roots` (the package, the save's
// work in progress); `stored` names the slides' images. The package is in
// the folder `folder`, as the user knows it.
QString failureText(const DiskFailure &failure, const QStringList &roots, const Deck &stored,
                    const QString &folder)
{
    QString relative = QFileInfo(failure.path).fileName();
    for (const QString &root : roots) {
        if (failure.path.startsWith(root + QLatin1Char('/'))) {
            relative = failure.path.mid(root.size() + 1);
            break;
        }
    }
    if (failure.error == lostInRename)
        return lostInRenameText(folder, relative);
    const QString reason = failure.changing ? QObject::tr("It kept changing while it was copied.")
                                            : fileErrorText(failure.error);
    if (relative == deckFileName)
        return QObject::tr("The deck could not be saved. %1").arg(reason);
    if (relative == quickLookFolderName ||
        (relative.startsWith(quickLookFolderName + QLatin1Char('/')) &&
         isPicture(relative.mid(quickLookFolderName.size() + 1)))) {
        return QObject::tr("The preview pictures could not be saved. %1").arg(reason);
    }
    if (relative == mediaFolderName)
        return QObject::tr("The images of the deck could not be saved. %1").arg(reason);
    if (const QString image = relative.mid(mediaFolderName.size() + 1);
        relative.startsWith(mediaFolderName + QLatin1Char('/')) && isValidMediaFileName(image)) {
        for (qsizetype i = 0; i < stored.slides.size(); ++i) {
            if (stored.slides[i].imageFile != image)
                continue;
            return (failure.reading ? QObject::tr("The image of slide %1 could not be read. %2")
                                    : QObject::tr("The image of slide %1 could not be saved. %2"))
                .arg(QString::number(i + 1), reason);
        }
        return QObject::tr("An image of the deck could not be saved. %1").arg(reason);
    }
    return (failure.reading ? QObject::tr("The file “%1” in the package could not be read. %2")
                            : QObject::tr("The file “%1” in the package could not be saved. %2"))
        .arg(isolatedText(relative), reason);
}

// The names of the media files that the deck file at `path` names, unless
// it is the one `own` (the one the document read or saved last, or the one
// this save wrote): another program's deck file, whose images stay. A file
// only renamed since is the same file.
QSet<QString> imagesOfAnotherDeckFile(const QString &path, const std::optional<FileIdentity> &own)
{
    QSet<QString> names;
    const std::optional<FileIdentity> there = diskIdentity(path);
    if (!there || (own && there->device == own->device && there->inode == own->inode &&
                   there->size == own->size && there->modifiedNs == own->modifiedNs)) {
        return names;
    }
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

// What writing the previews' folder came to: the first failure to write a
// picture, which fails no save, and the first to write a file of the
// user's there, which does.
struct StagedPreviews
{
    std::optional<DiskFailure> picture;
    std::optional<DiskFailure> usersFile;
};

// Writes the previews' folder `snapshots` into a new folder at `path`: the
// pictures, leaving out those that cannot be written, and the files of the
// user's it holds. What of those could not be copied is appended to
// `gone`, by its path below `root`.
StagedPreviews stageSnapshots(const PackageEntry &snapshots, const QString &path,
                              const QString &root, QList<DiskFailure> &gone)
{
    StagedPreviews staged;
    if (auto failure = writeAdditions(PackageEntry::directory(), path)) {
        staged.picture = failure;
        const QStringList names = snapshots.children().keys();
        if (!std::all_of(names.cbegin(), names.cend(), isPicture))
            staged.usersFile = failure;
        return staged;
    }
    for (auto it = snapshots.children().cbegin(); it != snapshots.children().cend(); ++it) {
        const QString target = path + QLatin1Char('/') + it.key();
        QList<DiskFailure> lacked;
        auto failure = writeAdditions(*it, target, &lacked);
        std::optional<DiskFailure> &first = isPicture(it.key()) ? staged.picture : staged.usersFile;
        if (failure && !first)
            first = failure;
        for (DiskFailure &lack : lacked) {
            lack.path = lack.path.mid(root.size() + 1);
            gone.append(lack);
        }
    }
    if (const std::optional<FileAttributes> &attributes = snapshots.attributes()) {
        if (const int error = giveAttributesAt(path, *attributes, snapshots.attributesFrom());
            error && !staged.picture) {
            staged.picture = DiskFailure{path, error};
        }
    }
    return staged;
}

// The names of the files and folders of the user's own in the previews'
// folder as it was read (`read`, none where there was none).
QStringList usersPreviewFiles(const PackageEntry *read)
{
    QStringList names;
    if (!read || !read->isDirectory())
        return names;
    for (auto it = read->children().cbegin(); it != read->children().cend(); ++it) {
        if (!isPicture(it.key()) && !isSaveWork(it.key(), *it))
            names.append(it.key());
    }
    return names;
}

// Moves what is not a picture from the previews' folder at `from`, which
// the save set aside, into the one at `to`: what the user put there while
// the save ran. 0, or why something stays in `from` (an errno value).
int carryUsersFiles(const QString &from, const QString &to)
{
    int error = 0;
    for (const QString &name : childNames(from)) {
        if (isPicture(name))
            continue;
        if (const int failed = renameWithoutReplacing(from + QLatin1Char('/') + name,
                                                      to + QLatin1Char('/') + name);
            failed && error == 0) {
            error = failed;
        }
    }
    return error;
}

// Gives what the save writes anew below `entry` (what has no attributes of
// its own) the access of what stood at its name when the package was read
// (`before`), where that was of the same kind, else the access that the
// package folder (`package`, none where the system's defaults do) gives
// what is made in it: nothing a save writes is open to more users than
// what it replaces, or than its package.
void giveAccessOfWhatWasThere(PackageEntry &entry, const PackageEntry *before,
                              const PackageEntry &package)
{
    const QStringList names = entry.children().keys();
    for (const QString &name : names) {
        PackageEntry &child = *entry.child(name);
        const PackageEntry *was = before ? before->child(name) : nullptr;
        if (was && was->kind() != child.kind())
            was = nullptr;
        if (!child.attributes()) {
            if (was && was->attributes()) {
                child.setAttributes(attributesForNew(*was->attributes()), was->attributesFrom());
            } else if (package.attributes()) {
                child.setAttributes(attributesInFolder(*package.attributes(), !child.isDirectory()),
                                    package.attributesFrom());
            }
        }
        if (child.isDirectory())
            giveAccessOfWhatWasThere(child, was, package);
    }
}

// The images the saved package must hold: every one whose bytes the deck
// holds, and every one it names without them whose file the images folder
// held when it was read (`read`), which could not be read. A name kept for
// a file that was missing or no file (a link) is no image the save carries.
QSet<QString> carriedImages(const Deck &normalized, const Deck &stored, const PackageEntry &read)
{
    QSet<QString> names;
    for (qsizetype i = 0; i < stored.slides.size(); ++i) {
        const std::optional<QString> &name = stored.slides[i].imageFile;
        const PackageEntry *file = name ? read.child(*name) : nullptr;
        if (name && (normalized.slides[i].imageData || (file && file->isFile())))
            names.insert(*name);
    }
    return names;
}

// The images that a save drops: the files the media folder at `mediaPath`
// held when it was read (`read`) that the folder to be saved (`kept`) no
// longer holds. Nothing else in it is ever removed.
QStringList droppedImages(const PackageEntry &read, const PackageEntry &kept,
                          const QString &mediaPath)
{
    QStringList names;
    for (auto it = read.children().cbegin(); it != read.children().cend(); ++it) {
        if (!kept.child(it.key()) && it->isFile() &&
            it->diskPath() == mediaPath + QLatin1Char('/') + it.key()) {
            names.append(it.key());
        }
    }
    return names;
}

} // namespace

// What the user is told of a folder of work in progress that a save could
// not remove, with what it replaced inside.
QString leftBehindText(const QString &path, int error)
{
    return QObject::tr("What the save replaced could not be removed: it is in “%1”. %2")
        .arg(isolatedText(path), fileErrorText(error));
}

QString lostInRenameText(const QString &folder, const QString &relative)
{
    const QString disk = isolatedText(folder);
    if (relative.isEmpty()) {
        return QObject::tr("The disk holding “%1” lost what was in the package when the save "
                           "renamed its folder into place. Nothing was saved there.")
            .arg(disk);
    }
    if (relative == quickLookFolderName || relative.startsWith(quickLookFolderName + u'/')) {
        return QObject::tr("The disk holding “%1” lost the preview pictures when the save renamed "
                           "their folder into place.")
            .arg(disk);
    }
    if (relative == mediaFolderName) {
        return QObject::tr("The disk holding “%1” lost the images of the deck when the save "
                           "renamed their folder into place.")
            .arg(disk);
    }
    return QObject::tr("The disk holding “%1” lost what was in “%2” when the save renamed it into "
                       "place.")
        .arg(disk, isolatedText(relative));
}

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

    const PackageEntry before = package;
    const PackageEntry *knownMedia = known ? known->child(mediaFolderName) : nullptr;
    PackageEntry &media = mediaFolder(package);
    const PackageEntry mediaRead = media;
    const Deck stored = storeMediaFiles(normalized, media, knownMedia);
    const auto json = writeDeck(stored);
    if (!json)
        return PackageError{0, json.error().message()};
    package.setChild(deckFileName, PackageEntry::file(*json));
    giveAccessOfWhatWasThere(package, &before, before);

    // No save removes an image that a deck file it finds names, unless the
    // document wrote or read that deck file itself: one that another
    // program wrote (with no turn taken) names its own images.
    const QString deckPath = path + QLatin1Char('/') + deckFileName;
    const PackageEntry *knownDeck = known ? known->child(deckFileName) : nullptr;
    const std::optional<FileIdentity> knownDeckFile =
        knownDeck && knownDeck->isFile() ? std::optional(knownDeck->identity()) : std::nullopt;
    QSet<QString> named = imagesOfAnotherDeckFile(deckPath, knownDeckFile);
    StagingFolder staging(deckPath, nullptr, 0700, true);
    if (staging.error() != 0) {
        return saveError(QObject::tr("Nothing could be written into the package. %1")
                             .arg(fileErrorText(staging.error())));
    }
    const QStringList roots{staging.path(), path};
    const QString folder = QFileInfo(shownPath).path();
    const auto failed = [&](const DiskFailure &failure) {
        return saveError(failureText(failure, roots, stored, folder));
    };
    const QString stagedDeck = staging.path() + QLatin1Char('/') + deckFileName;
    QStringList pieces;
    QList<DiskFailure> gone;
    if (auto failure = stageAdditions(package, path, staging.path(), pieces,
                                      {deckFileName, quickLookFolderName}, &gone)) {
        return failed(*failure);
    }
    if (auto failure = writeFileAtomically(stagedDeck, *json, true, package.child(deckFileName)))
        return failed(*failure);

    // Snapshots that are the package's own already stay where they are, and
    // so does whatever of the user's is in their folder: only the pictures
    // are the program's. In a folder that holds files of the user's, only
    // the pictures change; elsewhere the folder is written anew, with the
    // user's files where they are to be copied (a Save As).
    const QString quickLookPath = path + QLatin1Char('/') + quickLookFolderName;
    const QString stagedSnapshots = staging.path() + QLatin1Char('/') + quickLookFolderName;
    PackageEntry snapshots = quickLook.result();
    {
        PackageEntry top = PackageEntry::directory();
        top.setChild(quickLookFolderName, snapshots);
        giveAccessOfWhatWasThere(top, &before, before);
        snapshots = *top.child(quickLookFolderName);
    }
    const PackageEntry *previewsRead = before.child(quickLookFolderName);
    const QStringList usersFiles = usersPreviewFiles(previewsRead);
    const bool onlyPictures =
        !usersFiles.isEmpty() && diskKind(quickLookPath) == DiskKind::directory;
    // The pictures there that step aside for new ones, or for none.
    QStringList oldPictures;
    if (onlyPictures) {
        PackageEntry pictures = PackageEntry::directory();
        for (const QString &name : pictureNames()) {
            const QString there = quickLookPath + QLatin1Char('/') + name;
            const PackageEntry *picture = snapshots.child(name);
            if (picture && picture->isInPlaceAt(there))
                continue;
            if (picture)
                pictures.setChild(name, *picture);
            if (diskKind(there) != DiskKind::missing)
                oldPictures.append(name);
        }
        snapshots = pictures;
    } else {
        for (const QString &name : usersFiles)
            snapshots.setChild(name, *previewsRead->child(name));
    }
    const bool snapshotsInPlace = onlyPictures
                                      ? snapshots.children().isEmpty() && oldPictures.isEmpty()
                                      : snapshots.isInPlaceAt(quickLookPath);
    QString previewProblem;
    const auto previewFailure = [&](const DiskFailure &failure) {
        if (previewProblem.isEmpty())
            previewProblem = failureText(failure, roots, stored, folder);
    };
    if (!snapshotsInPlace) {
        const StagedPreviews staged =
            stageSnapshots(snapshots, stagedSnapshots, staging.path(), gone);
        if (staged.usersFile)
            return failed(*staged.usersFile);
        if (staged.picture)
            previewFailure(*staged.picture);
    }

    Placement placement;
    Placement picturesAside;
    const auto takeBack = [&] {
        placement.takeBack();
        picturesAside.takeBack();
    };
    const auto placeOrTakeBack = [&](const QString &staged, const QString &target) {
        const int error = placement.place(staged, target);
        if (error)
            takeBack();
        return error;
    };
    for (const QString &piece : std::as_const(pieces)) {
        const QString target = path + QLatin1Char('/') + piece;
        if (const int error = placeOrTakeBack(staging.path() + QLatin1Char('/') + piece, target))
            return failed({target, error});
    }
    // The old snapshots go before the deck they no longer show, and the new
    // ones come after it, so that no crash leaves the previews of a deck
    // that is not the package's. They step aside within the package, which
    // a folder that may not be changed can do too (leaving for another
    // folder would change it), held open and under a name that proves
    // them, and go through the folder held: whatever is put at either name
    // meanwhile stays. Old ones that cannot be moved stay, no new ones are
    // put beside them, and the user learns that the previews could not be
    // saved.
    bool placeSnapshots = !snapshotsInPlace && diskKind(stagedSnapshots) == DiskKind::directory;
    HeldFolder oldSnapshotsFolder;
    QString oldSnapshots;
    bool oldSnapshotsAside = false;
    if (onlyPictures && !oldPictures.isEmpty()) {
        const QString aside = stagingPathBeside(stagedSnapshots);
        int error = mkdirAtPlace(aside, 0700) == 0 ? 0 : errno;
        for (const QString &name : std::as_const(oldPictures)) {
            if (error == 0) {
                error = picturesAside.clear(quickLookPath + QLatin1Char('/') + name,
                                            aside + QLatin1Char('/') + name);
            }
        }
        if (error) {
            previewFailure({quickLookPath, error});
            picturesAside.takeBack();
            placeSnapshots = false;
        }
    } else if (!onlyPictures && !snapshotsInPlace && diskKind(quickLookPath) != DiskKind::missing) {
        oldSnapshotsFolder = HeldFolder::evenUnreadable(quickLookPath);
        const std::optional<FolderIdentity> identity = oldSnapshotsFolder.identity();
        oldSnapshots =
            identity ? workPathBeside(quickLookPath, *identity) : stagingPathBeside(quickLookPath);
        if (const int error = placement.clear(quickLookPath, oldSnapshots)) {
            previewFailure({quickLookPath, error});
            placeSnapshots = false;
        } else {
            oldSnapshotsAside = true;
        }
    }
    if (const int error = placeOrTakeBack(stagedDeck, deckPath))
        return failed({deckPath, error});
    // The deck file it swapped out is the one it replaced.
    named += imagesOfAnotherDeckFile(stagedDeck, knownDeckFile);
    // No deck is saved that names an image the package lacks: one that the
    // disk lost and the document does not hold fails the save. This comes
    // after every step that puts an image or the deck in place, so that
    // nothing of the save's own changes what it found.
    const QString mediaPath = path + QLatin1Char('/') + mediaFolderName;
    for (const QString &image : carriedImages(normalized, stored, mediaRead)) {
        const QString file = mediaPath + QLatin1Char('/') + image;
        if (const DiskKind kind = diskKind(file); kind != DiskKind::file) {
            takeBack();
            // Why: what stands there instead, or why the copy lacks it.
            DiskFailure why{file, kind == DiskKind::missing ? ENOENT : notRegularFile, true};
            for (const DiskFailure &lacked : std::as_const(gone)) {
                if (lacked.path == mediaFolderName + QLatin1Char('/') + image) {
                    why.error = lacked.error;
                    why.changing = lacked.changing;
                }
            }
            return failed(why);
        }
    }
    const std::optional<FileIdentity> ours = diskIdentity(deckPath);
    if (placeSnapshots && onlyPictures) {
        for (const QString &name : snapshots.children().keys()) {
            const QString staged = stagedSnapshots + QLatin1Char('/') + name;
            const QString target = quickLookPath + QLatin1Char('/') + name;
            if (diskKind(staged) != DiskKind::file)
                continue;
            if (const int error = Placement().place(staged, target, false))
                previewFailure({target, error});
        }
    } else if (placeSnapshots) {
        if (const int error = Placement().place(stagedSnapshots, quickLookPath, false))
            previewFailure({quickLookPath, error});
    }

    // Another program may have saved the package meanwhile, without taking
    // its lock: what its deck.json names stays.
    named += imagesOfAnotherDeckFile(deckPath, ours);
    for (const QString &name : droppedImages(mediaRead, media, mediaPath)) {
        if (!named.contains(name))
            removeFile(mediaPath + QLatin1Char('/') + name);
    }
    // A picture that the deck no longer has (one without slides has no
    // thumbnail) goes; nothing else of the folder does.
    for (const QString &name : pictureNames()) {
        if (snapshotsInPlace && !onlyPictures && !snapshots.child(name))
            removeFromDisk(quickLookPath + QLatin1Char('/') + name);
    }
    QString leftBehind;
    const auto removeWork = [&](const QString &work, int error) {
        if (error && leftBehind.isEmpty())
            leftBehind = leftBehindText(shownPath + work.mid(path.size()), error);
    };
    // What the user put into the old folder while the save ran goes into
    // the new one; where it cannot, the old folder stays, and the user
    // learns where it is.
    if (oldSnapshotsAside) {
        const QString old = oldSnapshotsFolder.isOpen() ? oldSnapshotsFolder.path() : oldSnapshots;
        const int kept = carryUsersFiles(old, quickLookPath);
        removeWork(oldSnapshots,
                   kept ? kept
                   : oldSnapshotsFolder.isOpen()
                       ? removeHeldFolder(oldSnapshotsFolder.descriptor(), oldSnapshots)
                       : removeFromDisk(oldSnapshots));
    }
    removeWork(staging.namePath(), staging.remove());
    return WrittenPackage{stored, previewProblem, leftBehind, gone, *json};
}

} // namespace kestova
