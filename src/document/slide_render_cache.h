#pragma once

#include "model/deck.h"

#include <QCache>
#include <QImage>
#include <QMutex>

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

// The process-wide cache of drawn slides that spares redrawing unchanged
// slides from one save to the next. Safe to use from any thread.
class SlideRenderCache
{
public:
    static constexpr qint64 maximumCostBytes = 256 * 1024 * 1024;

    static SlideRenderCache &shared();

    // The image of the slide for this key, drawn now unless the cache holds
    // one for an equal key.
    QImage image(const RenderKey &key, const Deck &deck);

    // How many slides were drawn because the cache had no image for them.
    quint64 drawCount() const { return m_drawCount.load(); }

    // "<slide identifier>-<width>x<height>"
    static QString keyText(const QUuid &slideId, const QSize &size);

private:
    struct Entry
    {
        RenderKey key;
        QImage image;
    };

    SlideRenderCache();

    QMutex m_mutex;
    QCache<QString, Entry> m_storage;
    std::atomic<quint64> m_drawCount{0};
};

} // namespace kestova
