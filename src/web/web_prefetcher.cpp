#include "web/web_prefetcher.h"

#include "web/place_in_package.h"
#include "web/web_page.h"
#include "web/web_profile_store.h"

#include <QCoreApplication>
#include <QTimer>

namespace kestova {

namespace {

void stopAndDelete(WebPage *page)
{
    page->triggerAction(QWebEnginePage::Stop);
    delete page;
}

} // namespace

WebPrefetcher &WebPrefetcher::shared()
{
    // Never deleted: panes may give pages back until the last window closes.
    static WebPrefetcher *const prefetcher = new WebPrefetcher(WebProfileStore::shared());
    return *prefetcher;
}

WebPrefetcher::WebPrefetcher(WebProfileStore &store, QObject *parent)
    : QObject(parent), m_store(&store)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WebPrefetcher::terminate);
}

WebPrefetcher::~WebPrefetcher()
{
    teardownAll();
}

void WebPrefetcher::setWanted(const QUuid &windowId, const QList<PrefetchKey> &keys)
{
    if (keys.isEmpty())
        m_wanted.remove(windowId);
    else
        m_wanted.insert(windowId, QSet<PrefetchKey>(keys.cbegin(), keys.cend()));
    scheduleReconcile(windowId);
}

WebPage *WebPrefetcher::adopt(const PrefetchKey &key, const QUuid &windowId)
{
    ++m_onStage[windowId][key];
    const auto window = m_cache.find(windowId);
    if (window == m_cache.end())
        return nullptr;
    WebPage *page = window->take(key);
    if (page && page->isInGivenUpStorage()) {
        // Loaded before a clearing: shown, it would bring the old session
        // back.
        stopAndDelete(page);
        return nullptr;
    }
    if (page)
        page->setParent(nullptr);
    return page;
}

void WebPrefetcher::noteLeftStage(const PrefetchKey &key, const QUuid &windowId)
{
    const auto window = m_onStage.find(windowId);
    if (window == m_onStage.end())
        return;
    const auto count = window->find(key);
    if (count == window->end())
        return;
    if (*count < 2)
        window->erase(count);
    else
        --*count;
    if (window->isEmpty())
        m_onStage.erase(window);
}

bool WebPrefetcher::giveBack(WebPage *page, const PrefetchKey &key, const QUuid &windowId)
{
    noteLeftStage(key, windowId);
    if (m_isTerminating || page->isInGivenUpStorage())
        return false;
    QHash<PrefetchKey, WebPage *> &window = m_cache[windowId];
    if (window.contains(key))
        return false;
    page->setParent(this);
    window.insert(key, page);
    // Kept drawing, so that its slide shows it again at once: shown again
    // after a while hidden, a page first shows its background alone.
    page->setVisible(true);
    scheduleReconcile(windowId);
    return true;
}

void WebPrefetcher::teardownAll()
{
    const QHash<QUuid, QHash<PrefetchKey, WebPage *>> cache = std::exchange(m_cache, {});
    for (const QHash<PrefetchKey, WebPage *> &window : cache) {
        for (WebPage *page : window)
            stopAndDelete(page);
    }
    m_wanted.clear();
}

void WebPrefetcher::terminate()
{
    m_isTerminating = true;
    teardownAll();
}

WebPage *WebPrefetcher::cachedPage(const PrefetchKey &key, const QUuid &windowId) const
{
    return m_cache.value(windowId).value(key);
}

int WebPrefetcher::cachedPageCount(const QUuid &windowId) const
{
    return int(m_cache.value(windowId).size());
}

int WebPrefetcher::onStageCount(const PrefetchKey &key, const QUuid &windowId) const
{
    return m_onStage.value(windowId).value(key);
}

void WebPrefetcher::scheduleReconcile(const QUuid &windowId)
{
    // Each task works on the state it finds when it runs; it dies with the
    // prefetcher.
    QTimer::singleShot(0, this, [this, windowId] { reconcile(windowId); });
}

void WebPrefetcher::reconcile(const QUuid &windowId)
{
    if (m_isTerminating)
        return;
    const QSet<PrefetchKey> wanted = m_wanted.value(windowId);
    QHash<PrefetchKey, WebPage *> cache = m_cache.value(windowId);
    for (auto entry = cache.begin(); entry != cache.end();) {
        if (wanted.contains(entry.key()) && !entry.value()->isInGivenUpStorage()) {
            ++entry;
        } else {
            stopAndDelete(entry.value());
            entry = cache.erase(entry);
        }
    }
    const QHash<PrefetchKey, int> onStage = m_onStage.value(windowId);
    for (const PrefetchKey &key : wanted) {
        // A page a pane shows comes back when the pane leaves; loading it
        // again here would fetch it twice.
        if (m_store && !cache.contains(key) && !onStage.contains(key) &&
            isLoadableAddress(key.url)) {
            WebPage *page = m_store->createPage(key.profileId, this);
            page->loadSlideAddress(key.url);
            cache.insert(key, page);
        }
    }
    if (cache.isEmpty())
        m_cache.remove(windowId);
    else
        m_cache.insert(windowId, cache);
}

} // namespace kestova
