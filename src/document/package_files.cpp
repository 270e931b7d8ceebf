// Reading, writing and copying whole files of a package: never through a
// link, and never leaving a part of a file at its name.
#include "package_entry.h"

#include "document/disk_faults.h"
#include "document/disk_place.h"
#include "document/work_folder.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// Writes all of `size` bytes; 0 or an errno value.
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// Writes a new file beside `path` with what `fill` puts into it, then renames
// it over `path`. `fill` returns 0 or an errno value. A file that is to get
// attributes of its own (`closed`) is made open to its owner alone until
// `fill` has given them, so that it is never more open than they are.
// `sync` makes sure that a lost power never leaves the new name on an empty
// file; a copy of a file that stays where it was needs no such care.
template <typename Fill>
std::optional<DiskFailure> writeThroughStagingFile(const QString &path, bool sync, bool closed,
                                                   Fill fill)
{
    if (const int fault = injectedDiskFault(DiskStep::write, path))
        return DiskFailure{path, fault};
    // A link or folder at `path` is replaced: the rename below puts a file in
    // its place, and nothing is ever written through a link.
    if (const DiskKind existing = diskKind(path);
        existing == DiskKind::directory || existing == DiskKind::other) {
        removeFromDisk(path);
    }
    // The new file is made in the very folder that the name lies in, which
    // is reached once, so that both steps happen there.
    const DiskPlace place(path);
    if (place.error() != 0)
        return DiskFailure{path, place.error()};
    const QByteArray staging = encodedPath(QFileInfo(stagingPathBeside(path)).fileName());
    const int fd =
        ::openat(place.folder(), staging.constData(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, closed ? 0600 : 0666);
    if (fd < 0)
        return DiskFailure{path, errno};
    int error = fill(fd);
    if (error == 0 && sync && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 &&
        ::renameat(place.folder(), staging.constData(), place.folder(), place.name()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(place.folder(), staging.constData(), 0);
        return DiskFailure{path, error};
    }
    return std::nullopt;
}

// Copies the `length` bytes at `offset` of the file open at `source` to the
// same place in `target`: in the system, which shares the blocks where the
// file system can, else through a buffer. 0 or an errno value; `sourceError`
// tells when reading failed.
int copyRange(int source, int target, off_t offset, off_t length, int &sourceError)
{
    bool inSystem = true;
    while (length > 0) {
        if (inSystem) {
            loff_t from = offset;
            loff_t to = offset;
            const ssize_t copied = ::copy_file_range(source, &from, target, &to, size_t(length), 0);
            if (copied > 0) {
                offset += copied;
                length -= copied;
                continue;
            }
            if (copied == 0)
                return 0;
            if (errno == EINTR)
                continue;
            // Between file systems, or where the system cannot.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
                errno != EBADF) {
                return errno;
            }
            inSystem = false;
        }
        char buffer[64 * 1024];
        const ssize_t got =
            ::pread(source, buffer, size_t(std::min<off_t>(length, sizeof buffer)), offset);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            sourceError = errno;
            return sourceError;
        }
        if (::lseek(target, offset, SEEK_SET) < 0)
            return errno;
        if (const int error = writeAll(target, buffer, got))
            return error;
        offset += got;
        length -= got;
    }
    return 0;
}

// Gives the copy open at `fd`, to go to `path`, the length `size` of its
// file, which holes at the end leave it short of. A copy that has it
// already asks nothing of the disk: setting it is a formality that a disk
// may refuse (FAT through fusefat refuses every truncate). Where setting it
// is refused, a zero written as its last byte, as the hole reads, gives it.
// 0 or an errno value.
int giveLength(int fd, off_t size, const QString &path)
{
    struct stat now
    {
    };
    if (::fstat(fd, &now) != 0)
        return errno;
    if (now.st_size == size)
        return 0;
    int error = injectedDiskFault(DiskStep::truncate, path);
    if (error == 0 && ::ftruncate(fd, size) != 0)
        error = errno;
    if (error == 0 || now.st_size > size)
        return error;
    const char zero = 0;
    return ::pwrite(fd, &zero, 1, size - 1) == 1 ? 0 : errno;
}

