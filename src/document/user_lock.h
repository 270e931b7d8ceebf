#pragma once

#include <QByteArray>

namespace kestova {

// A lock that only this user's Kestova takes (see user_secret.h): a file
// locked with flock, named by the identity of what it stands for, in the
// folder "locks" of userConfigFolder(), which the user alone may enter. No
// process of another user can take it or keep it, however much of the
// user's files it may read; a lock on the file or folder itself would be
// theirs to take. The file goes when its holder lets go; a holder that was
// killed lets go with its end, and the next holder removes the file.
class UserLock
{
public:
    enum class State {
        held,
        // Another program of this user holds it.
        busy,
        // There is no folder of this user's for locks, or its file system
        // cannot lock: nothing can be held.
        unavailable,
    };

    UserLock() = default;
    // Tries once, without waiting, to take the lock standing for the file
    // or folder open at `fd`.
    explicit UserLock(int fd);
    ~UserLock();
    UserLock(UserLock &&other) noexcept;
    UserLock &operator=(UserLock &&other) noexcept;
    UserLock(const UserLock &) = delete;
    UserLock &operator=(const UserLock &) = delete;

    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::held; }

private:
    void release();

    State m_state = State::unavailable;
    // The folder of the locks and the file held in it.
    int m_folder = -1;
    int m_file = -1;
    QByteArray m_name;
};

// Removes the files of locks that nobody holds: those of programs that were
// killed while they held them. While another program sweeps or takes a lock
// it does nothing, and leaves them to a later sweep.
void removeUnheldUserLocks();

// For tests: how many times a taking of a lock in this program has waited
// the whole while for the turn that keeps sweeps and takings apart, and gone
// on without it. A program stopped while it holds the turn is waited for so
// once, not at every taking, until the turn is had again.
int sweepTurnWaitsRunOut();

} // namespace kestova
