#pragma once

#include "document/encoded_image.h"
#include "document/image_pdf_writer.h"
#include "document/package_entry.h"

#include <QHash>
#include <QSize>

#include <mutex>

namespace kestova {

// The files of a package's "QuickLook" folder.
inline constexpr QStringView previewFileName = u"Preview.pdf";
inline constexpr QStringView thumbnailFileName = u"Thumbnail.png";

// How a drawn slide is kept: PNG for the thumbnail, JPEG for preview pages.
enum class SnapshotEncoding { png, jpeg };

// The snapshots a package already holds, so that a save reuses the pages of
// unchanged slides instead of drawing them again, whichever machine or
// process drew them.
//
// Each page of "Preview.pdf" and the thumbnail carry a key: the digest of
// everything their drawing depended on, followed by a check of that digest
// and the image's bytes, keyed with a secret that only this user's Kestova
// holds. A key cannot be taken for another image's, and nobody else can make
// one that holds: a package made by another user or machine, or crafted, has
// its snapshots drawn afresh on its first save here. An image is reused only
// from a file in the very form this program writes, with a check that holds
// for its bytes and with the size asked for; anything else is drawn afresh.
// Files are read only when first asked for, and at most once. Safe to use
// from any thread.
class PackagedSnapshots
{
public:
    // None: everything is drawn.
    PackagedSnapshots() = default;
    // The snapshots in the "QuickLook" folder of a package whose deck has
    // `deckTitle`.
    PackagedSnapshots(PackageEntry quickLookFolder, QString deckTitle);

    // Reads the package's "Preview.pdf", unless that was done already; find
    // does so itself when first asked for a page.
    void readPreview() const;
    // The encoded image and key stored for the drawing `digest`, when the
    // image is whole.
    std::optional<KeyedImage> find(const QByteArray &digest, SnapshotEncoding encoding,
                                   QSize size) const;
    // The package's own "Preview.pdf" when its pages are exactly `pages`, so
    // that it need not be put together again. Only once find has read it,
    // and only after every call of find has returned: an unchanged deck
    // whose pages were all in memory has its file put together anew.
    std::optional<QByteArray> unchangedPreview(const QList<KeyedImage> &pages) const;
    // The folder's file `name` holding `bytes`: the package's own file when
    // find read it and it holds them already, so that a save leaves it where
    // it is; new contents otherwise. Only after every call of find has
    // returned.
    PackageEntry snapshotFile(QStringView name, const QByteArray &bytes) const;

    // The key stored with an image drawn for `digest`, its check keyed with
    // userSecret().
    static QByteArray key(const QByteArray &digest, QByteArrayView bytes);

private:
    void readThumbnail() const;

    PackageEntry m_folder;
    QString m_deckTitle;
    mutable std::once_flag m_previewRead;
    mutable std::once_flag m_thumbnailRead;
    mutable std::optional<QByteArray> m_preview;
    // The pages of m_preview, in order, and by the digest their key begins
    // with.
    mutable QList<PdfPageImage> m_previewPages;
    mutable QHash<QByteArray, PdfPageImage> m_pages;
    mutable std::optional<QByteArray> m_thumbnailFile;
    mutable std::optional<KeyedImage> m_thumbnail;
};

} // namespace kestova
