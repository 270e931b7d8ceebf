#pragma once

#include "document/packaged_snapshots.h"
#include "model/deck.h"

#include <QCache>
#include <QMutex>
#include <QSet>

#include <atomic>

namespace kestova {

// Everything the drawing of one slide depends on. An image is reused only
// when every field is equal.
struct RenderKey
{
    Slide slide;
    Theme theme = Theme::clinical;
    std::optional<QString> accentHex;
    std::optional<QString> deckTitle;
    qsizetype index = 0;
    qsizetype total = 0;
    QSize size;

    bool operator==(const RenderKey &) const = default;
};

// Raised whenever the drawing of slides changes, so that no image drawn the
// old way is taken from a package.
inline constexpr int slideDrawingVersion = 2;

// The quality of preview pages: slide text stays crisp at full size while a
// page of text takes some 16 kB.
inline constexpr int previewJpegQuality = 75;

// The process-wide cache of drawn and encoded slides that spares drawing and
// encoding unchanged slides again from one save to the next. It holds
// encoded bytes, a few tens of kilobytes a page, so that a long deck fits
// whole. Nothing of it is kept outside the process: a deck opened anew
// finds its pages in its own package (PackagedSnapshots). Safe to use from
// any thread.
class SlideRenderCache
{
public:
    static constexpr qint64 maximumCostBytes = 256 * 1024 * 1024;

    static SlideRenderCache &shared();

    // The slide for this key drawn and encoded (PNG or JPEG at
    // previewJpegQuality), with the key to store it under in a package:
    // held in memory for an equal key, else taken from `packaged`, else
    // drawn now; kept in memory either way. Empty bytes when encoding failed.
    KeyedImage encodedImage(const RenderKey &key, const Deck &deck, SnapshotEncoding encoding,
                            const PackagedSnapshots &packaged = {});

    // How many slides were drawn because neither memory nor package had them.
    quint64 drawCount() const { return m_drawCount.load(); }

    // Forgets every image held in memory, as a new process starts.
    void clear();

    // Forgets the drawings of slide images that nothing but this cache holds
    // any more (their slides deleted or given other images, their decks
    // closed), so that it never keeps such bytes alive.
    void forgetUnheldImages();

    // "<slide identifier>-<width>x<height>"
    static QString keyText(const QUuid &slideId, const QSize &size);

    // A digest of every input of the drawing and of its encoding: equal
    // digests stand for byte-identical images.
    static QByteArray renderDigest(const RenderKey &key, const Deck &deck,
                                   SnapshotEncoding encoding);

private:
    struct Entry
    {
        RenderKey key;
        SnapshotEncoding encoding;
        KeyedImage image;
    };

    SlideRenderCache();

    QMutex m_mutex;
    QCache<QString, Entry> m_storage;
    // The entries whose slides hold image bytes.
    QSet<QString> m_withImages;
    std::atomic<quint64> m_drawCount{0};
};

// Removes the folder of encoded slides that earlier versions kept under the
// user's cache folder `cacheFolder`, pictures of every slide saved there.
void removeEarlierSnapshotCache(const QString &cacheFolder);

} // namespace kestova
