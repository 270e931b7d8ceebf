#pragma once

#include "web/prefetch_key.h"

#include <QHash>
#include <QList>
#include <QUuid>

namespace kestova {

// The pages each deck window wants loaded ahead, shared by the whole process.
class WebPrefetcher
{
public:
    static WebPrefetcher &shared();

    // Replaces the window's wish; an empty list removes the window's entry.
    void setWanted(const QUuid &windowId, const QList<PrefetchKey> &keys);
    QList<PrefetchKey> wanted(const QUuid &windowId) const;

private:
    QHash<QUuid, QList<PrefetchKey>> m_wanted;
};

} // namespace kestova