// Fresh memory is mapped in a page at a time when first touched, which for a
// file of megabytes (a preview, a photo) took longer than reading it. The
// whole 2 MB blocks of a large buffer ask for huge pages instead; the system
// may ignore the hint.
void preferHugePages(QByteArray &buffer)
{
    constexpr quintptr hugePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<quintptr>(buffer.data());
    const quintptr from = (start + hugePage - 1) & ~(hugePage - 1);
    const quintptr to = (start + quintptr(buffer.size())) & ~(hugePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// Opens the regular file at `path` for reading, with what fstat tells of it
// in `info`; -1 with errno set otherwise. O_NOFOLLOW refuses a link in the
// last place; anything but a regular file (a fifo would block, a device
// would never end, a socket cannot be opened) is refused as notRegularFile.
int openRegularFile(const QString &path, struct stat &info)
{
    const int fd = openAtPlace(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        struct stat there
        {
        };
        const bool special = error != ELOOP && lstatAtPlace(path, there) == 0 &&
                             !S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode);
        errno = special ? notRegularFile : error;
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = notRegularFile;
        return -1;
    }
    return fd;
}

// Copies the file at `from` to `to` (see copyFileAtomically) once; a copy
// of a file that changed or was replaced meanwhile is not put at `to`, and
// `changed` tells so.
std::optional<DiskFailure> copyOnce(const QString &from, const QString &to, bool &changed)
{
    const auto readError = [&to](int error) { return DiskFailure{to, error, true}; };
    // What replaced the file since it was listed may be a device that never
    // ends: only a regular file is copied.
    struct stat info
    {
    };
    const int source = openRegularFile(from, info);
    if (source < 0)
        return readError(errno);
    int sourceError = 0;
    const auto failure = writeThroughStagingFile(to, false, true, [&](int target) {
        if (::ioctl(target, FICLONE, source) != 0) {
            for (off_t offset = 0; offset < info.st_size;) {
                // Where the system tells no holes, the whole file is data.
                off_t data = ::lseek(source, offset, SEEK_DATA);
                if (data < 0 && errno == ENXIO)
                    break;
                if (data < 0)
                    data = offset;
                off_t hole = ::lseek(source, data, SEEK_HOLE);
                if (hole < 0)
                    hole = info.st_size;
                if (const int error = copyRange(source, target, data, hole - data, sourceError))
                    return error;
                offset = std::max(hole, offset + 1);
            }
            // The holes at the end come with the size.
            if (const int error = giveLength(target, info.st_size, to))
                return error;
        }
        // Another program may have written to the file meanwhile (shortened
        // it, above all, which the size set above would fill with zeros) or
        // put another in its place: such a copy is not the file's.
        struct stat now
        {
        };
        const FileIdentity copied = identityOf(info);
        changed =
            ::fstat(source, &now) != 0 || identityOf(now) != copied || diskIdentity(from) != copied;
        return changed ? ECANCELED : giveAttributes(target, attributesOf(info), source);
    });
    ::close(source);
    return sourceError != 0 ? readError(sourceError) : failure;
}

} // namespace

std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit, int *error)
{
    const auto fail = [error](int reason) -> std::optional<QByteArray> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    struct stat info
    {
    };
    const int fd = openRegularFile(path, info);
    if (fd < 0)
        return fail(errno);
    if (info.st_size > limit) {
        ::close(fd);
        return fail(EFBIG);
    }
    // The size may change while reading: read what fstat promised, then on
    // in chunks, never past the limit.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    preferHugePages(bytes);
    qsizetype filled = 0;
    int reason = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            reason = got < 0 ? errno : 0;
            break;
        }
        filled += got;
    }
    bytes.truncate(filled);
    while (reason == 0 && bytes.size() <= limit) {
        char chunk[64 * 1024];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            reason = got < 0 ? errno : 0;
            break;
        }
        bytes.append(chunk, got);
    }
    ::close(fd);
    if (reason != 0)
        return fail(reason);
    if (bytes.size() > limit)
        return fail(EFBIG);
    return bytes;
}

std::optional<DiskFailure> writeFileAtomically(const QString &path, const QByteArray &contents,
                                               bool durable, const PackageEntry *like)
{
    const std::optional<FileAttributes> attributes =
        like ? like->attributes() : std::optional<FileAttributes>();
    return writeThroughStagingFile(path, durable, attributes.has_value(), [&](int fd) {
        if (const int error = writeAll(fd, contents.constData(), contents.size()))
            return error;
        if (!attributes)
            return 0;
        // What is written anew takes only the access of what it replaces.
        const int from = like->attributesFrom().isEmpty()
                             ? -1
                             : openAtPlace(like->attributesFrom(), O_PATH | O_NOFOLLOW);
        const int error = giveAttributes(fd, *attributes, from);
        if (from >= 0)
            ::close(from);
        return error;
    });
}

std::optional<DiskFailure> copyFileAtomically(const QString &from, const QString &to)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool changed = false;
        auto failure = copyOnce(from, to, changed);
        if (!changed)
            return failure;
    }
    return DiskFailure{to, EAGAIN, true, true};
}

} // namespace kestova
