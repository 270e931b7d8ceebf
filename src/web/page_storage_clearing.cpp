#include "web/page_storage_clearing.h"

#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace kestova {

using namespace Qt::StringLiterals;

namespace {

const QString listenerScriptName = u"kestova-storage-clearing"_s;

// Opens a clearing's message to a frame. Known to this process alone: the
// frame's listener takes the message before the page's own listeners see it.
const QString &messageKey()
{
    static const QString key = QUuid::createUuid().toString(QUuid::Id128);
    return key;
}

// `clearSite` clears what the document's origin stored. Each kind of storage
// is cleared on its own, so that one the document may not use (an opaque
// origin, a context that is not secure) leaves the others to be cleared. The
// databases of IndexedDB are emptied, not deleted: a deletion waits for every
// connection the page holds open, and meanwhile leaves each later opening of
// the page's hanging.
QString clearSiteFunction()
{
    return uR"JS(const clearSite = async () => {
const step = async (work) => { try { await work(); } catch (e) {} };
const empty = (name) => new Promise((done) => {
  const opening = indexedDB.open(name);
  opening.onupgradeneeded = () => opening.transaction.abort();
  opening.onerror = () => done();
  opening.onsuccess = () => {
    const db = opening.result;
    db.onversionchange = () => db.close();
    const stores = Array.from(db.objectStoreNames);
    if (stores.length === 0) { db.close(); return done(); }
    const emptying = db.transaction(stores, 'readwrite');
    for (const store of stores) emptying.objectStore(store).clear();
    emptying.oncomplete = emptying.onabort = () => { db.close(); done(); };
  };
});
await step(() => localStorage.clear());
await step(() => sessionStorage.clear());
await step(async () => { for (const db of await indexedDB.databases()) await empty(db.name); });
await step(async () => { for (const name of await caches.keys()) await caches.delete(name); });
await step(async () => {
  for (const registration of await navigator.serviceWorker.getRegistrations())
    await registration.unregister();
});
};
)JS"_s;
}

// In every frame: clears the frame's site when a clearing asks, and answers
// once done. The same for every page.
const QString &listenerScript()
{
    static const QString script = uR"JS((() => { const key = '%1';
%2
window.addEventListener('message', (event) => {
  if (!event.data || event.data.kestovaStorageClearing !== key) return;
  event.stopImmediatePropagation();
  const answer = event.ports[0];
  clearSite().finally(() => { if (answer) answer.postMessage(true); });
}, true); })();)JS"_s.arg(messageKey(), clearSiteFunction());
    return script;
}

// In the main frame: clears the page's own site, then asks every frame of
// another origin to clear its own, waiting for each at most `waitMs`. The
// slot says false while the work goes on and true once it is done.
QString clearingScript(const QString &slot, int waitMs)
{
    return uR"JS((() => { const slot = '%1'; window[slot] = false;
%2
const others = [];
const walk = (parent) => {
  for (let i = 0; i < parent.length; ++i) {
    const frame = parent[i];
    let sameOrigin = false;
    try { sameOrigin = !!frame.document; } catch (e) {}
    if (!sameOrigin) others.push(frame);
    walk(frame);
  }
};
const answered = (frame) => new Promise((done) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => done();
  setTimeout(done, %3);
  try { frame.postMessage({kestovaStorageClearing: '%4'}, '*', [channel.port2]); }
  catch (e) { done(); }
});
(async () => {
  await clearSite();
  try { walk(window); } catch (e) {}
  await Promise.all(others.map(answered));
})().finally(() => { window[slot] = true; });
return slot; })())JS"_s.arg(slot, clearSiteFunction())
        .arg(waitMs)
        .arg(messageKey());
}

} // namespace

void PageStorageClearing::prepare(QWebEnginePage *page)
{
    QWebEngineScript listener;
    listener.setName(listenerScriptName);
    listener.setWorldId(QWebEngineScript::ApplicationWorld);
    listener.setInjectionPoint(QWebEngineScript::DocumentCreation);
    listener.setRunsOnSubFrames(true);
    listener.setSourceCode(listenerScript());
    page->scripts().insert(listener);
}

PageStorageClearing::PageStorageClearing(QWebEnginePage *page, QObject *parent)
    : QObject(parent), m_page(page)
{
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &PageStorageClearing::poll);
    connect(page, &QObject::destroyed, this, &PageStorageClearing::end);
    // A load under way brings a document that the page did not show yet: it
    // is cleared once it is there.
    m_awaitingLoad = page->isLoading();
    connect(page, &QWebEnginePage::loadFinished, this, [this] {
        if (!m_awaitingLoad || m_ended)
            return;
        m_awaitingLoad = false;
        m_poll.stop();
        m_polling = false;
        clearDocument();
    });
    clearDocument();
}

void PageStorageClearing::clearDocument()
{
    m_slot = u"__kestovaClearing_"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QPointer<PageStorageClearing> self(this);
    m_page->runJavaScript(clearingScript(m_slot, frameWaitMilliseconds),
                          QWebEngineScript::ApplicationWorld, [self](const QVariant &) {
                              if (self && !self->m_ended)
                                  self->m_poll.start();
                          });
}

void PageStorageClearing::poll()
{
    if (m_polling || m_ended)
        return;
    if (!m_page)
        return end();
    m_polling = true;
    const QPointer<PageStorageClearing> self(this);
    const QString slot = m_slot;
    m_page->runJavaScript(u"window['%1']"_s.arg(slot), QWebEngineScript::ApplicationWorld,
                          [self, slot](const QVariant &result) {
                              // An answer about a clearing started over is
                              // no answer.
                              if (!self || self->m_ended || slot != self->m_slot)
                                  return;
                              self->m_polling = false;
                              if (result.typeId() != QMetaType::Bool) {
                                  // Another document took the page's place.
                                  self->m_poll.stop();
                                  self->clearDocument();
                              } else if (result.toBool() && !self->m_awaitingLoad) {
                                  self->end();
                              }
                          });
}

void PageStorageClearing::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_poll.stop();
    // Never inside the call that ended it.
    QTimer::singleShot(0, this, [this] {
        emit finished();
        deleteLater();
    });
}

} // namespace kestova
