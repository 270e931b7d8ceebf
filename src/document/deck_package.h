#pragma once

#include "document/package_entry.h"
#include "model/deck.h"

#include <QSet>
#include <QUuid>

#include <optional>

namespace kestova {

// What the deck file in a folder holds, as far as the user knows a deck:
// its title (empty where it has none) and its number of slides.
struct DeckSummary
{
    QString title;
    qsizetype slides = 0;

    bool operator==(const DeckSummary &) const = default;
};

// The folder that a save found at its package's name in place of the one
// its document read or saved last, and left as it is (see
// PackageError::saveFindsAnotherFolder): who it is, and its deck file (how
// it is on disk and the digest of its bytes), so that the user's word to
// save over it holds for that folder as it was found, and for nothing put
// there later. `another` tells that it is another folder; otherwise the
// folder is told as the one the document knew, but its deck file is not
// the one the document read or wrote last: another program changed it, or
// the folder is another that the file system does not tell apart (a share
// whose client names folders by their paths). `deck` tells what that deck
// file holds, where it can be read.
struct FoundFolder
{
    FolderSelf self;
    std::optional<FileIdentity> deckFile;
    QByteArray deckDigest;
    std::optional<DeckSummary> deck;
    bool another = true;

    bool operator==(const FoundFolder &) const = default;
};

// Why a package could not be opened or saved. Opening reports the file-read
// codes below with their standard texts; a deck.json that cannot be read
// gives code 0 and the reader's own text.
struct PackageError
{
    static constexpr int fileReadUnknown = 256;
    static constexpr int fileReadNoPermission = 257;
    static constexpr int fileReadCorruptFile = 259;
    static constexpr int fileReadNoSuchFile = 260;
    // A save found the package held by a save of another program of this
    // user's all the time it waited.
    static constexpr int saveWaitsForAnotherProgram = 1;
    // A save in place found another folder at the package's name (`found`),
    // or a deck file there that the document did not write last, and saved
    // nothing in it.
    static constexpr int saveFindsAnotherFolder = 2;

    int code = 0;
    QString message;
    std::optional<FoundFolder> found;

    static PackageError corruptFile();
    static PackageError noSuchFile();
    // A folder at `path` that holds no deck file.
    static PackageError notADeck(const QString &path);
    // The package folder at `path` (`deckFile` false), or its deck file,
    // could not be read: why, as an errno value or notRegularFile.
    static PackageError unreadable(const QString &path, bool deckFile, int error);
    static PackageError anotherProgramSaving();

