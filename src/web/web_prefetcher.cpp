#include "web_prefetcher.h"

namespace kestova {

WebPrefetcher &WebPrefetcher::shared()
{
    static WebPrefetcher prefetcher;
    return prefetcher;
}

void WebPrefetcher::setWanted(const QUuid &windowId, const QList<PrefetchKey> &keys)
{
    if (keys.isEmpty())
        m_wanted.remove(windowId);
    else
        m_wanted.insert(windowId, keys);
}

QList<PrefetchKey> WebPrefetcher::wanted(const QUuid &windowId) const
{
    return m_wanted.value(windowId);
}

} // namespace kestova
