#pragma once

#include "document/held_folder.h"
#include "document/package_entry.h"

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

// Puts the staged pieces of a save in their places, one after another; when
// one cannot go, takeBack() returns every piece placed so far, the last
// first, so that what was there is there again.
class Placement
{
public:
    // Puts what is at `staged` at `target`. What was at `target` takes its
    // place at `staged` (see swapPlaces); without `replace`, anything there
    // fails the step with EEXIST. What it put there is checked to stand
    // there whole: where the disk lost any of it, it goes back and the step
    // fails with lostInRename. 0 or an errno value; nothing moved on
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
    // 0, or why nothing was put in place (an errno value, or lostInRename
    // where the disk lost what the folder written held as it was renamed).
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
// as it is, and nothing is put in place; so does a folder written that the
// disk did not keep whole through the rename.
Placing placeWritten(const StagingFolder &written, const QString &place,
                     const HeldFolder *replaced);

// Renames `from` to `to`, which must not exist; 0 or an errno value.
int renameWithoutReplacing(const QString &from, const QString &to);
// Swaps what is at `first` and `second` in one step, so that neither path is
// ever missing; 0 or an errno value (EINVAL where the file system cannot).
int exchangePaths(const QString &first, const QString &second);

} // namespace kestova
