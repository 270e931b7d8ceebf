/*
 * Keeps the faults that tests inject into disk steps. Each kind of fault function lives in its own
 * static, made on first use and chosen by its signature, with its own mutex so that a test can set
 * it while code on another thread asks it. The two switches are atomics read without a lock.
 * Askers get 0 or false while no function is set.
 */
#include "disk_faults.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <climits>
#include <unistd.h>

namespace kestova {

namespace {

// A test's fault of the disk (see injectDiskFault and injectListingFault).

template <typename Fault> struct InjectedFault
{
    QMutex mutex;
    std::function<Fault> fault;
};

// One instance per signature type, so the four fault kinds never share a mutex.
template <typename Fault> InjectedFault<Fault> &injected()
{
    static InjectedFault<Fault> instance;
    return instance;
}

using DiskFault = int(DiskStep, const QString &);
using RenameLoss = bool(const QString &);
using ListingFault = int(const QString &, qsizetype);
using AttributeFault = int(DiskAttribute, const QString &);

// Folders are told apart by their device and number alone (see
// injectBlindFolders).
std::atomic_bool blindFolders = false;
// Files and folders are told by their paths (see injectFoldersToldByPath).
std::atomic_bool foldersByPath = false;

} // namespace

void injectDiskFault(std::function<int(DiskStep, const QString &)> fault)
{
    InjectedFault<DiskFault> &state = injected<DiskFault>();
    const QMutexLocker locker(&state.mutex);
    state.fault = std::move(fault);
}

int injectedDiskFault(DiskStep step, const QString &path)
{
    InjectedFault<DiskFault> &state = injected<DiskFault>();
    const QMutexLocker locker(&state.mutex);
    // The fault runs with the mutex held, so it must not call back into the same hook: QMutex is
    // not recursive.
    return state.fault ? state.fault(step, path) : 0;
}

void injectRenameLoss(std::function<bool(const QString &)> losing)
{
    InjectedFault<RenameLoss> &state = injected<RenameLoss>();
    const QMutexLocker locker(&state.mutex);
    state.fault = std::move(losing);
}

bool injectedRenameLoss(const QString &path)
{
    InjectedFault<RenameLoss> &state = injected<RenameLoss>();
    const QMutexLocker locker(&state.mutex);
    return state.fault && state.fault(path);
}

void injectAttributeFault(std::function<int(DiskAttribute, const QString &)> fault)
{
    InjectedFault<AttributeFault> &state = injected<AttributeFault>();
    const QMutexLocker locker(&state.mutex);
    state.fault = std::move(fault);
}

int injectedAttributeFault(DiskAttribute attribute, int fd)
{
    InjectedFault<AttributeFault> &state = injected<AttributeFault>();
    const QMutexLocker locker(&state.mutex);
    if (!state.fault)
        return 0;
    // The path is read from the descriptor's /proc link. readlink writes no terminating zero and
    // gives -1 on failure; clamping at 0 turns a failure into an empty path, and left() cuts off
    // the zero padding.
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray path(PATH_MAX, '\0');
    const ssize_t size = ::readlink(opened.constData(), path.data(), size_t(path.size()));
    return state.fault(attribute, QFile::decodeName(path.left(std::max<ssize_t>(size, 0))));
}

void injectListingFault(std::function<int(const QString &, qsizetype)> fault)
{
    InjectedFault<ListingFault> &state = injected<ListingFault>();
    const QMutexLocker locker(&state.mutex);
    state.fault = std::move(fault);
}

int injectedListingFault(const QString &folder, qsizetype namesRead)
{
    InjectedFault<ListingFault> &state = injected<ListingFault>();
    const QMutexLocker locker(&state.mutex);
    return state.fault ? state.fault(folder, namesRead) : 0;
}

void injectBlindFolders(bool blind)
{
    // Atomic so that a flag set by a test can be read from any thread without a mutex.
    blindFolders = blind;
}

bool injectedBlindFolders()
{
    return blindFolders;
}

void injectFoldersToldByPath(bool byPath)
{
    foldersByPath = byPath;
}

bool injectedFoldersToldByPath()
{
    return foldersByPath;
}

} // namespace kestova
