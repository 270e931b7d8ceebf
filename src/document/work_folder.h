#pragma once

#include "document/package_entry.h"

namespace kestova {

// Work in progress of a save and packages it set aside carry names that only
// this program makes: a prefix, the first characters of the name they stand
// beside, "-" and a random number followed by a check of the whole name.
// Cleaning touches nothing whose name fails the check, so that a folder of
// the user's that merely looks alike is never removed or renamed.

// A name beside `path` for work in progress: a folder that a save fills
// before its pieces take their places, or a file written before it takes
// its name.
QString stagingPathBeside(const QString &path);

// A name beside `path` for what is there while `replacement` takes its
// place, where a file system cannot swap the two in one step. It holds a
// check of the whole name of `path`, so that it belongs to that one place
// even where names share their first characters, and one of the identity
// of `replacement`, so that it goes only once its replacement stands there.
QString asidePathBeside(const QString &path, const FileIdentity &replacement);

// The name is one that stagingPathBeside gives, or asidePathBeside for a
// name that it shows whole: what a package holds under it is no file of
// the user's.
bool isSaveLeftoverName(const QString &name);

// Deals with what killed saves left in `folder` (for the package named
// `name` only, when one is given), and only with folders of this user's
// under names this program makes, held by no running save: work in
// progress is removed; a package set aside goes back to its place while
// that stands empty, and is removed once its replacement stands there
// (anything else there leaves it alone). Where `name` is not given, a
// package set aside goes back only when its name shows the whole name of
// its place. Links, files and everything else are left alone. Returns the
// names of the places that got their packages back.
QStringList removeSaveLeftovers(const QString &folder, const QString &name = QString());

// The lock that saves of the package folder at `path` hold for their whole
// length, in every process, so that no two of them run at once and nobody
// cleans up what a running save has set aside. Where no folder is there,
// or the file system cannot lock it, there is nothing to hold.
class PackageLock
{
public:
    // Waits up to `waitMs` milliseconds while another save holds the lock.
    PackageLock(const QString &path, int waitMs);
    ~PackageLock();
    PackageLock(const PackageLock &) = delete;
    PackageLock &operator=(const PackageLock &) = delete;

    // The lock is taken.
    bool isHeld() const { return m_lock >= 0; }
    // Another save held the lock all the time it was waited for.
    bool isBusy() const { return m_busy; }

private:
    int m_lock = -1;
    bool m_busy = false;
};

// A folder for work in progress beside `path`, under a name stagingPathBeside
// gives. It is locked for as long as this lives, so that no other save
// takes it for a leftover, and goes (with whatever lies at its name then)
// when this does.
class StagingFolder
{
public:
    explicit StagingFolder(const QString &path);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    // 0 once the folder is made, otherwise why it could not be (an errno
    // value).
    int error() const { return m_error; }
    const QString &path() const { return m_path; }

    // Removes the folder and whatever it holds now; 0 or why something of
    // it stays (an errno value). It is not removed again later.
    int remove();

private:
    QString m_path;
    int m_lock = -1;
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

// Renames `from` to `to`, which must not exist; 0 or an errno value.
int renameWithoutReplacing(const QString &from, const QString &to);
// Swaps what is at `first` and `second` in one step, so that neither path is
// ever missing; 0 or an errno value (EINVAL where the file system cannot).
int exchangePaths(const QString &first, const QString &second);

} // namespace kestova
