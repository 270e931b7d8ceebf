#include "disk_faults.h"

#include <QMutex>

#include <atomic>

namespace kestova {

namespace {

// A test's fault of the disk (see injectDiskFault and injectListingFault).

template <typename Fault> struct InjectedFault
{
    QMutex mutex;
    std::function<Fault> fault;
};

template <typename Fault> InjectedFault<Fault> &injected()
{
    static InjectedFault<Fault> instance;
    return instance;
}

using DiskFault = int(DiskStep, const QString &);
using ListingFault = int(const QString &, qsizetype);

// Folders are told apart by their device and number alone (see
// injectBlindFolders).
std::atomic_bool blindFolders = false;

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
    return state.fault ? state.fault(step, path) : 0;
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
    blindFolders = blind;
}

bool injectedBlindFolders()
{
    return blindFolders;
}

} // namespace kestova
