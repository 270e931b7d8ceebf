/*
 * Maps slide identifiers to guarded view pointers, so a destroyed view reads back as null.
 */
#include "web/live_web_view_registry.h"

#include "web/place_in_package.h"
#include "web/web_page.h"

#include <QWebEngineView>

namespace kestova {

QWebEngineView *LiveWebViewRegistry::webView(const QUuid &slideId) const
{
    return m_views.value(slideId);
}

void LiveWebViewRegistry::registerView(const QUuid &slideId, QWebEngineView *view)
{
    m_views.insert(slideId, view);
}

void LiveWebViewRegistry::unregister(QWebEngineView *view, const QUuid &slideId)
{
    const auto entry = m_views.constFind(slideId);
    // An entry whose view is gone is kept until a new registration replaces it.
    if (entry != m_views.cend() && !entry->isNull() && entry->data() == view)
        m_views.erase(entry);
}

void LiveWebViewRegistry::reload(const Slide &slide) const
{
    // A slide with no address, or one that cannot be loaded, is left alone.
    if (!slide.url || !isLoadableAddress(*slide.url))
        return;
    if (QWebEngineView *view = webView(slide.id)) {
        if (auto *page = qobject_cast<WebPage *>(view->page()))
            page->loadSlideAddress(*slide.url);
        else
            view->load(*slide.url);
    }
}

} // namespace kestova
