// The disk steps that put the pieces of a save, and a package written
// anew, in their places, and take them back where a step fails.
#include "work_folder.h"

#include "document/disk_faults.h"
#include "document/disk_place.h"

#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// Renames `from` to `to`, replacing what is there; 0 or an errno value.
int renameReplacing(const QString &from, const QString &to)
{
    if (const int fault = injectedDiskFault(DiskStep::rename, to))
        return fault;
    return renameAtPlaces(from, to, 0) == 0 ? 0 : errno;
}

// Swaps what is at `staged` and `target`, in one step where the file system
// can. Elsewhere a file takes the place of another in one step (what it
// replaced is gone then), and a directory at `target` first steps aside
// under a name of asidePathBeside, so that a crash in between leaves it
// whole there, to be put back by removeSaveLeftovers. 0 or an errno value;
// on failure both are where they were.
int swapPlaces(const QString &staged, const QString &target)
{
    const int error = exchangePaths(staged, target);
    if (error != EINVAL)
        return error;
    if (diskKind(staged) == DiskKind::file && diskKind(target) == DiskKind::file)
        return renameReplacing(staged, target);
    const std::optional<FileIdentity> replacement = diskIdentity(staged);
    const std::optional<FolderIdentity> replaced = folderIdentity(target);
    if (!replacement || !replaced)
        return ENOENT;
    const QString aside = asidePathBeside(target, *replaced, *replacement);
    if (const int setAside = renameWithoutReplacing(target, aside))
        return setAside;
    if (const int moved = renameWithoutReplacing(staged, target)) {
        renameWithoutReplacing(aside, target);
        return moved;
    }
    renameWithoutReplacing(aside, staged);
    return 0;
}