    bool operator==(const PackageError &) const = default;
};

// A deck read from a package, with the package as it was read (kept so that
// a later save can keep the package's other files).
struct OpenedPackage
{
    Deck deck;
    PackageEntry package;
    // Media files the deck names that are there but could not be read. Their
    // slides show no image, and saving keeps the files and their names.
    QStringList unreadableMedia;
    // The path opened named a link to the package, which saves follow; a
    // package opened as a folder is never followed through a link put at
    // its name later.
    bool throughLink = false;
};

// What to tell the user after opening a package whose media files in
// `unreadable` could not be read; empty when there are none.
QString unreadableMediaWarning(const QStringList &unreadable);

// The place a path names, whether or not anything is there yet: links and
// "..", "." and trailing slashes resolved, so that one place has one text.
// Pages of a package are addressed inside the place of their package.
QString canonicalPlace(const QString &path);

// Points the slide's address of a page in the package at place `from` to the
// same page in the package at place `to`; false when it shows no such page.
bool movePackagePage(Slide &slide, const QString &from, const QString &to);

// Points the slide's address of a page in its package, as its deck writes
// it (relative to the package), at the page's file in the package at
// `place`, when `package` (the package there as read) holds it as a
// regular file (the address's own file, or the index page of the folder it
// names, see packagePageFolderIndex); false when it does not. Whatever the disk holds, the
// address is kept as written: a slide whose page is missing, or is no
// regular file of the package (a link, a folder), shows that it cannot
// load, and finds its page when a later open or save finds the file.
bool findPackagePage(Slide &slide, const PackageEntry &package, const QString &place);

// The slide's address `url` as its deck keeps it: the address of a page of
// the package at place `place` (see canonicalPlace; empty where the deck has
// no package) relative to the package (`file:page/index.html`), any other
// address as it is.
StoredUrl addressAsKept(const StoredUrl &url, const QString &place);

// The slide's address that typed `text` gives where it names a page of the
// deck's package at place `place`: relative to the package
// (`file:page/index.html`) or by the address of its file inside the
// package, in the forms a browser takes (`file:./page/index.html`, a
// folder's address for its index page, with its '/' or without it, a space
// for %20), with any query and fragment. Where the package holds the page as a regular
// file, reached without a link, the address of that file, as an open of the
// deck gives it; elsewhere (the file missing, the deck not saved yet) the
// address relative to the package, as the deck keeps a page it lacks.
// Nothing for any other text, a page outside the package among it.
std::optional<StoredUrl> typedPackagePage(const QString &text, const QString &place);

// Reads the package at `path`: decodes deck.json, loads the images, cleans
// the bodies of packages older than schema 2 and leaves the deck at the
// current schema. What killed saves of the package left beside it, and in
// it while no save of it runs, goes first (see removeSaveLeftovers). Uses
// only its arguments and may run on any thread.
std::variant<OpenedPackage, PackageError> readPackage(const QString &path);

// The browser profiles that the deck.json of the package at `path` names;
// nothing when no deck can be read there.
std::optional<QSet<QUuid>> packageProfileIds(const QString &path);

// How long a save waits, unless told otherwise, for its turn while another
// program of this user's saves the same package.
inline constexpr int saveTurnWaitMs = 60 * 1000;

// Saves the deck in place as the package at `path`. `existing` is the
// package as last read or saved (or nothing for a new document): its other
// files are kept, and images it holds are neither hashed nor read again. On
// success returns the package as now on disk.
//
// A save is all or nothing: the deck is encoded first (an error changes
// nothing), then everything the save writes (new images, lost files of the
// package, deck.json, the snapshots) goes into a folder of work in progress
// inside the package. Only then does each piece take its place, deck.json
// last; when one cannot, the pieces placed go back and the package is as it
// was. The old snapshots go before deck.json takes its place and the new
// ones after it; unused images and the work folder go once it is in place.
// A crash at any moment leaves a package that opens, and its work folder is
// removed by the next open or save. A package that is no longer there is
// made again, beside its place first, so that a failure leaves nothing
// behind.
//
// A save removes only the images it read that the deck no longer names,
// the old snapshots and its own work: files that come into the package
// while it runs stay.
//
// Snapshots that cannot be written or put in place do not fail the save:
// the package then lacks them (see SavedPackage::previewProblem).
//
// Saves of one package run one after another, in this process and in every
// other program of this user's (see PackageLock); one that waits `waitMs`
// milliseconds in vain fails (PackageError::anotherProgramSaving). Nothing
// of another user's makes a save wait. Every step works on the package
// folder locked, so that nothing renamed or linked at its name meanwhile
// takes the save elsewhere. A media file named by the deck.json on disk at
// the moment of removal is never removed. What killed saves left in the
// package's folder goes first.
//
// Inside the package nothing is followed through a link: one put where the
// package has a folder of its own (its images, its previews, a folder of
// the user's) is never written, pruned or removed through, and a save that
// would have to fails. A deck is saved only with every image it names in
// place. `followLink` tells that the package is reached through a link at
// `path` (see OpenedPackage::throughLink); otherwise a link found there
// fails the save, whatever it leads to.
//
// Another folder found at `path` than the one `existing` was read from or
// saved in (a sync program put a copy at its name, another deck was saved
// there) is left as it is: the save fails with
// PackageError::saveFindsAnotherFolder. A deck file there that is not the
// one `existing` knew (another program changed it, or the file system
// gives another folder the same identity) fails it so too: no save writes
// over a deck file it did not write last without the user's word.
std::variant<PackageEntry, PackageError> writePackage(const Deck &deck, const QString &path,
                                                      const PackageEntry *existing,
                                                      int waitMs = saveTurnWaitMs,
                                                      bool followLink = true);

// A package saved under a path of the user's choice.
struct SavedPackage
{
    // The path the document works with from now on.
    QString path;
    PackageEntry package;
    // Why the preview pictures could not be saved with the deck, in words;
    // empty when they were.
    QString previewProblem;
    // What of the files the save replaced it could not remove, and where it
    // is, in words; empty when all went.
    QString leftBehind;
    // What the package saved lacks of what the save was to carry (files of
    // the package that could not be copied, pages and images that the deck
    // names and that could not be found), in words, with why; empty when it
    // lacks nothing. Told of a package written anew only. Where it does not
    // name them all, `lackingDetails` lists every one.
    QString lacking;
    QString lackingDetails;
    // The path is a link to the package (see OpenedPackage::throughLink).
    bool throughLink = false;
};

// Saves the deck as the package at `target`, chosen by the user, for a
// document whose package is at `currentPath` (empty when it has none) as
// `existing` (see writePackage).
//
// The same package, however spelled (a trailing slash, through a link), is
// saved in place. Anything else is written in full beside the target and
// then put in its place in one step, so that the target is at every moment
// the old package or the new one; it carries every file the document's
// package holds at that moment. Only a deck package (a folder holding
// deck.json) is replaced, and only one that this user may remove whole; any
// other file or folder at `target`, and a folder holding the document's own
// package, is refused and left untouched. What killed saves left in the
// target's folder goes first; a package that a killed save had set aside
// from `target` goes back there, and the save is refused, since the user
// chose the place while it was empty. Waits for its turn as writePackage
// does, for the target and for the document's package, which it reads as a
// save does: through its folder, held and locked. An image or a page whose
// file the package lost meanwhile comes from what the document holds; an
// image that can be found nowhere fails the save, and any other file that
// went away before it was copied is named in SavedPackage::lacking. Files
// are copied with their holes, sharing their blocks where the file system
// can. Only the package checked and held at `target` is replaced: anything
// else found at its place, or at that of the save's work, by the final
// swap is left there and fails the save. `followLink` is writePackage's,
// for the document's package.
//
// A save in place that the user told to save over the folder that an
// earlier one found at the package's name (`over`, see
// PackageError::found) writes into that folder as into the package's own,
// as long as it still stands there as found. A Save As elsewhere copies
// nothing of another folder at the package's name: what it lacks of the
// package's files for that is named so.
//
// The package's own folder is known by who it is and by its deck file,
// wherever it stands and whatever its name: a Save As onto it under
// another name (the package was renamed or moved while the document was
// open), or onto the folder that the document opened (`opened`, where a
// save has put its package elsewhere since), is a save in place there,
// which keeps every file in it. A save that does not find the package at
// its name looks for it in the folder it lay in, under another name, and
// copies it from there; only what it finds nowhere is named as lacking.
std::variant<SavedPackage, PackageError>
savePackageAs(const Deck &deck, const QString &target, const QString &currentPath,
              const PackageEntry *existing, int waitMs = saveTurnWaitMs, bool followLink = true,
              const FoundFolder *over = nullptr, const PackageEntry *opened = nullptr);

} // namespace kestova
