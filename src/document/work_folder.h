#pragma once

#include "document/package_entry.h"
#include "document/user_lock.h"

namespace kestova {

// Work in progress of a save and packages it set aside carry names that only
// this user's Kestova makes: a prefix, the first characters of the name they
// stand beside (cut between whole characters), "-", a random number and a
// check of all that keyed with userSecret(). Cleaning touches nothing whose
// name fails the check, so that a folder of the user's that merely looks
// alike, or one that anybody else named so, is never removed or renamed.
//
// A name proves only that this program made it, and anybody who can list
// its folder sees it. So the folders that cleaning removes or puts back
// carry in their names a keyed check of their own identity as well: the
// folder that stands at such a name must be the very folder it was given
// to, in the folder it was given in, or it is left alone.

// Who a folder is: its own identity, which a rename keeps, and that of the
// folder it lies in. `bornNs` is its time of making where the file system
// tells it (0 elsewhere), so that a folder made later under a number freed
// by a removed one is not taken for it.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bornNs = 0;
    quint64 folderDevice = 0;
    quint64 folderInode = 0;
};

// The identity of the folder at `path`, never through a link there.
std::optional<FolderIdentity> folderIdentity(const QString &path);

// A name beside `path` for work in progress: a file written before it takes
// its name, or a folder that a save makes, which is empty while it bears
// this name.
QString stagingPathBeside(const QString &path);

// A name beside `path` for a folder of work (`folder`): one that a save
// fills before its pieces take their places, or one set aside to be
// removed. It goes with the next cleaning while that folder stands at it,
// or the one it is to be swapped with (`swapped`), which then stands there
// in its stead.
QString workPathBeside(const QString &path, const FolderIdentity &folder,
                       const std::optional<FolderIdentity> &swapped = std::nullopt);

// A name beside `path` for the folder there (`setAside`) while
// `replacement` takes its place, where a file system cannot swap the two in
// one step. It holds a check of the whole name of `path`, so that it
// belongs to that one place even where names share their first characters,
// one of the folder's identity, and one of the identity of `replacement`,
// so that it goes only once its replacement stands there.
QString asidePathBeside(const QString &path, const FolderIdentity &setAside,
                        const FileIdentity &replacement);

// Whether the folder `entry` of a package, named `name`, is the work of a
// save that a copy of the package leaves out: its name is shaped as those
// that workPathBeside and asidePathBeside give, and it proves itself the
// folder that this user's Kestova gave that name, or it holds the mark of
// work (an empty file only markAsWork makes there), whichever program of
// Kestova's made it: where no
// secret can be kept, each program has one of its own, and the work its
// killed saves left (which nothing then cleans) must not come along
// either. A file or folder of the user's that only looks alike is copied.
bool isSaveWork(const QString &name, const PackageEntry &entry);

// Marks the folder of work at `path` (new, held) as such, for
// isSaveWork; false where it could not be.
bool markAsWork(const QString &path);

// Deals with what killed saves left in `folder` (for the package named
// `name` only, when one is given), and only with folders of this user's
// under names this user's Kestova makes, whose lock it can take (none where
// no lock can be held), and which prove themselves the folders their names
// were given to: work in progress is removed; a package set aside goes back
// to its place while that stands empty, and is removed once its replacement
// stands there (anything else there leaves it alone). Where `name` is not
// given, a package set aside goes back only when its name shows the whole
// name of its place. A folder at a name of work that does not prove itself
// (work killed before it took its proving name, or a folder put there) is
// removed only while it is empty, which loses nothing of anybody's.
// Everything is done through the folder held open, so that nothing put at
// its name meanwhile is touched. Links, files and everything else are left
// alone. Returns the names of the places that got their packages back.
QStringList removeSaveLeftovers(const QString &folder, const QString &name = QString());

// A folder held open, so that what is done through path() happens in that
// very folder, whatever is renamed or linked at its name meanwhile, and no
// link at the name of a folder below it is followed (see DiskPlace).
class HeldFolder
{
public:
    HeldFolder() = default;
    // Opens the folder at `path`; a link at `path` is followed only when
    // `followLink`.
    explicit HeldFolder(const QString &path, bool followLink = false);
    // Opens the folder at `path` as a place only where it may not be read
    // (see O_PATH): it can then be told apart and removed, not listed.
    static HeldFolder evenUnreadable(const QString &path);
    ~HeldFolder();
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The path through which the folder held is reached (heldFolderPath);
    // the path given where no folder could be opened.
    const QString &path() const { return m_path; }
    // A path below path() as the user knows it: below the path given.
    QString shown(const QString &inside) const;
    // The folder held stands at `path` (see DiskPlace).
    bool standsAt(const QString &path) const;
    // The folder held still stands at the path given.
    bool standsAtItsName() const;
    // Who the folder held is, and the folder at whose path it was opened.
    std::optional<FolderIdentity> identity() const;

private:
    int m_fd = -1;
    QString m_given;
    QString m_path;
};