// A folder that moves into another folder changes (its ".." does), which a
// folder of this user's that is closed to changes (kept read-only, as a
// copy keeps it) allows only while it is open to them: so it is, for the
// move alone, through the folder itself wherever the move leaves it.
class OpenWhileMoved
{
public:
    explicit OpenWhileMoved(const QString &path)
    {
        struct stat info
        {
        };
        if (lstatAtPlace(path, info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
            (info.st_mode & S_IWUSR) != 0) {
            return;
        }
        m_fd = openAtPlace(path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
        m_mode = info.st_mode & 07777;
        if (m_fd >= 0 && ::chmod(openedPath().constData(), m_mode | S_IWUSR) != 0)
            ::close(std::exchange(m_fd, -1));
    }
    ~OpenWhileMoved()
    {
        if (m_fd < 0)
            return;
        ::chmod(openedPath().constData(), m_mode);
        ::close(m_fd);
    }
    OpenWhileMoved(const OpenWhileMoved &) = delete;
    OpenWhileMoved &operator=(const OpenWhileMoved &) = delete;

private:
    QByteArray openedPath() const { return "/proc/self/fd/" + QByteArray::number(m_fd); }

    int m_fd = -1;
    mode_t m_mode = 0;
};

// What stands at a path: its kind and, for a folder, the paths of all
// that is below it.
struct Contents
{
    DiskKind kind = DiskKind::missing;
    QSet<QString> below;
};

// Adds the paths of all below the folder at `path` to `below`, as paths
// below `relative`.
void addBelow(const QString &path, const QString &relative, QSet<QString> &below)
{
    for (const QString &name : childNames(path)) {
        const QString child = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
        below.insert(child);
        if (const QString inside = path + QLatin1Char('/') + name;
            diskKind(inside) == DiskKind::directory) {
            addBelow(inside, child, below);
        }
    }
}

Contents contentsAt(const QString &path)
{
    Contents contents{diskKind(path), {}};
    if (contents.kind == DiskKind::directory)
        addBelow(path, QString(), contents.below);
    return contents;
}

// Whether all of `contents` stands at `path`, where a rename put it: a
// disk may lose what a renamed folder holds.
bool standsWhole(const Contents &contents, const QString &path)
{
    if (diskKind(path) != contents.kind)
        return false;
    if (contents.below.isEmpty())
        return true;
    return contentsAt(path).below.contains(contents.below);
}

} // namespace

int Placement::place(const QString &staged, const QString &target, bool replace)
{
    if (const int fault = injectedDiskFault(DiskStep::place, target))
        return fault;
    const OpenWhileMoved moved(staged);
    const Contents contents = contentsAt(staged);
    if (!replace || diskKind(target) == DiskKind::missing) {
        if (const int error = renameWithoutReplacing(staged, target))
            return error;
        if (!standsWhole(contents, target)) {
            renameWithoutReplacing(target, staged);
            return lostInRename;
        }
        m_placed.append({staged, target, false});
        return 0;
    }
    if (const int error = swapPlaces(staged, target))
        return error;
    // A file that replaced another without a swap has nothing to take back.
    const bool swapped = diskKind(staged) != DiskKind::missing;
    if (!standsWhole(contents, target)) {
        if (swapped)
            swapPlaces(staged, target);
        return lostInRename;
    }
    if (swapped)
        m_placed.append({staged, target, true});
    return 0;
}

int Placement::clear(const QString &target, const QString &into)
{
    if (const int fault = injectedDiskFault(DiskStep::place, target))
        return fault;
    const int error = renameWithoutReplacing(target, into);
    if (error == 0)
        m_placed.append({target, into, false});
    return error;
}

void Placement::takeBack()
{
    while (!m_placed.isEmpty()) {
        const Placed placed = m_placed.takeLast();
        const OpenWhileMoved moved(placed.target);
        if (placed.swapped)
            swapPlaces(placed.staged, placed.target);
        else
            renameWithoutReplacing(placed.target, placed.staged);
    }
}

Placing placeWritten(const StagingFolder &written, const QString &place, const HeldFolder *replaced)
{
    using Found = Placing::Found;
    const QString &from = written.namePath();
    if (const int fault = injectedDiskFault(DiskStep::place, place))
        return {fault};
    if (!written.standsAt(from))
        return {0, Found::notWritten};
    const Contents contents = contentsAt(from);
    // What went where is checked once it is there, and goes back when it is
    // not what was meant, or not whole.
    const auto putBack = [](Found found, const QString &at, const std::function<int()> &back) {
        return Placing{0, found, {}, back() == 0 ? QString() : at};
    };
    const auto lost = [&](const QString &at, const std::function<int()> &back) {
        Placing failed = putBack(Found::expected, at, back);
        failed.error = lostInRename;
        return failed;
    };
    if (!replaced) {
        if (const int error = renameWithoutReplacing(from, place))
            return error == EEXIST ? Placing{0, Found::notReplaced} : Placing{error};
        const auto back = [&] { return renameWithoutReplacing(place, from); };
        if (!written.standsAt(place))
            return putBack(Found::notWritten, place, back);
        return standsWhole(contents, place) ? Placing{} : lost(place, back);
    }
    const int error = exchangePaths(from, place);
    if (error == 0) {
        const bool wentIn = written.standsAt(place);
        const auto back = [&] { return exchangePaths(from, place); };
        if (!wentIn || !replaced->standsAt(from))
            return putBack(wentIn ? Found::notReplaced : Found::notWritten, from, back);
        return standsWhole(contents, place) ? Placing{0, Found::expected, from} : lost(from, back);
    }
    if (error != EINVAL)
        return {error};
    const std::optional<FolderIdentity> identity = replaced->identity();
    const std::optional<FileIdentity> replacement = diskIdentity(from);
    if (!identity || !replacement)
        return {ENOENT};
    const QString aside = asidePathBeside(place, *identity, *replacement);
    if (const int setAside = renameWithoutReplacing(place, aside))
        return {setAside};
    const auto backFromAside = [&] { return renameWithoutReplacing(aside, place); };
    if (!replaced->standsAt(aside))
        return putBack(Found::notReplaced, aside, backFromAside);
    // Something put at the place once it stood empty is left there too.
    if (const int moved = renameWithoutReplacing(from, place)) {
        const bool taken = moved == EEXIST;
        Placing failed =
            putBack(taken ? Found::notReplaced : Found::expected, aside, backFromAside);
        failed.error = taken ? 0 : moved;
        return failed;
    }
    const auto back = [&] {
        const int backAgain = renameWithoutReplacing(place, from);
        return backAgain != 0 ? backAgain : backFromAside();
    };
    if (!written.standsAt(place))
        return putBack(Found::notWritten, aside, back);
    if (!standsWhole(contents, place))
        return lost(aside, back);
    // The folder replaced goes where the folder written was, to go as it;
    // where it cannot, the next cleaning removes it, its replacement being
    // in its place.
    return {0, Found::expected, renameWithoutReplacing(aside, from) == 0 ? from : aside};
}

int renameWithoutReplacing(const QString &from, const QString &to)
{
    if (const int fault = injectedDiskFault(DiskStep::rename, to))
        return fault;
    if (renameAtPlaces(from, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system without the flag: a plain rename would empty an existing
    // empty folder's place silently, so look first.
    if (diskKind(to) != DiskKind::missing)
        return EEXIST;
    return renameAtPlaces(from, to, 0) == 0 ? 0 : errno;
}

int exchangePaths(const QString &first, const QString &second)
{
    if (const int fault = injectedDiskFault(DiskStep::exchange, second))
        return fault;
    return renameAtPlaces(first, second, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

} // namespace kestova
