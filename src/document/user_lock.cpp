#include "user_lock.h"

#include "document/package_entry.h"
#include "document/user_secret.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestova {

namespace {

// The folder of the locks, made when needed: a folder of this user's that
// nobody else may enter, or -1.
int openLockFolder()
{
    const QString config = userConfigFolder();
    if (config.isEmpty() || !QDir().mkpath(config))
        return -1;
    const QByteArray path = QFile::encodeName(config + QStringLiteral("/locks"));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat info
    {
    };
    if (::fstat(folder, &info) != 0 || info.st_uid != ::geteuid() ||
        ((info.st_mode & 077) != 0 && ::fchmod(folder, 0700) != 0)) {
        ::close(folder);
        return -1;
    }
    return folder;
}

// How long a taking waits for the turn. Those who keep it do so for a
// moment; one that keeps it longer has stopped while it held it (in a
// debugger, suspended), and is not waited for: a taking then goes on
// without the turn.
constexpr int turnWaitMs = 2000;
// Once a wait for the turn has run out, later takings wait only this long,
// until one has the turn again, so that a save's several takings do not
// each wait the whole while.
constexpr int turnWaitMsOnceStuck = 100;
// How many takings waited the whole while (see sweepTurnWaitsRunOut).
std::atomic<int> wholeTurnWaits = 0;

// The turn that keeps the sweep of removeUnheldUserLocks apart from the
// taking of a lock, shared by those taking locks and exclusive to a sweep:
// the sweep tells a lock nobody holds by holding it for a moment, and a
// program taking that lock right then would find it busy. A sweep never
// waits for it: one that cannot have it at once is left for a later one. A
// taking waits for it a short while (see turnWaitMs). Where the turn cannot
// be had, locks are taken without it, and not swept.
class SweepTurn
{
public:
    SweepTurn(int folder, int operation)
        : m_file(::openat(folder, ".sweep", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        if (m_file < 0)
            return;
        static std::atomic<bool> stuck = false;
        const bool sweeping = operation == LOCK_EX;
        const int limit = sweeping ? 0 : stuck ? turnWaitMsOnceStuck : turnWaitMs;
        const QDeadlineTimer deadline(limit);
        bool busy = false;
        for (int pause = 1;; pause = std::min(pause * 2, 20)) {
            if (::flock(m_file, operation | LOCK_NB) == 0) {
                if (!sweeping)
                    stuck = false;
                return;
            }
            if (errno == EINTR)
                continue;
            busy = errno == EWOULDBLOCK;
            if (!busy || deadline.hasExpired())
                break;
            QThread::msleep(pause);
        }
        if (!sweeping)
            stuck = busy;
        if (busy && limit == turnWaitMs)
            ++wholeTurnWaits;
        ::close(std::exchange(m_file, -1));
    }
    ~SweepTurn()
    {
        if (m_file >= 0)
            ::close(m_file);
    }
    SweepTurn(const SweepTurn &) = delete;
    SweepTurn &operator=(const SweepTurn &) = delete;

    bool isHeld() const { return m_file >= 0; }

private:
    int m_file;
};

} // namespace

UserLock::UserLock(int fd)
{
    struct stat target
    {
    };
    if (::fstat(fd, &target) != 0)
        return;
    m_folder = openLockFolder();
    if (m_folder < 0)
        return;
    m_name = QByteArray::number(quint64(target.st_dev), 16) + '-' +
             QByteArray::number(quint64(target.st_ino), 16);
    const SweepTurn turn(m_folder, LOCK_SH);
    // A holder removes the file as it lets go: a file locked after that
    // stands for nothing, and the one at the name now is the lock.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int file =
            ::openat(m_folder, m_name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0)
            break;
        int locked;
        while ((locked = ::flock(file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(file);
            if (busy)
                m_state = State::busy;
            break;
        }
        if (standsAt(file, m_folder, m_name.constData())) {
            m_file = file;
            m_state = State::held;
            return;
        }
        ::close(file);
        // Holders came and went all the while.
        m_state = State::busy;
    }
    ::close(std::exchange(m_folder, -1));
}

UserLock::~UserLock()
{
    release();
}

UserLock::UserLock(UserLock &&other) noexcept
    : m_state(std::exchange(other.m_state, State::unavailable)),
      m_folder(std::exchange(other.m_folder, -1)), m_file(std::exchange(other.m_file, -1)),
      m_name(std::move(other.m_name))
{}

UserLock &UserLock::operator=(UserLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::exchange(other.m_state, State::unavailable);
        m_folder = std::exchange(other.m_folder, -1);
        m_file = std::exchange(other.m_file, -1);
        m_name = std::move(other.m_name);
    }
    return *this;
}

void UserLock::release()
{
    if (m_file >= 0) {
        ::unlinkat(m_folder, m_name.constData(), 0);
        ::close(std::exchange(m_file, -1));
    }
    if (m_folder >= 0)
        ::close(std::exchange(m_folder, -1));
    if (m_state == State::held)
        m_state = State::unavailable;
}

int sweepTurnWaitsRunOut()
{
    return wholeTurnWaits;
}

void removeUnheldUserLocks()
{
    const int folder = openLockFolder();
    if (folder < 0)
        return;
    // One sweep at a time, and none while a lock is being taken.
    const SweepTurn turn(folder, LOCK_EX);
    if (!turn.isHeld()) {
        ::close(folder);
        return;
    }
    const int listed = ::dup(folder);
    DIR *dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        ::close(folder);
        return;
    }
    while (const dirent *item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue;
        // Taken, it is nobody else's; one who opened it meanwhile finds it
        // gone from its name once it gets it, and takes another.
        const int file = ::openat(folder, item->d_name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (file < 0)
            continue;
        if (::flock(file, LOCK_EX | LOCK_NB) == 0 && standsAt(file, folder, item->d_name))
            ::unlinkat(folder, item->d_name, 0);
        ::close(file);
    }
    ::closedir(dir);
    ::close(folder);
}

} // namespace kestova
