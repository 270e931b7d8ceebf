#include "web/page_storage_clearing.h"

#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace kestova {

using namespace Qt::StringLiterals;

namespace {

// Each kind of storage is cleared on its own, so that one the document may
// not use (an opaque origin, a context that is not secure) leaves the others
// to be cleared. The databases of IndexedDB are emptied, not deleted: a
// deletion waits for every connection the page holds open, and meanwhile
// leaves each later opening of the page's hanging. The slot says false while
// the work goes on and true once it is done.
QString clearingScript(const QString &slot)
{
    return uR"JS((() => { const slot = '%1'; window[slot] = false;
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
(async () => {
  await step(() => localStorage.clear());
  await step(() => sessionStorage.clear());
  await step(async () => { for (const db of await indexedDB.databases()) await empty(db.name); });
  await step(async () => { for (const name of await caches.keys()) await caches.delete(name); });
  await step(async () => {
    for (const registration of await navigator.serviceWorker.getRegistrations())
      await registration.unregister();
  });
})().finally(() => { window[slot] = true; });
return slot; })())JS"_s.arg(slot);
}

} // namespace

PageStorageClearing::PageStorageClearing(QWebEnginePage *page, QObject *parent)
    : QObject(parent), m_page(page)
{
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &PageStorageClearing::poll);
    connect(page, &QObject::destroyed, this, &PageStorageClearing::end);
    clearDocument();
}

void PageStorageClearing::clearDocument()
{
    m_slot = u"__kestovaClearing_"_s + QUuid::createUuid().toString(QUuid::Id128);
    const QPointer<PageStorageClearing> self(this);
    m_page->runJavaScript(clearingScript(m_slot), QWebEngineScript::ApplicationWorld,
                          [self](const QVariant &) {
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
    m_page->runJavaScript(u"window['%1']"_s.arg(m_slot), QWebEngineScript::ApplicationWorld,
                          [self](const QVariant &result) {
                              if (!self || self->m_ended)
                                  return;
                              self->m_polling = false;
                              if (result.typeId() != QMetaType::Bool) {
                                  // Another document took the page's place.
                                  self->m_poll.stop();
                                  self->clearDocument();
                              } else if (result.toBool()) {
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
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit finished();
            deleteLater();
        },
        Qt::QueuedConnection);
}

} // namespace kestova
