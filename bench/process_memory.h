#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <sys/types.h>

#include <algorithm>

namespace kestova {

// The resident memory of one process in kibibytes, as its VmRSS line in
// /proc says; -1 when the process is gone. Child processes are not counted.
inline qint64 residentKibibytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The proportional memory of one process in kibibytes (its own pages, and its
// share of those it shares), as its smaps_rollup says; -1 when it is gone.
inline qint64 proportionalKibibytes(pid_t pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The web engine's helper processes descended from `root`: its zygotes and
// utility processes, and the page renderers the zygote forks, which keep
// the zygote's command line.
struct WebEngineProcesses
{
    qsizetype all = 0;
    qsizetype renderers = 0;
    // Their proportional memory together.
    qint64 kibibytes = 0;
};

inline WebEngineProcesses webEngineProcesses(pid_t root)
{
    QHash<pid_t, pid_t> parents;
    QSet<pid_t> helpers;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …"; the name may hold spaces and parentheses.
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> rest = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        parents.insert(pid, pid_t(rest.value(1).toInt()));
        if (command.readAll().contains("QtWebEngineProcess"))
            helpers.insert(pid);
    }
    WebEngineProcesses found;
    for (const pid_t helper : std::as_const(helpers)) {
        for (pid_t up = parents.value(helper); up > 1; up = parents.value(up)) {
            if (up == root) {
                ++found.all;
                found.renderers += helpers.contains(parents.value(helper)) ? 1 : 0;
                found.kibibytes += std::max<qint64>(proportionalKibibytes(helper), 0);
                break;
            }
        }
    }
    return found;
}

} // namespace kestova