// The lock that saves of the package folder at `path` hold for their whole
// length, in every program of this user's (see UserLock), so that no two of
// them run at once and nobody cleans up what a running save has set aside.
// Where no folder is there, or nothing can be locked, there is nothing to
// hold. The folder is held open all the while: a save works on the folder
// it locked, through folder().path().
class PackageLock
{
public:
    // Waits up to `waitMs` milliseconds while another save holds the lock.
    // A save that held it and put another folder in the place meanwhile
    // leaves that one to be locked.
    PackageLock(const QString &path, int waitMs);

    // The lock is taken.
    bool isHeld() const { return m_lock.isHeld(); }
    // Another save held the lock all the time it was waited for.
    bool isBusy() const { return m_busy; }
    // The package folder, locked or open where nothing can be locked; not
    // open, and at the path given, where no folder was there.
    const HeldFolder &folder() const { return m_folder; }

private:
    HeldFolder m_folder;
    UserLock m_lock;
    bool m_busy = false;
};

// A folder for work in progress beside `path`, under a name workPathBeside
// gives, for it and for the folder it is to be swapped with (`swapped`),
// if any. It is locked for as long as this lives, so that no other save
// takes it for a leftover, and goes (the very folder made, whatever is put
// at its name) when this does.
class StagingFolder
{
public:
    // The folder is made with `mode` (and the user's file mode mask);
    // `marked` marks it as work (see markAsWork) once it has its name, for
    // work inside a package, which a copy of it leaves out.
    explicit StagingFolder(const QString &path, const HeldFolder *swapped = nullptr,
                           mode_t mode = 0777, bool marked = false);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    // 0 once the folder is made, otherwise why it could not be (an errno
    // value).
    int error() const { return m_error; }
    // The path through which the folder made is reached, for the work in it.
    const QString &path() const { return m_folder.path(); }
    // Its name beside `path`, where it was made.
    const QString &namePath() const { return m_path; }
    // The folder made stands at `path` (see DiskPlace).
    bool standsAt(const QString &path) const { return m_folder.standsAt(path); }

    // Removes the folder and whatever it holds now; 0 or why something of
    // it stays (an errno value). It is not removed again later.
    int remove();
    // What the folder holds has taken its place as a whole: the folder
    // stays and is let go.
    void keep();

private:
    // Lets the lock and the folder go.
    void release();

    QString m_path;
    HeldFolder m_folder;
    UserLock m_lock;
    int m_error = 0;
};

// Puts the staged pieces of a save in their places, one after another; when
// one cannot go, takeBack() returns every piece placed so far, the last
// first, so that what was there is there again.
class Placement
{
public:
    // Puts what is at `staged` at `target`. What was at `target` takes its
    // place at `staged` (see swapPlaces); without `replace`, anything there
    // fails the step with EEXIST. 0 or an errno value; nothing moved on
    // failure.
    int place(const QString &staged, const QString &target, bool replace = true);
    // Moves what is at `target` to `into`, which must not exist, so that a
    // piece placed later finds its place empty. 0 or an errno value.
    int clear(const QString &target, const QString &into);
    void takeBack();

private:
    struct Placed
    {
        QString staged;
        QString target;
        bool swapped = false;
    };
    QList<Placed> m_placed;
};

// What came of putting a package written in a folder of work in its place
// (see placeWritten).
struct Placing
{
    enum class Found {
        // The folder written stood at its name, and what was at the place
        // was the folder to be replaced (nothing, where none was).
        expected,
        // Something else stood at the name of the folder written.
        notWritten,
        // Something else stood at the place.
        notReplaced,
    };
    // 0, or why nothing was put in place (an errno value).
    int error = 0;
    Found found = Found::expected;
    // Where the folder replaced is once the folder written took its place.
    QString replacedAt;
    // Where what was swapped out is, where it could not be put back; empty
    // when everything is where it was.
    QString stranded;
};

// Puts the folder `written` in place at `place` (through the folders held),
// in the stead of the folder `replaced`, held (none where nothing was
// there). It is swapped with it in one step where the file system can, so
// that the place is at every moment the one or the other; elsewhere
// `replaced` steps aside first, under a name of asidePathBeside that only
// it proves, so that a crash in between leaves it whole there, to be put
// back by removeSaveLeftovers. What is swapped is checked to be those very
// folders: anything else at either name goes back where it was and is left
// as it is, and nothing is put in place.
Placing placeWritten(const StagingFolder &written, const QString &place,
                     const HeldFolder *replaced);

// Renames `from` to `to`, which must not exist; 0 or an errno value.
int renameWithoutReplacing(const QString &from, const QString &to);
// Swaps what is at `first` and `second` in one step, so that neither path is
// ever missing; 0 or an errno value (EINVAL where the file system cannot).
int exchangePaths(const QString &first, const QString &second);

} // namespace kestova
