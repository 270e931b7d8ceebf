#include "packaged_snapshots.h"

#include "document/quicklook_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// As strong as SHA-256 and some three times faster here, for the megabytes
// of pages a save checks.
constexpr auto keyHash = QCryptographicHash::Blake2b_256;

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
    if (const QString path = PackagedSnapshots::secretPath(); !path.isEmpty()) {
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
    // With nowhere to keep it, the pages this program draws are drawn again
    // by the next one.
    return randomSecret();
}

const QByteArray &checkSecret()
{
    static const QByteArray secret = loadSecret();
    return secret;
}

QByteArray digestOfKey(const QByteArray &key)
{
    const int length = QCryptographicHash::hashLength(keyHash);
    return key.size() == 2 * length ? key.first(length) : QByteArray();
}

std::optional<QByteArray> fileContents(const PackageEntry &folder, QStringView name)
{
    const PackageEntry *file = folder.isDirectory() ? folder.child(name.toString()) : nullptr;
    return file && file->isFile() ? file->contents(maximumDeckFileBytes) : std::nullopt;
}

// The bytes of `part`, which lies within `whole`, sharing the storage of
// `whole` instead of copying them: a reused page takes no new memory, which
// on a first save took longer than everything else the page needed. The
// storage stays while any part of it does. As with bytes made from raw data,
// no terminating zero follows the part, which encoded images never need.
QByteArray sharedPart(const QByteArray &whole, QByteArrayView part)
{
    QByteArray shared = whole;
    QByteArray::DataPointer &storage = shared.data_ptr();
    storage.setBegin(const_cast<char *>(part.data()));
    storage.size = part.size();
    return shared;
}

} // namespace

PackagedSnapshots::PackagedSnapshots(PackageEntry quickLookFolder, QString deckTitle)
    : m_folder(std::move(quickLookFolder)), m_deckTitle(std::move(deckTitle))
{}

QByteArray PackagedSnapshots::key(const QByteArray &digest, QByteArrayView bytes)
{
    if (digest.size() != QCryptographicHash::hashLength(keyHash))
        return {};
    QMessageAuthenticationCode check(keyHash, checkSecret());
    check.addData(digest);
    check.addData(bytes.data(), bytes.size());
    return digest + check.result();
}

QString PackagedSnapshots::secretPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Kestova/snapshot-key");
}

void PackagedSnapshots::readPreview() const
{
    std::call_once(m_previewRead, [this] {
        m_preview = fileContents(m_folder, previewFileName);
        const auto pages = m_preview
                               ? imagePagesOfPdf(*m_preview, QSizeF(previewPageSize), m_deckTitle)
                               : std::nullopt;
        if (!pages) {
            m_preview.reset();
            return;
        }
        m_previewPages = *pages;
        for (const PdfPageImage &page : *pages) {
            if (const QByteArray digest = digestOfKey(page.key); !digest.isEmpty())
                m_pages.insert(digest, page);
        }
    });
}

void PackagedSnapshots::readThumbnail() const
{
    std::call_once(m_thumbnailRead, [this] {
        m_thumbnailFile = fileContents(m_folder, thumbnailFileName);
        if (m_thumbnailFile)
            m_thumbnail = keyedPng(*m_thumbnailFile);
    });
}

std::optional<KeyedImage> PackagedSnapshots::find(const QByteArray &digest,
                                                  SnapshotEncoding encoding, QSize size) const
{
    if (digest.isEmpty() || !m_folder.isDirectory())
        return std::nullopt;
    if (encoding == SnapshotEncoding::png) {
        readThumbnail();
        if (!m_thumbnail || digestOfKey(m_thumbnail->key) != digest ||
            key(digest, m_thumbnail->bytes) != m_thumbnail->key ||
            pngSize(m_thumbnail->bytes) != size) {
            return std::nullopt;
        }
        return m_thumbnail;
    }
    readPreview();
    const auto it = m_pages.constFind(digest);
    // The check is made here, on the threads that draw, rather than for
    // every page on loading.
    if (it == m_pages.cend() || key(digest, it->bytes) != it->key)
        return std::nullopt;
    const auto header = jpegHeader(it->bytes);
    if (!header || header->size != size)
        return std::nullopt;
    return KeyedImage{sharedPart(*m_preview, it->bytes), it->key};
}

std::optional<QByteArray> PackagedSnapshots::unchangedPreview(const QList<KeyedImage> &pages) const
{
    // The file was found to be exactly what the writer makes of its pages,
    // so equal pages make an equal file.
    const auto same = [](const PdfPageImage &stored, const KeyedImage &page) {
        return stored.key == page.key && stored.bytes == page.bytes;
    };
    return m_preview && std::equal(m_previewPages.cbegin(), m_previewPages.cend(), pages.cbegin(),
                                   pages.cend(), same)
               ? m_preview
               : std::nullopt;
}

PackageEntry PackagedSnapshots::snapshotFile(QStringView name, const QByteArray &bytes) const
{
    const std::optional<QByteArray> &read = name == previewFileName ? m_preview : m_thumbnailFile;
    const PackageEntry *file = m_folder.isDirectory() ? m_folder.child(name.toString()) : nullptr;
    if (!file || read != bytes)
        return PackageEntry::file(bytes);
    PackageEntry kept = *file;
    kept.holdContents(bytes);
    return kept;
}

} // namespace kestova
