/*
 * Reaches paths for the *at system calls. An ordinary path goes as it is, relative to the working
 * folder. A path of the form heldFolderPath gives is walked from that descriptor one name at a
 * time, without following links or accepting "..", and its last name is used at the folder
 * reached. Each wrapper builds a DiskPlace and either fails like the system call with its error or
 * runs the call while the place holds its folder open.
 */
#include "disk_place.h"

#include "document/disk_faults.h"
#include "document/package_entry.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kestova {

namespace {

constexpr char heldPrefix[] = "/proc/self/fd/";

// The descriptor a held folder's path names and where the rest of the path
// begins; nothing for any other path.
std::optional<std::pair<int, qsizetype>> heldFolderOf(const QByteArray &path)
{
    constexpr qsizetype prefixLength = sizeof heldPrefix - 1;
    if (!path.startsWith(heldPrefix))
        return std::nullopt;
    qsizetype end = prefixLength;
    int fd = 0;
    // At most nine digits, so the number stays within int; a tenth digit fails the "/." test that
    // follows.
    while (end < path.size() && path[end] >= '0' && path[end] <= '9' && end - prefixLength < 9)
        fd = fd * 10 + (path[end++] - '0');
    // "/proc/self/fd/7/./a" gives 7, with the rest starting at "/a"; "/proc/self/fd/7/.." and
    // "/proc/self/fd/7/.x" are refused.
    if (end == prefixLength || !QByteArrayView(path).sliced(end).startsWith("/.") ||
        (path.size() > end + 2 && path[end + 2] != '/')) {
        return std::nullopt;
    }
    return std::pair{fd, end + 2};
}

} // namespace

QString heldFolderPath(int fd)
{
    return QLatin1String(heldPrefix) + QString::number(fd) + QStringLiteral("/.");
}

DiskPlace::DiskPlace(const QString &path) : m_folder(AT_FDCWD)
{
    const QByteArray encoded = encodedPath(path);
    const auto held = heldFolderOf(encoded);
    if (!held) {
        m_name = encoded;
        return;
    }
    // "/proc/self/fd/7/./a//./b" leaves [a, b]: b is the name and a is opened from 7. With nothing
    // left, the name is ".".
    QList<QByteArray> parts = encoded.sliced(held->second).split('/');
    parts.removeAll(QByteArray());
    parts.removeAll(QByteArray("."));
    m_folder = held->first;
    m_name = parts.isEmpty() ? QByteArray(".") : parts.takeLast();
    if (m_name == "..") {
        m_error = EINVAL;
        return;
    }
    for (const QByteArray &part : std::as_const(parts)) {
        const int next = part == ".." ? -1
                                      : ::openat(m_folder, part.constData(),
                                                 O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is taken before close can change it. Each folder opened here is closed once the
        // next has been tried, and the caller's held descriptor is never closed.
        const int reason = part == ".." ? EINVAL : errno;
        if (m_opened >= 0)
            ::close(std::exchange(m_opened, -1));
        if (next < 0) {
            m_error = reason;
            m_folder = -1;
            return;
        }
        m_folder = m_opened = next;
    }
}

DiskPlace::~DiskPlace()
{
    if (m_opened >= 0)
        ::close(m_opened);
}

namespace {

// Runs `call` at the place of `path`, or fails with why it cannot be reached.
template <typename Call> int atPlace(const QString &path, Call call)
{
    const DiskPlace place(path);
    if (place.error() != 0) {
        // The place's error becomes errno and -1 is returned, as a failing call would do.
        errno = place.error();
        return -1;
    }
    return call(place);
}

} // namespace

int openAtPlace(const QString &path, int flags, mode_t mode)
{
    return atPlace(path, [&](const DiskPlace &place) {
        return ::openat(place.folder(), place.name(), flags | O_CLOEXEC, mode);
    });
}

int lstatAtPlace(const QString &path, struct stat &info)
{
    return atPlace(path, [&](const DiskPlace &place) {
        return ::fstatat(place.folder(), place.name(), &info, AT_SYMLINK_NOFOLLOW);
    });
}

int mkdirAtPlace(const QString &path, mode_t mode)
{
    return atPlace(path, [&](const DiskPlace &place) {
        return ::mkdirat(place.folder(), place.name(), mode);
    });
}

int unlinkAtPlace(const QString &path, int flags)
{
    return atPlace(path, [&](const DiskPlace &place) {
        return ::unlinkat(place.folder(), place.name(), flags);
    });
}

namespace {

// Empties the folder at `path`, which a rename just put there, where a test
// makes the disk lose what a renamed folder holds (see injectRenameLoss).
void loseWhatATestLoses(const QString &path)
{
    if (!injectedRenameLoss(path) || diskKind(path) != DiskKind::directory)
        return;
    for (const QString &name : childNames(path))
        removeFromDisk(path + QLatin1Char('/') + name);
}

} // namespace

int renameAtPlaces(const QString &from, const QString &to, unsigned int flags)
{
    // The calls are nested so that both places hold their folders open during the rename.
    const int result = atPlace(from, [&](const DiskPlace &source) {
        return atPlace(to, [&](const DiskPlace &target) {
            return ::renameat2(source.folder(), source.name(), target.folder(), target.name(),
                               flags);
        });
    });
    if (result == 0) {
        loseWhatATestLoses(to);
        // An exchange moves something to each name, so both names are checked.
        if (flags & RENAME_EXCHANGE)
            loseWhatATestLoses(from);
    }
    return result;
}

int openBeneath(int folder, const QStringList &names)
{
    // A fresh descriptor of `folder`, so that closing it never closes the caller's.
    int at = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; at >= 0 && i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(QLatin1Char('/')) ||
            name.contains(QChar(0))) {
            ::close(at);
            errno = EINVAL;
            return -1;
        }
        // Opening a pipe waits for its writer: the last name opens without
        // waiting, and is then taken only as a folder or a regular file.
        const int kind = i + 1 < names.size() ? O_DIRECTORY : O_NONBLOCK | O_NOCTTY;
        const int next =
            ::openat(at, encodedPath(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | kind);
        // errno is kept across close, so a failed open reports its own reason.
        const int reason = errno;
        ::close(at);
        errno = reason;
        at = next;
    }
    struct stat status = {};
    // Any other kind, such as a pipe or a device, is refused with EACCES.
    if (at >= 0 &&
        (::fstat(at, &status) != 0 || (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)))) {
        ::close(at);
        errno = EACCES;
        return -1;
    }
    // Non-blocking mode was only for the open; after it, reads wait as usual.
    if (at >= 0)
        ::fcntl(at, F_SETFL, ::fcntl(at, F_GETFL) & ~O_NONBLOCK);
    return at;
}

bool isLinkAt(const QString &path)
{
    struct stat info
    {
    };
    // This is also false when the path cannot be reached.
    return lstatAtPlace(path, info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace kestova
