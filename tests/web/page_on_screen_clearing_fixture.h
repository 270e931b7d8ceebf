/*
 * Sets up one local HTTP server whose host and frame pages both load siteScript, so a test can
 * store a token in every kind of site storage and look for it afterwards, directly or through a
 * frame via ask. The same server also provides a service worker script, an uncacheable-looking but
 * cacheable account reply, pages behind basic and digest authentication, and a route that sets a
 * session cookie. Tests open those pages with show, drive them with run, and then clear a profile
 * through startClearing, clear or clearingCommands. Panes, the prefetcher and every clearing share
 * the single m_store, so a clearing acts on the same profiles the panes use.
 */
#pragma once

// The fixture of the tests of a clearing as the page on screen lives it:
// pages of a local server whose sites store in every way a page can, and
// sign in with HTTP authentication.

#include "web/live_web_view_registry.h"
#include "web/profile_store_maintenance.h"
#include "web/site_data_clearing.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "clearing_wait.h"
#include "web_test_support.h"

#include <QSettings>
#include <QSignalSpy>

#include <memory>
#include <source_location>
#include <string>

namespace kestova::test {

using namespace Qt::StringLiterals;

// Every site of these tests runs this: `site.store(v)` keeps the token `v`
// in every store a page can write, `site.find()` tells what it finds there,
// and a frame does either when its parent asks (`ask`).
inline const char *const siteScript = R"JS(
const step = async (work) => { try { return await work(); } catch (e) { return 'error ' + e.name; } };
const request = (r) => new Promise((done, fail) => { r.onsuccess = () => done(r.result); r.onerror = () => fail(r.error); });
// The database with its store, made when missing (a lookup that found none
// leaves an empty database behind).
const database = async () => {
  const db = await request(indexedDB.open('site'));
  if (db.objectStoreNames.contains('kv')) return db;
  const version = db.version + 1;
  db.close();
  const opening = indexedDB.open('site', version);
  opening.onupgradeneeded = () => opening.result.createObjectStore('kv');
  return await request(opening);
};
const fileSystem = () => new Promise((done, fail) => webkitRequestFileSystem(window.TEMPORARY, 1024, done, fail));
window.site = {
  store: async (v) => JSON.stringify({
    local: await step(() => { localStorage.setItem('tok', v); return v; }),
    session: await step(() => { sessionStorage.setItem('tok', v); return v; }),
    indexeddb: await step(async () => { const db = await database();
      const putting = db.transaction('kv', 'readwrite');
      putting.objectStore('kv').put(v, 'tok');
      await new Promise((done, fail) => { putting.oncomplete = done; putting.onerror = fail; });
      db.close(); return v; }),
    cache: await step(async () => { await (await caches.open('site')).put('/tok', new Response(v)); return v; }),
    worker: await step(async () => { await navigator.serviceWorker.register('/worker.js');
      await navigator.serviceWorker.ready; return (await navigator.serviceWorker.getRegistrations()).length; }),
    http: await step(async () => await (await fetch('/account')).text()),
    websql: await step(() => new Promise((done, fail) => openDatabase('site', '', 'site', 1024).transaction((t) => {
      t.executeSql('CREATE TABLE IF NOT EXISTS kv (v)'); t.executeSql('DELETE FROM kv');
      t.executeSql('INSERT INTO kv VALUES (?)', [v]); }, fail, () => done(v)))),
    opfs: await step(async () => { const file = await (await navigator.storage.getDirectory())
      .getFileHandle('tok', {create: true});
      const writing = await file.createWritable(); await writing.write(v); await writing.close(); return v; }),
    filesystem: await step(async () => { const fs = await fileSystem();
      const entry = await new Promise((done, fail) => fs.root.getFile('tok', {create: true}, done, fail));
      await new Promise((done, fail) => entry.createWriter((w) => { w.onwriteend = done; w.onerror = fail;
        w.write(new Blob([v])); }, fail)); return v; }),
  }),
  // Signs in with HTTP authentication: credentials given to a request.
  signIn: (path) => { const r = new XMLHttpRequest(); r.open('GET', path, false, 'alice', 'SECRETPW');
    r.send(); return r.status; },
  // What a request without credentials gets, or how it failed.
  request: async (path) => await step(async () => (await fetch(path)).status),
  // Makes such requests one after the other, each once the one before
  // ended, until one fails; `endAsking` tells, once that one has ended, how
  // many there were and what they ended with.
  keepAsking: (path) => {
    window.asked = [];
    window.askingEnded = new Promise((ended) => {
      const next = async () => {
        const end = await site.request(path);
        asked.push(end);
        if (end === 200) next(); else ended();
      };
      next();
    });
    return 'asking';
  },
  endAsking: async () => {
    await askingEnded;
    return asked.length + ': ' + [...new Set(asked)].join(', ');
  },
  // Keeps a read-write transaction of the database busy for good.
  hold: async () => {
    const db = await database();
    const kv = db.transaction('kv', 'readwrite').objectStore('kv');
    let reads = 0;
    const loop = () => { kv.get('tok').onsuccess = () => { ++reads; loop(); }; };
    loop();
    await new Promise((done) => setTimeout(done, 200));
    return reads > 0 ? 'holding' : 'not holding';
  },
  find: async () => JSON.stringify({
    local: await step(() => localStorage.getItem('tok')),
    session: await step(() => sessionStorage.getItem('tok')),
    indexeddb: await step(async () => { const db = await request(indexedDB.open('site'));
      const found = db.objectStoreNames.contains('kv')
        ? await request(db.transaction('kv').objectStore('kv').get('tok')) : undefined;
      db.close(); return found ?? null; }),
    cache: await step(async () => { const r = await caches.match('/tok'); return r ? await r.text() : null; }),
    worker: await step(async () => (await navigator.serviceWorker.getRegistrations()).length),
    http: await step(async () => await (await fetch('/account')).text()),
    websql: await step(() => new Promise((done) => openDatabase('site', '', 'site', 1024).readTransaction(
      (t) => t.executeSql('SELECT v FROM kv', [], (t, r) => done(r.rows.length ? r.rows.item(0).v : null)),
      () => done(null)))),
    opfs: await step(async () => { try { const file = await (await navigator.storage.getDirectory())
      .getFileHandle('tok'); return await (await file.getFile()).text(); } catch (e) { return null; } }),
    filesystem: await step(async () => { const fs = await fileSystem();
      return await new Promise((done) => fs.root.getFile('tok', {}, (entry) => entry.file(
        async (file) => done(await file.text()), () => done(null)), () => done(null))); }),
  }),
};
addEventListener('message', async (event) => {
  const asked = event.data && event.data.siteTest;
  if (!asked) return;
  const result = await site[asked.call](asked.arg);
  event.source.postMessage({siteAnswer: {id: asked.id, result}}, '*');
});
let asks = 0;
window.ask = (frame, call, arg) => new Promise((done) => {
  const id = ++asks;
  const listen = (event) => {
    if (!event.data || !event.data.siteAnswer || event.data.siteAnswer.id !== id) return;
    removeEventListener('message', listen);
    done(event.data.siteAnswer.result);
  };
  addEventListener('message', listen);
  frame.postMessage({siteTest: {id, call, arg}}, '*');
});
window.frameOf = {};
window.addFrame = (name, src) => new Promise((done) => {
  const frame = document.createElement('iframe');
  frame.src = src;
  frame.onload = () => done();
  frameOf[name] = frame;
  document.body.appendChild(frame);
});
window.removeFrame = (name) => { frameOf[name].remove(); delete frameOf[name]; };
)JS";

