/*
 * Keeps folders open by descriptor so that later work happens in the very folder opened, and
 * builds two things on that: a lock on a package folder and a staging folder beside a path.
 * PackageLock opens the folder, tries the user lock, and reopens by path when the locked folder no
 * longer stands at its name. StagingFolder makes a folder under a passing name, locks it, then
 * renames it to a name built from its identity. Both let the lock go before closing the folder.
 */
#include "held_folder.h"

#include "document/disk_place.h"
#include "document/package_entry.h"
#include "document/work_folder.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kestova {

// m_path is read from the descriptor, so m_fd must be initialised first, as the order in which the
// members are declared ensures.
HeldFolder::HeldFolder(const QString &path, bool followLink)
    : m_fd(openAtPlace(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW))),
      m_given(path), m_path(m_fd >= 0 ? heldFolderPath(m_fd) : path)
{}

HeldFolder HeldFolder::evenUnreadable(const QString &path)
{
    HeldFolder folder(path);
    if (!folder.isOpen()) {
        // The O_PATH open is tried only when the readable open failed, and never follows a link.
        folder.m_fd = openAtPlace(path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
        if (folder.m_fd >= 0)
            folder.m_path = heldFolderPath(folder.m_fd);
    }
    return folder;
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_given(std::move(other.m_given)),
      m_path(std::move(other.m_path))
{}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    // Without this check, self-assignment would close the descriptor it then keeps.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_given = std::move(other.m_given);
        m_path = std::move(other.m_path);
    }
    return *this;
}

QString HeldFolder::shown(const QString &inside) const
{
    // With m_given "a/link" and m_path "b/real", "b/real/x" becomes "a/link/x"; "b/real" itself,
    // or any path outside it, comes back unchanged.
    if (m_path == m_given || !inside.startsWith(m_path + QLatin1Char('/')))
        return inside;
    return m_given + inside.mid(m_path.size());
}

bool HeldFolder::standsAt(const QString &path) const
{
    return m_fd >= 0 && kestova::standsAt(m_fd, path);
}

bool HeldFolder::standsAtItsName() const
{
    return standsAt(m_given);
}

std::optional<FolderIdentity> HeldFolder::identity() const
{
    if (m_fd < 0)
        return std::nullopt;
    return heldFolderIdentity(m_fd, m_given);
}

PackageLock::PackageLock(const QString &path, int waitMs)
{
    removeUnheldUserLocks();
    // Set once, so reopening after a swapped folder does not lengthen the wait; with 0 the lock is
    // tried once.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (!m_folder.isOpen()) {
            m_folder = HeldFolder(path);
            if (!m_folder.isOpen())
                return;
        }
        UserLock lock(m_folder.descriptor());
        // The folder stays open but unlocked, as folder() describes.
        if (lock.state() == UserLock::State::unavailable)
            return;
        if (lock.isHeld()) {
            // The save that held the lock may have put another package in
            // the place meanwhile: that one is the one to lock.
            if (m_folder.standsAtItsName()) {
                m_lock = std::move(lock);
                return;
            }
            // Cleared so that the next pass opens whatever now stands at the path.
            m_folder = HeldFolder();
            continue;
        }
        if (deadline.hasExpired()) {
            m_busy = true;
            return;
        }
        QThread::msleep(20);
    }
}

StagingFolder::StagingFolder(const QString &path, const HeldFolder *swapped, mode_t mode,
                             bool marked)
{
    // A save that cleans up may take the folder between its making and its
    // locking: then it is made again under another name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString made = stagingPathBeside(path);
        // Only EEXIST retries under another name; after eight tries m_error keeps the last error.
        if (mkdirAtPlace(made, mode) != 0) {
            m_error = errno;
            if (m_error == EEXIST)
                continue;
            return;
        }
        HeldFolder folder(made);
        if (!folder.isOpen()) {
            m_error = errno;
            unlinkAtPlace(made, AT_REMOVEDIR);
            return;
        }
        m_folder = std::move(folder);
        const auto unmake = [&] {
            unlinkAtPlace(made, AT_REMOVEDIR);
            release();
        };
        // Where nothing can be locked, nothing is taken for a leftover
        // either.
        m_lock = UserLock(m_folder.descriptor());
        // Busy means another save locked it first, and a moved name means it was taken; both are
        // undone and retried, leaving ENOENT if every try fails.
        if (m_lock.state() != UserLock::State::busy && m_folder.standsAtItsName()) {
            // Locked, it takes a name that proves it this very folder, so
            // that nothing put at its name later is ever taken for it. Until
            // then it stays empty.
            const std::optional<FolderIdentity> identity = m_folder.identity();
            if (!identity) {
                m_error = ENOENT;
            } else {
                m_path =
                    workPathBeside(path, *identity, swapped ? swapped->identity() : std::nullopt);
                // A name already taken fails here instead of being replaced.
                m_error = renameWithoutReplacing(made, m_path);
            }
            if (m_error != 0)
                unmake();
            else if (marked)
                markAsWork(m_folder.path());
            return;
        }
        unmake();
        m_error = ENOENT;
    }
}

StagingFolder::~StagingFolder()
{
    remove();
}

int StagingFolder::remove()
{
    if (!m_folder.isOpen())
        return 0;
    // Removes the held folder itself; after release a second call, such as the destructor's,
    // returns 0.
    const int error = removeHeldFolder(m_folder.descriptor(), m_path);
    release();
    return error;
}

void StagingFolder::keep()
{
    // Without removing, so the destructor's remove() then finds nothing open.
    release();
}

void StagingFolder::release()
{
    m_lock = UserLock();
    m_folder = HeldFolder();
}

} // namespace kestova
