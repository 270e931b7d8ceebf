#pragma once

#include "web/prefetch_key.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

namespace kestova {

class WebPage;
class WebProfileStore;

// Loads the pages of the slides around the current one ahead of time, off
// screen, so that moving to them shows a page that is already loaded. It keeps
// per deck window the pages loaded ahead, the pages the window wants, and how
// many panes of the window show each page. A pane adopts a cached page when it
// shows that page and gives it back when it goes away; the prefetcher keeps it
// for as long as the window wants it, drawing as though on screen. A page
// left in a storage that a clearing gave up is never kept or handed over.
// Main thread only.
class WebPrefetcher : public QObject
{
    Q_OBJECT

public:
    // The prefetcher of the running application, made on first use; it
    // terminates when the application is about to quit.
    static WebPrefetcher &shared();

    explicit WebPrefetcher(WebProfileStore &store, QObject *parent = nullptr);
    ~WebPrefetcher() override;

    // Replaces the window's wishes and brings its cache in line with them on
    // a later turn of the event loop. An empty list removes the wishes.
    void setWanted(const QUuid &windowId, const QList<PrefetchKey> &keys);
    // Counts the page as shown in the window and hands over its cached page,
    // if there is one; the caller then owns it.
    WebPage *adopt(const PrefetchKey &key, const QUuid &windowId);
    // Undoes one count of `adopt`.
    void noteLeftStage(const PrefetchKey &key, const QUuid &windowId);
    // Undoes one count of `adopt` and offers the page back. True when the
    // prefetcher kept it; false when the caller must stop and delete it.
    bool giveBack(WebPage *page, const PrefetchKey &key, const QUuid &windowId);
    // Stops and deletes every cached page and forgets every wish; the counts
    // of pages on screen stay so that their panes balance them later.
    void teardownAll();
    // From now on nothing is loaded ahead or taken back.
    void terminate();

    bool isTerminating() const { return m_isTerminating; }
    // The pages the window wants now.
    QSet<PrefetchKey> wanted(const QUuid &windowId) const { return m_wanted.value(windowId); }
    // The window's cached page for that key, or null.
    WebPage *cachedPage(const PrefetchKey &key, const QUuid &windowId) const;
    int cachedPageCount(const QUuid &windowId) const;
    // How many panes of the window show that page.
    int onStageCount(const PrefetchKey &key, const QUuid &windowId) const;

private:
    void scheduleReconcile(const QUuid &windowId);
    void reconcile(const QUuid &windowId);

    // Pages are made only while the store lives; during shutdown it may go
    // first.
    QPointer<WebProfileStore> m_store;
    QHash<QUuid, QHash<PrefetchKey, WebPage *>> m_cache;
    QHash<QUuid, QSet<PrefetchKey>> m_wanted;
    QHash<QUuid, QHash<PrefetchKey, int>> m_onStage;
    bool m_isTerminating = false;
};

} // namespace kestova