// Each test gets a fresh server, store, registry and settings file, so no cookie, token or account
// count leaks from one test to the next.
class PageOnScreenClearing : public WebProfileTest
{
protected:
    using Server = LocalHttpServer;

    PageOnScreenClearing()
    {
        // Served as JavaScript so that the script tags of /host, /frame and the signed-in pages
        // run it; without it, window.site and ask would be undefined on every page.
        m_server.setRoute("/site.js", siteScript, "text/javascript");
        m_server.setRoute("/host",
                          "<html><head><script src='/site.js'></script></head>"
                          "<body>host</body></html>",
                          "text/html");
        m_server.setRoute("/frame",
                          "<html><head><script src='/site.js'></script></head>"
                          "<body>frame</body></html>",
                          "text/html");
        // site.store registers exactly this path as its service worker, so the two must stay in
        // step; the worker's empty fetch handler is enough for a registration to count.
        m_server.setRoute("/worker.js", "self.addEventListener('fetch', () => {});",
                          "text/javascript");
        // A reply the HTTP cache may keep for an hour: each one is new.
        m_server.setRoute("/account", [this](const Server::Request &) {
            // m_accounts goes up on every request that reaches the server, so the first reply is
            // ACCOUNT-1 and the next is ACCOUNT-2. If site.find then reads ACCOUNT-1 again, the
            // HTTP cache answered it; a new number means the cache was emptied or never used.
            return Server::Response{.headers = {{"Content-Type", "text/plain"},
                                                {"Cache-Control", "private, max-age=3600"}},
                                    .body = "ACCOUNT-" + QByteArray::number(++m_accounts)};
        });
        // A plain 200 with no body, giving requests an address that always succeeds.
        m_server.setRoute("/api", Server::Response{.status = 200});
        // Pages behind HTTP authentication.
        const Server::Response inside{
            .headers = {{"Content-Type", "text/html"}},
            .body = "<html><head><script src='/site.js'></script></head><body>IN</body></html>"};
        // The user name and password here must match the ones site.signIn passes to its
        // XMLHttpRequest, or signing in gets a refusal instead of the page.
        m_server.setRoute("/basic", Server::signInRequired(Server::AuthScheme::basic, "alice",
                                                           "SECRETPW", inside));
        // The same page and credentials under digest authentication, so both schemes can be
        // checked for what a clearing forgets.
        m_server.setRoute("/digest", Server::signInRequired(Server::AuthScheme::digest, "alice",
                                                            "SECRETPW", inside));
        // Signs in whoever the query names.
        m_server.setRoute("/signin", [](const Server::Request &request) {
            // Takes everything after the first '=' of the target, so "/signin?user=bob" gives
            // "bob". With no '=', indexOf returns -1 and mid(0) keeps the whole target.
            const QByteArray who = request.target.mid(request.target.indexOf('=') + 1);
            // The cookie is set on Path=/, so every route of the server receives it, including
            // /account and the authentication pages.
            return Server::Response{.headers = {{"Set-Cookie", "sid=" + who + "; Path=/"}}};
        });
    }

