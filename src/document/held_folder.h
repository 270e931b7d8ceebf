#pragma once

#include "document/disk_identity.h"
#include "document/user_lock.h"

#include <QString>

#include <optional>

#include <sys/types.h>

namespace kestova {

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

} // namespace kestova
