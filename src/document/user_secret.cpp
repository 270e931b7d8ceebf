#include "user_secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

constexpr qsizetype secretBytes = 32;

QByteArray randomSecret()
{
    QByteArray secret(secretBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()),
                                          secretBytes / qsizetype(sizeof(quint32)));
    return secret;
}

// The secret the file at `path` holds, when it is a file of this user's that
// nobody else may read or write; `present` tells whether anything is there.
std::optional<QByteArray> readSecret(const QByteArray &path, bool &present)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    present = fd >= 0 || errno != ENOENT;
    if (fd < 0)
        return std::nullopt;
    struct stat info = {};
    QByteArray secret(secretBytes, Qt::Uninitialized);
    const bool trusted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
                         info.st_size == secretBytes &&
                         ::read(fd, secret.data(), secretBytes) == secretBytes;
    ::close(fd);
    return trusted ? std::optional(secret) : std::nullopt;
}

// Writes a new secret beside `path`, readable by the user alone, and puts it
// in place: over a file that cannot be trusted, and where none is only if
// none appeared meanwhile, so that of two programs starting at once the
// first secret stays.
void placeNewSecret(const QByteArray &path, bool replace)
{
    const QByteArray aside =
        path + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int fd =
        ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray secret = randomSecret();
    const bool written =
        ::write(fd, secret.constData(), secretBytes) == secretBytes && ::fsync(fd) == 0;
    ::close(fd);
    if (written && replace)
        ::rename(aside.constData(), path.constData());
    else if (written)
        ::link(aside.constData(), path.constData());
    ::unlink(aside.constData());
}

QByteArray loadSecret()
{
    if (const QString path = userSecretPath(); !path.isEmpty()) {
        QDir().mkpath(QFileInfo(path).path());
        const QByteArray file = QFile::encodeName(path);
        // The secret is read back from its file, whoever put it there.
        for (int attempt = 0; attempt < 3; ++attempt) {
            bool present = false;
            if (auto secret = readSecret(file, present))
                return *std::move(secret);
            placeNewSecret(file, present);
        }
    }
    return randomSecret();
}

} // namespace

QString userConfigFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Kestova");
}

QString userSecretPath()
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/snapshot-key");
}

const QByteArray &userSecret()
{
    static const QByteArray secret = loadSecret();
    return secret;
}

} // namespace kestova
