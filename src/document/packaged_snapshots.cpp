#include "packaged_snapshots.h"

#include "document/quicklook_folder.h"
#include "document/user_secret.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace kestova {

namespace {

// As strong as SHA-256 and some three times faster here, for the megabytes
// of pages a save checks.
constexpr auto keyHash = QCryptographicHash::Blake2b_256;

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
    QMessageAuthenticationCode check(keyHash, userSecret());
    check.addData(digest);
    check.addData(bytes.data(), bytes.size());
    return digest + check.result();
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
