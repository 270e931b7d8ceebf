#pragma once

#include <QProcess>
#include <QString>

namespace kestova::test {

// Whether some process holds a lock taken with flock on the file at `path`.
bool lockedByAnyone(const QString &path);

// A program of the user's that locks the file at `path` with flock, as
// Qt's lock files are locked, and is then stopped (in a debugger,
// suspended) until this goes. The lock file is made to look old, so that Qt
// takes it at once once the holder is gone, not only after its half minute.
class StoppedLockHolder
{
public:
    explicit StoppedLockHolder(const QString &path);
    ~StoppedLockHolder() { end(); }
    StoppedLockHolder(const StoppedLockHolder &) = delete;
    StoppedLockHolder &operator=(const StoppedLockHolder &) = delete;

    // Whether it holds the lock, stopped.
    bool holds() const { return m_holds; }
    // Kills the holder; the lock is free once this returns.
    void end();

private:
    QProcess m_program;
    bool m_holds = false;
};

// Stops the process `id` as Ctrl+Z or a debugger does, and lets it go on
// again when this goes.
class Stopped
{
public:
    explicit Stopped(qint64 id);
    ~Stopped() { goOn(); }
    Stopped(const Stopped &) = delete;
    Stopped &operator=(const Stopped &) = delete;

    void goOn();

private:
    qint64 m_id;
};

} // namespace kestova::test
