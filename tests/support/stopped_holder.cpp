/*
 * Makes a process hold a file lock while stopped, and stops and resumes processes by signal.
 * StoppedLockHolder runs flock around a long sleep, polls /proc/locks until the file's inode shows
 * an FLOCK entry, makes the file look an hour old, and then sends the child SIGSTOP. end kills the
 * child and sends SIGCONT; the destructor calls end. Stopped sends SIGSTOP when it is built and
 * SIGCONT once, through goOn or its destructor.
 */
#include "support/stopped_holder.h"

#include "support/wait.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>

namespace kestova::test {

bool lockedByAnyone(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // /proc/locks names a lock's file as device:inode, so only the inode is matched: inode 1234
    // gives ":1234 ".
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino)) + ' ';
    const QList<QByteArray> lines = locks.readAll().split('\n');
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &line) {
        return line.contains("FLOCK") && line.contains(inode);
    });
}

StoppedLockHolder::StoppedLockHolder(const QString &path)
{
    m_program.start(QStringLiteral("flock"), {QStringLiteral("--no-fork"), path,
                                              QStringLiteral("sleep"), QStringLiteral("600")});
    if (!m_program.waitForStarted(expectedWaitMs) ||
        !runUntil([&] { return lockedByAnyone(path); }, expectedWaitMs)) {
        ADD_FAILURE() << "the lock was never held";
        return;
    }
    QFile lock(path);
    m_holds = lock.open(QIODevice::ReadOnly) &&
              lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                               QFileDevice::FileModificationTime) &&
              ::kill(pid_t(m_program.processId()), SIGSTOP) == 0;
}

void StoppedLockHolder::end()
{
    if (m_program.state() == QProcess::NotRunning)
        return;
    m_program.kill();
    ::kill(pid_t(m_program.processId()), SIGCONT);
    m_program.waitForFinished();
}

Stopped::Stopped(qint64 id) : m_id(id)
{
    EXPECT_EQ(::kill(pid_t(m_id), SIGSTOP), 0);
}

void Stopped::goOn()
{
    // Zeroing the id first means a second goOn, or the destructor after one, sends nothing.
    if (m_id > 0)
        ::kill(pid_t(std::exchange(m_id, 0)), SIGCONT);
}

} // namespace kestova::test