    // Resets the erasing answers so that a callback installed by one test cannot answer the
    // clearings of later tests.
    ~PageOnScreenClearing() override { SiteDataEraser::setAnswersForTesting({}); }

    // A pane of a deck window showing the server's `path` in the profile.
    std::unique_ptr<WebPane> show(const std::optional<QUuid> &profile, const char *path)
    {
        // Every pane is registered in m_registry and uses m_store and m_prefetcher, so a clearing
        // of the profile can reach the pages that are live on screen.
        auto pane = std::make_unique<WebPane>(m_server.url(QString::fromLatin1(path)), profile,
                                              QUuid::createUuid(), 1.0,
                                              WebPaneWindow{std::nullopt, &m_registry}, nullptr,
                                              WebPaneServices{&m_store, &m_prefetcher});
        pane->resize(400, 300);
        // Waits up to expectedWaitMs for the page to load. On a timeout it records a failure
        // together with the page's state but still returns the pane, so the test carries on and
        // can report further failures.
        EXPECT_TRUE(
            test::waitFor([&] { return pane->status().state == WebLoadStatus::State::loaded; },
                          test::expectedWaitMs, std::string("the pane of ") + path + " loaded"))
            << "the page " << test::pageState(*pane->page());
        return pane;
    }

    // What the page's own script gives once its promise settles.
    static QString run(WebPane &pane, const QString &script,
                       const std::source_location &where = std::source_location::current())
    {
        // Passes on the caller's source location, so a failure is reported at the test line that
        // called run rather than here.
        return test::settledScript(*pane.page(), script, where);
    }

    // Starts clearing the profile (none: the shared session).
    ProfileSessionClearing *startClearing(const std::optional<QUuid> &profile)
    {
        // The clearing works on the same m_store and m_settings as the fixture, so it sees the
        // profiles that the panes opened.
        return new ProfileSessionClearing(profile, m_store, &m_settings);
    }

    // Clears it and waits: whether it says it cleared.
    ::testing::AssertionResult clear(const std::optional<QUuid> &profile)
    {
        // Blocks until the clearing ends, and fails with the clearing's own message if it reports
        // that it did not clear.
        return test::clearingCleared(startClearing(profile));
    }

    // The methods of the commands that a clearing of the profile sends the
    // engine, in the order sent, learnt from a clearing that it answers.
    QStringList clearingCommands(const std::optional<QUuid> &profile)
    {
        QStringList methods;
        // While this callback is set, each command the eraser would send is passed to it, and
        // answering given lets the clearing continue as if the engine had carried the command out.
        SiteDataEraser::setAnswersForTesting([&methods](const QString &method) {
            // A method sent more than once is listed only once, at the place where it was first
            // sent, so repeated sends do not change the result.
            if (!methods.contains(method))
                methods.append(method);
            return SiteDataEraser::TestAnswer::given;
        });
        // The callback captures methods by reference, so clear must finish before this function
        // returns and methods goes out of scope.
        EXPECT_TRUE(clear(profile));
        // Removed right after the clearing, so later clearings in the same test go to the engine
        // again.
        SiteDataEraser::setAnswersForTesting({});
        return methods;
    }

    Server m_server;
    // Counts the replies of /account and is only ever incremented by that route.
    int m_accounts = 0;
    WebProfileStore m_store;
    // Built from m_store, so m_store has to be declared above it, since members are initialized in
    // the order they are declared.
    WebPrefetcher m_prefetcher{m_store};
    LiveWebViewRegistry m_registry;
    // Kept under the base fixture's home folder in INI format, and handed to every clearing that
    // startClearing creates.
    QSettings m_settings{m_home.filePath(u"settings.ini"_s), QSettings::IniFormat};
};

} // namespace kestova::test

using kestova::test::PageOnScreenClearing;
