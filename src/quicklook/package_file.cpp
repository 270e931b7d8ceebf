/*
 * Opens and reads files inside a deck package folder without following any symbolic link below the
 * package folder itself. openPackageFile starts from a descriptor on the package folder, walks the
 * relative path one folder at a time with openat and O_NOFOLLOW, and accepts only a regular file
 * at the end; FileDescriptor closes every descriptor it still owns when it goes out of scope.
 * readPackageFile opens through it, checks the size against a limit before reading, and reads at
 * most one byte past what it measured, so a file over the limit is refused either way.
 */
#include "package_file.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace kestova {

namespace {

// Owns one descriptor, -1 meaning none, and closes it on destruction. Move assignment swaps, so
// the descriptor that was held passes to the source and closes when the source is destroyed.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    // Gives up ownership without closing, for when another object takes over the handle.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

QString reason(int error)
{
    // With O_NOFOLLOW the kernel answers a link with ELOOP, and with ENOTDIR
    // when a folder on the way is one.
    if (error == ELOOP || error == ENOTDIR)
        return QStringLiteral("it is a symbolic link or lies behind one, which is not followed");
    return QString::fromLocal8Bit(std::strerror(error));
}

QString relativePathOf(const QUrl &package, const QUrl &file)
{
    return QDir(package.toLocalFile()).relativeFilePath(file.toLocalFile());
}

QuickLookError openFailure(const QString &relativePath, const QString &why)
{
    return {QStringLiteral("\"%1\" cannot be read: %2").arg(relativePath, why)};
}

QuickLookResult<FileDescriptor> openPackageFile(const QUrl &package, const QUrl &file)
{
    const QString packagePath = package.toLocalFile();
    const QString relativePath = relativePathOf(package, file);
    // For example, "media/x.png" splits into "media" and "x.png"; an empty path (the package
    // itself) or any ".." part, which is how a file outside the package shows up, is refused
    // before the disk is touched.
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (relativePath.isEmpty() || parts.contains(QStringLiteral("..")))
        return openFailure(relativePath, QStringLiteral("it is not inside the package"));

    // The package folder itself is what the user chose, so a link to it is fine.
    FileDescriptor folder(
        ::open(QFile::encodeName(packagePath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // ENOTDIR here comes from O_DIRECTORY: the package path is something other than a folder.
    if (folder.get() < 0 && errno == ENOTDIR)
        return QuickLookError{QStringLiteral("\"%1\" is not a deck package").arg(packagePath)};
    if (folder.get() < 0)
        return openFailure(relativePath, reason(errno));
    // Every part but the last must be a folder, opened relative to the one before; after the
    // swapping move, the previous folder closes when next leaves scope.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        FileDescriptor next(::openat(folder.get(), QFile::encodeName(parts[i]).constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return openFailure(relativePath, reason(errno));
        folder = std::move(next);
    }
    // O_NONBLOCK keeps a named pipe from stalling the open; it is refused below.
    FileDescriptor opened(::openat(folder.get(), QFile::encodeName(parts.last()).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (opened.get() < 0)
        return openFailure(relativePath, reason(errno));
    // fstat on the open descriptor checks the very file that was opened, not whatever the path
    // names by now.
    struct stat status = {};
    if (::fstat(opened.get(), &status) != 0)
        return openFailure(relativePath, reason(errno));
    if (!S_ISREG(status.st_mode))
        return openFailure(relativePath, QStringLiteral("it is not a regular file"));
    return opened;
}

} // namespace

QUrl packageFileURL(const QUrl &package, const QString &relativePath)
{
    return QUrl::fromLocalFile(QDir(package.toLocalFile()).filePath(relativePath));
}

bool isPackageFile(const QUrl &package, const QUrl &file)
{
    // The descriptor is dropped, and so closed, as soon as the check is made.
    return std::holds_alternative<FileDescriptor>(openPackageFile(package, file));
}

QuickLookResult<QByteArray> readPackageFile(const QUrl &package, const QUrl &file,
                                            qint64 maximumBytes)
{
    auto opened = openPackageFile(package, file);
    if (auto *error = std::get_if<QuickLookError>(&opened))
        return *error;
    FileDescriptor &descriptor = std::get<FileDescriptor>(opened);
    const QString relativePath = relativePathOf(package, file);
    struct stat status = {};
    // Measured again, since openPackageFile hands back only the descriptor.
    if (::fstat(descriptor.get(), &status) != 0)
        return openFailure(relativePath, reason(errno));
    // A sparse file can claim any size without taking up the disk.
    const QuickLookError tooLarge =
        openFailure(relativePath, QStringLiteral("it is larger than %1")
                                      .arg(QLocale::c().formattedDataSize(maximumBytes, 0)));
    // Refused on the measured size, before anything is read.
    if (status.st_size > maximumBytes)
        return tooLarge;
    QFile reader;
    QByteArray bytes;
    // The reader closes the file from here on; until then the descriptor does.
    if (reader.open(descriptor.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        descriptor.release();
        // The file may have grown since it was measured: never read past the limit.
        bytes = reader.read(std::min<qint64>(status.st_size, maximumBytes) + 1);
    }
    // A failed open and a failed read both end here, with QFile's own error text.
    if (reader.error() != QFileDevice::NoError)
        return openFailure(relativePath, reader.errorString());
    if (bytes.size() > maximumBytes)
        return tooLarge;
    return bytes;
}

} // namespace kestova
