#include "packaged_snapshots.h"

#include "document/image_pdf_writer.h"
#include "document/quicklook_folder.h"

#include <QCryptographicHash>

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

std::optional<QByteArray> fileContents(const PackageEntry &folder, const QString &name)
{
    const PackageEntry *file = folder.isDirectory() ? folder.child(name) : nullptr;
    return file && file->isFile() ? file->contents(maximumDeckFileBytes) : std::nullopt;
}

} // namespace

PackagedSnapshots::PackagedSnapshots(PackageEntry quickLookFolder, QString deckTitle)
    : m_folder(std::move(quickLookFolder)), m_deckTitle(std::move(deckTitle))
{}

QByteArray PackagedSnapshots::key(const QByteArray &digest, const QByteArray &bytes)
{
    if (digest.size() != QCryptographicHash::hashLength(keyHash))
        return {};
    QCryptographicHash check(keyHash);
    check.addData(digest);
    check.addData(bytes);
    return digest + check.result();
}

void PackagedSnapshots::load() const
{
    if (const auto pdf = fileContents(m_folder, QStringLiteral("Preview.pdf"))) {
        if (const auto pages = imagePagesOfPdf(*pdf, QSizeF(previewPageSize), m_deckTitle)) {
            m_preview = pdf;
            m_previewPages = *pages;
            for (const KeyedImage &page : *pages) {
                if (const QByteArray digest = digestOfKey(page.key); !digest.isEmpty())
                    m_pages.insert(digest, page);
            }
        }
    }
    if (const auto png = fileContents(m_folder, QStringLiteral("Thumbnail.png")))
        m_thumbnail = keyedPng(*png);
}

std::optional<KeyedImage> PackagedSnapshots::find(const QByteArray &digest,
                                                  SnapshotEncoding encoding, QSize size) const
{
    if (digest.isEmpty() || !m_folder.isDirectory())
        return std::nullopt;
    std::call_once(m_loaded, [this] { load(); });
    const KeyedImage *stored = nullptr;
    if (encoding == SnapshotEncoding::png) {
        if (m_thumbnail && digestOfKey(m_thumbnail->key) == digest)
            stored = &*m_thumbnail;
    } else if (const auto it = m_pages.constFind(digest); it != m_pages.cend()) {
        stored = &*it;
    }
    // The check is made here, on the threads that draw, rather than for every
    // page on loading.
    if (!stored || key(digest, stored->bytes) != stored->key)
        return std::nullopt;
    if (encoding == SnapshotEncoding::png)
        return pngSize(stored->bytes) == size ? std::optional(*stored) : std::nullopt;
    const auto header = jpegHeader(stored->bytes);
    return header && header->size == size ? std::optional(*stored) : std::nullopt;
}

std::optional<QByteArray> PackagedSnapshots::unchangedPreview(const QList<KeyedImage> &pages) const
{
    // The file was found to be exactly what the writer makes of its pages,
    // so equal pages make an equal file.
    return m_preview && m_previewPages == pages ? m_preview : std::nullopt;
}

} // namespace kestova
