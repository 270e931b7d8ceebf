// A clearing of a browser profile as the page on screen lives it: it says the
// truth at once, round after round; no page script sees or starts anything of
// it; and afterwards the page, which is not reloaded, and everything it loads
// find nothing any of its sites stored before, of any kind, whether or not
// the site had a frame at that moment.

#include "web/live_web_view_registry.h"
#include "web/profile_cookies.h"
#include "web/profile_store_maintenance.h"
#include "web/site_data_clearing.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "web_test_support.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QSettings>
#include <QSignalSpy>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <memory>

using namespace kestova;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Server = test::LocalHttpServer;

namespace {

// Every site of these tests runs this: `site.store(v)` keeps the token `v`
// in every store a page can write, `site.find()` tells what it finds there,
// and a frame does either when its parent asks (`ask`).
const char *siteScript = R"JS(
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
  const result = asked.call === 'store' ? await site.store(asked.arg)
    : asked.call === 'hold' ? await site.hold()
    : asked.call === 'signIn' ? site.signIn(asked.arg)
    : asked.call === 'request' ? await site.request(asked.arg) : await site.find();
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

class PageOnScreenClearing : public test::WebProfileTest
{
protected:
    PageOnScreenClearing()
    {
        m_server.setRoute("/site.js", siteScript, "text/javascript");
        m_server.setRoute("/host",
                          "<html><head><script src='/site.js'></script></head>"
                          "<body>host</body></html>",
                          "text/html");
        m_server.setRoute("/frame",
                          "<html><head><script src='/site.js'></script></head>"
                          "<body>frame</body></html>",
                          "text/html");
        m_server.setRoute("/worker.js", "self.addEventListener('fetch', () => {});",
                          "text/javascript");
        // A reply the HTTP cache may keep for an hour: each one is new.
        m_server.setRoute("/account", [this](const Server::Request &) {
            return Server::Response{.headers = {{"Content-Type", "text/plain"},
                                                {"Cache-Control", "private, max-age=3600"}},
                                    .body = "ACCOUNT-" + QByteArray::number(++m_accounts)};
        });
        m_server.setRoute("/api", Server::Response{.status = 200});
        // Pages behind HTTP authentication.
        const Server::Response inside{
            .headers = {{"Content-Type", "text/html"}},
            .body = "<html><head><script src='/site.js'></script></head><body>IN</body></html>"};
        m_server.setRoute("/basic", Server::signInRequired(Server::AuthScheme::basic, "alice",
                                                           "SECRETPW", inside));
        m_server.setRoute("/digest", Server::signInRequired(Server::AuthScheme::digest, "alice",
                                                            "SECRETPW", inside));
        // Signs in whoever the query names.
        m_server.setRoute("/signin", [](const Server::Request &request) {
            const QByteArray who = request.target.mid(request.target.indexOf('=') + 1);
            return Server::Response{.headers = {{"Set-Cookie", "sid=" + who + "; Path=/"}}};
        });
    }

    ~PageOnScreenClearing() override { SiteDataEraser::setAnswersForTesting({}); }

    // A pane of a deck window showing the server's `path` in the profile.
    std::unique_ptr<WebPane> show(const std::optional<QUuid> &profile, const char *path)
    {
        auto pane = std::make_unique<WebPane>(m_server.url(QString::fromLatin1(path)), profile,
                                              QUuid::createUuid(), 1.0,
                                              WebPaneWindow{std::nullopt, &m_registry}, nullptr,
                                              WebPaneServices{&m_store, &m_prefetcher});
        pane->resize(400, 300);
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
        return test::settledScript(*pane.page(), script, where);
    }

    // Starts clearing the profile (none: the shared session).
    ProfileSessionClearing *startClearing(const std::optional<QUuid> &profile)
    {
        return new ProfileSessionClearing(profile, m_store, &m_settings);
    }

    // Clears it and waits: whether it says it cleared.
    bool clear(const std::optional<QUuid> &profile)
    {
        QSignalSpy finished(startClearing(profile), &ProfileSessionClearing::finished);
        return finished.wait(test::expectedWaitMs) && finished.first().first().toBool();
    }

    // The methods of the commands that a clearing of the profile sends the
    // engine, in the order sent, learnt from a clearing that it answers.
    QStringList clearingCommands(const std::optional<QUuid> &profile)
    {
        QStringList methods;
        SiteDataEraser::setAnswersForTesting([&methods](const QString &method) {
            if (!methods.contains(method))
                methods.append(method);
            return SiteDataEraser::TestAnswer::given;
        });
        EXPECT_TRUE(clear(profile));
        SiteDataEraser::setAnswersForTesting({});
        return methods;
    }

    Server m_server;
    int m_accounts = 0;
    WebProfileStore m_store;
    WebPrefetcher m_prefetcher{m_store};
    LiveWebViewRegistry m_registry;
    QSettings m_settings{m_home.filePath(u"settings.ini"_s), QSettings::IniFormat};
};

// What a site's `store` or `find` answered: an object naming every kind of
// store (else the test fails, and it is empty).
QJsonObject siteAnswer(const QString &json)
{
    const QJsonObject answer = QJsonDocument::fromJson(json.toUtf8()).object();
    for (const char *kind : {"local", "session", "indexeddb", "cache", "worker", "http", "websql",
                             "opfs", "filesystem"}) {
        if (!answer.contains(QLatin1String(kind))) {
            ADD_FAILURE() << "no " << kind << " in the site's answer: " << json.toStdString();
            return {};
        }
    }
    return answer;
}

} // namespace

// A page on screen signs in again after each clearing, and the next clearing
// says at once that it cleared, round after round, whether the sign-in came
// just before it or a while before (then the engine may have reported the old
// cookies gone before the clearing looked for them). The server never sees a
// cookie of the page after a clearing.
TEST_F(PageOnScreenClearing, EveryClearingOfAPageThatSignedInAgainSucceedsAtOnce)
{
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPane> pane = show(profile, "/host");
    const auto sent = [&] {
        EXPECT_EQ(run(*pane, u"return (await fetch('/api')).status"_s), u"200"_s);
        return m_server.lastRequestTo("/api").header("Cookie");
    };
    const std::chrono::milliseconds pauses[] = {0ms, 300ms, 0ms, 1500ms, 300ms, 0ms};
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const QByteArray who = "round" + QByteArray::number(round);
        ASSERT_EQ(
            run(*pane, u"return (await fetch('/signin?as=%1', {method: 'POST'})).status"_s.arg(
                           QString::fromLatin1(who))),
            u"200"_s);
        ASSERT_EQ(sent(), "sid=" + who);
        QTest::qWait(int(pauses[round % std::size(pauses)].count()));

        ASSERT_TRUE(clear(profile));
        EXPECT_EQ(sent(), QByteArray());
    }
}

// A frame of another site that listens as early as a page can, on itself,
// on a child it leaves empty (about:blank) and on a child it writes with
// document.open and document.write, hears nothing of a clearing. What it
// could have heard, and values it guesses, replayed after the clearing to
// every window it can reach, with a port and without, start nothing: the
// page and another site's frame keep what they stored after the clearing.
TEST_F(PageOnScreenClearing, NoPageScriptSeesOrStartsAClearing)
{
    m_server.setRoute(
        "/hostile",
        "<html><head><script src='/site.js'></script><script>"
        "window.heard = [];"
        "const ours = (data) => data && (data.siteTest || data.siteAnswer || data.hostile);"
        "window.note = (where) => (event) => {"
        "  if (ours(event.data)) return;"
        "  heard.push({where, data: event.data, ports: event.ports.length}); };"
        "addEventListener('message', note('frame'), true);"
        "</script></head><body><script>"
        "const blank = document.createElement('iframe');"
        "document.body.appendChild(blank);"
        "blank.contentWindow.addEventListener('message', note('blank'), true);"
        "const written = document.createElement('iframe');"
        "document.body.appendChild(written);"
        "written.contentDocument.open();"
        "written.contentDocument.write(\"<html><head><script>addEventListener('message',"
        " parent.note('written, inside'), true);</scr\" + "
        "\"ipt></head><body>written</body></html>\");"
        "written.contentDocument.close();"
        "written.contentWindow.addEventListener('message', note('written'), true);"
        // Everything heard, and guesses, to every window within reach.
        "const replay = () => {"
        "  const values = heard.map((h) => h.data).concat([{kestovaStorageClearing: ''},"
        "    {kestovaStorageClearing: 'guess'}, {kestovaStorageClearing: true}, 'clear',"
        "    {kestovaClearing: true}]);"
        "  const windows = [top, parent, window, blank.contentWindow, written.contentWindow];"
        "  for (let i = 0; i < top.frames.length; ++i) windows.push(top.frames[i]);"
        "  for (const target of windows) for (const value of values) {"
        "    target.postMessage(value, '*');"
        "    target.postMessage(value, '*', [new MessageChannel().port2]); }"
        "  return windows.length * values.length; };"
        "addEventListener('message', (event) => {"
        "  if (!event.data || !event.data.hostile) return;"
        "  const answer = event.data.hostile === 'tell' ? JSON.stringify(heard) : replay();"
        "  event.source.postMessage({hostileAnswer: answer}, '*'); });"
        "</script></body></html>",
        "text/html");
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPane> pane = show(profile, "/host");
    ASSERT_EQ(
        run(*pane, u"await addFrame('hostile', '%1'); await addFrame('victim', '%2');"
                   "return 'added'"_s.arg(m_server.url(u"/hostile"_s, u"b.localhost"_s).toString(),
                                          m_server.url(u"/frame"_s, u"c.localhost"_s).toString())),
        u"added"_s);
    const auto askHostile = [&](const QString &what) {
        return run(
            *pane,
            u"return await new Promise((done) => {"
            " const listen = (event) => {"
            "  if (!event.data || !('hostileAnswer' in event.data)) return;"
            "  removeEventListener('message', listen);"
            "  done(event.data.hostileAnswer); };"
            " addEventListener('message', listen);"
            " frameOf.hostile.contentWindow.postMessage({hostile: '%1'}, '*'); })"_s.arg(what));
    };
    const auto stored = [&](const QString &who) {
        const QString script = who == u"page"
                                   ? u"return await site.find()"_s
                                   : u"return await ask(frameOf.victim.contentWindow, 'find')"_s;
        const QJsonObject found = siteAnswer(run(*pane, script));
        QStringList values;
        for (const char *kind : {"local", "session", "indexeddb", "cache"})
            values.append(found[QLatin1String(kind)].toVariant().toString());
        return values.join(u' ');
    };
    const auto storeEverywhere = [&](const QString &value) {
        return run(*pane, u"await site.store('%1');"
                          "await ask(frameOf.victim.contentWindow, 'store', '%1');"
                          "return 'stored'"_s.arg(value));
    };
    ASSERT_EQ(storeEverywhere(u"OLD"_s), u"stored"_s);
    ASSERT_EQ(stored(u"page"_s), u"OLD OLD OLD OLD"_s);
    ASSERT_EQ(stored(u"victim"_s), u"OLD OLD OLD OLD"_s);

    ASSERT_TRUE(clear(profile));
    EXPECT_EQ(askHostile(u"tell"_s), u"[]"_s);
    EXPECT_EQ(stored(u"page"_s), u"   "_s);
    EXPECT_EQ(stored(u"victim"_s), u"   "_s);

    ASSERT_EQ(storeEverywhere(u"NEW"_s), u"stored"_s);
    ASSERT_NE(askHostile(u"replay"_s), u"no outcome"_s);
    // Whatever a replay started would have had time to end.
    QTest::qWait(1'000);
    EXPECT_EQ(stored(u"page"_s), u"NEW NEW NEW NEW"_s);
    EXPECT_EQ(stored(u"victim"_s), u"NEW NEW NEW NEW"_s);
}

// A frame of another site keeps a read-write transaction of its database
// busy (a loop of reads that never ends) when the clearing comes: the
// clearing neither waits for it nor lets it keep anything, neither its
// database nor its caches nor anything else it stored, and says it cleared.
TEST_F(PageOnScreenClearing, AFrameHoldingItsDatabaseBusyKeepsNothingOfIt)
{
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPane> pane = show(profile, "/host");
    ASSERT_EQ(run(*pane, u"await addFrame('busy', '%1'); return 'added'"_s.arg(
                             m_server.url(u"/frame"_s, u"b.localhost"_s).toString())),
              u"added"_s);
    const QString stored =
        run(*pane, u"return await ask(frameOf.busy.contentWindow, 'store', 'OLD')"_s);
    ASSERT_EQ(siteAnswer(stored).value(u"indexeddb").toString(), u"OLD"_s) << stored.toStdString();
    ASSERT_EQ(siteAnswer(stored).value(u"cache").toString(), u"OLD"_s) << stored.toStdString();
    ASSERT_EQ(run(*pane, u"return await ask(frameOf.busy.contentWindow, 'hold')"_s), u"holding"_s);

    EXPECT_TRUE(clear(profile));
    const QJsonObject found =
        siteAnswer(run(*pane, u"return await ask(frameOf.busy.contentWindow, 'find')"_s));
    ASSERT_FALSE(found.isEmpty());
    for (const char *kind : {"local", "session", "indexeddb", "cache", "opfs", "filesystem"})
        EXPECT_TRUE(found.value(QLatin1String(kind)).isNull()) << kind;
    EXPECT_EQ(found.value(u"worker"_s), QJsonValue(0));
}

// After a clearing, the page on screen (not reloaded) and everything it loads
// find nothing the old session stored, of any kind, wherever it was stored:
// the page's own site, a frame of the same site, a frame of another site, a
// frame of another site removed before the clearing and added back after,
// and one removed at the moment of the clearing and added back. WebSQL is
// open to the page's own site only, so frames of other sites have none.
TEST_F(PageOnScreenClearing, ThePageOnScreenFindsNothingOfTheOldSessionOfAnyKindAnywhere)
{
    const QStringList kinds{u"local"_s, u"session"_s, u"indexeddb"_s, u"cache"_s,     u"worker"_s,
                            u"http"_s,  u"websql"_s,  u"opfs"_s,      u"filesystem"_s};
    struct Place
    {
        QString name;
        // Where its document comes from; empty: the page itself.
        QString address;
    };
    const QList<Place> places{
        {u"the page's own site"_s, {}},
        {u"a frame of the same site"_s, m_server.url(u"/frame"_s).toString()},
        {u"a frame of another site"_s, m_server.url(u"/frame"_s, u"b.localhost"_s).toString()},
        {u"a frame of another site removed before the clearing"_s,
         m_server.url(u"/frame"_s, u"c.localhost"_s).toString()},
        {u"a frame of another site removed at the clearing"_s,
         m_server.url(u"/frame"_s, u"d.localhost"_s).toString()},
    };
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPane> pane = show(profile, "/host");
    run(*pane, u"window.marker = 42"_s);
    const auto call = [&](int place, const QString &what) {
        const QString arg = what == u"store" ? u", 'OLD'"_s : QString();
        return siteAnswer(run(
            *pane, place == 0
                       ? u"return await site.%1('OLD')"_s.arg(what)
                       : u"return await ask(frameOf.f%1.contentWindow, '%2'%3)"_s.arg(place).arg(
                             what, arg)));
    };
    QList<QJsonObject> before;
    for (int i = 0; i < places.size(); ++i) {
        if (i > 0) {
            ASSERT_EQ(run(*pane, u"await addFrame('f%1', '%2'); return 'added'"_s.arg(i).arg(
                                     places.at(i).address)),
                      u"added"_s);
        }
        before.append(call(i, u"store"_s));
        for (const QString &kind : kinds) {
            const QJsonValue value = before.last()[kind];
            const bool unavailable = i > 1 && kind == u"websql";
            EXPECT_TRUE(unavailable
                            ? value.toString().startsWith(u"error")
                            : !value.toString().startsWith(u"error") && value.toVariant().toBool())
                << places.at(i).name.toStdString() << ", " << kind.toStdString() << ": "
                << value.toVariant().toString().toStdString();
        }
    }
    run(*pane, u"removeFrame('f3')"_s);
    const qsizetype hostLoads = test::pagePaths(m_server).count("/host");

    QSignalSpy finished(startClearing(profile), &ProfileSessionClearing::finished);
    run(*pane, u"removeFrame('f4')"_s);
    // It may end while the frame is removed.
    KESTOVA_WAIT_EQ(finished.count(), 1, test::expectedWaitMs);
    ASSERT_TRUE(finished.first().first().toBool());
    for (int i : {3, 4}) {
        ASSERT_EQ(run(*pane, u"await addFrame('f%1', '%2'); return 'added'"_s.arg(i).arg(
                                 places.at(i).address)),
                  u"added"_s);
    }

    QStringList left;
    for (int i = 0; i < places.size(); ++i) {
        const QJsonObject found = call(i, u"find"_s);
        for (const QString &kind : kinds) {
            const QJsonValue value = found[kind];
            const bool nothing = kind == u"worker" ? value.toInt() == 0
                                 : kind == u"http" ? value != before.at(i)[kind]
                                 : kind == u"websql" && i > 1
                                     ? value.toString().startsWith(u"error")
                                     : value.isNull();
            if (!nothing) {
                left.append(
                    u"%1, %2: %3"_s.arg(places.at(i).name, kind, value.toVariant().toString()));
            }
        }
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    // Not reloaded.
    EXPECT_EQ(test::pagePaths(m_server).count("/host"), hostLoads);
    EXPECT_EQ(run(*pane, u"return window.marker"_s), u"42"_s);
}

// A page on screen signs in with HTTP authentication, or a frame of another
// site in it does: Basic or Digest credentials given to a script's request, or
// Basic credentials in a link's address, which the engine gives in answer to
// the server's challenge. From the clearing's check mark on (or, for a
// profile deleted meanwhile, once its storage is emptied), no request of the
// page, of that frame or of a frame added afterwards carries the sign-in, and
// the protected page lets none of them in; the page is not reloaded.
TEST_F(PageOnScreenClearing, NoRequestOfThePageOnScreenCarriesAnHttpSignInOfTheOldSession)
{
    enum class Signer { page, frame, link };
    const struct
    {
        const char *name;
        Signer signer;
        const char *path;
        bool deleted = false;
    } cases[] = {
        {"Basic, given to the page's request", Signer::page, "/basic"},
        {"Digest, given to the page's request", Signer::page, "/digest"},
        {"Basic, given to a request of another site's frame", Signer::frame, "/basic"},
        {"Digest, given to a request of another site's frame", Signer::frame, "/digest"},
        {"Basic, in a link's address", Signer::link, "/basic"},
        {"Basic, given to the page's request, the profile deleted", Signer::page, "/basic", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid profile = QUuid::createUuid();
        std::unique_ptr<WebPane> pane = show(profile, "/host");
        const QString address =
            m_server
                .url(QString::fromLatin1(c.path),
                     c.signer == Signer::frame ? u"b.localhost"_s : u"127.0.0.1"_s)
                .toString();
        // A request of the signing page or frame, without credentials.
        const auto request = [&] {
            return run(*pane, c.signer == Signer::frame
                                  ? u"return await ask(frameOf.signer.contentWindow, 'request',"
                                    " '%1')"_s.arg(address)
                                  : u"return await site.request('%1')"_s.arg(address));
        };
        if (c.signer == Signer::link) {
            QUrl withCredentials(address);
            withCredentials.setUserInfo(u"alice:SECRETPW"_s);
            test::runScript(*pane->page(),
                            u"location.href = '%1'"_s.arg(withCredentials.toString()));
            KESTOVA_WAIT_EQ(
                test::runScript(*pane->page(), u"document.body && document.body.innerText"_s),
                QVariant(u"IN"_s), test::expectedWaitMs);
        } else if (c.signer == Signer::frame) {
            ASSERT_EQ(run(*pane, u"await addFrame('signer', '%1'); return 'added'"_s.arg(
                                     m_server.url(u"/frame"_s, u"b.localhost"_s).toString())),
                      u"added"_s);
            ASSERT_EQ(run(*pane, u"return await ask(frameOf.signer.contentWindow, 'signIn',"
                                 " '%1')"_s.arg(address)),
                      u"200"_s);
        } else {
            ASSERT_EQ(run(*pane, u"return site.signIn('%1')"_s.arg(address)), u"200"_s);
        }
        ASSERT_EQ(request(), u"200"_s);
        run(*pane, u"window.marker = 42"_s);

        if (c.deleted) {
            removeProfileStore(profile, QUuid::createUuid(), m_store, m_prefetcher, &m_settings);
            // Its storage emptied, and gone with it what the engine held.
            KESTOVA_WAIT_TRUE(m_store.findChildren<SiteDataClearing *>().isEmpty(),
                              test::expectedWaitMs);
        } else {
            ASSERT_TRUE(clear(profile));
        }
        const qsizetype cleared = m_server.requests().size();
        EXPECT_NE(request(), u"200"_s);
        ASSERT_EQ(run(*pane, u"await addFrame('later', '%1'); return 'added'"_s.arg(address)),
                  u"added"_s);
        QStringList signedIn;
        int protectedRequests = 0;
        for (qsizetype i = cleared; i < m_server.requests().size(); ++i) {
            const Server::Request &sent = m_server.requests().at(i);
            if (!sent.header("Authorization").isEmpty())
                signedIn.append(QString::fromLatin1(sent.target + ' ' + sent.header("Host")));
            if (sent.target == c.path)
                ++protectedRequests;
        }
        EXPECT_TRUE(signedIn.isEmpty()) << signedIn.join(u", "_s).toStdString();
        // The frame added asked, and was not let in.
        EXPECT_GE(protectedRequests, 1);
        EXPECT_EQ(run(*pane, u"return window.marker"_s), u"42"_s);
    }
}

// The page on screen signed in with HTTP authentication and is loading
// another document when the clearing ends the sign-in, and with it the page's
// connections: that load, which would never end now, ends at once. Before its
// document arrived, it fails and says why; once its document shows, with an
// image of it still on its way, the page is shown loaded.
TEST_F(PageOnScreenClearing, ALoadCutOffWithTheSignInEndsAtOnce)
{
    m_server.setRoute("/hang", Server::Response{.neverAnswer = true});
    m_server.setRoute("/hanging-image", "<html><body>shown<img src='/hang'></body></html>",
                      "text/html");
    const struct
    {
        const char *path;
        WebLoadStatus ends;
    } cases[] = {
        {"/hang",
         {WebLoadStatus::State::failed,
          u"The connection was closed when the session was cleared."_s}},
        {"/hanging-image", {WebLoadStatus::State::loaded, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QUuid profile = QUuid::createUuid();
        std::unique_ptr<WebPane> pane = show(profile, "/host");
        ASSERT_EQ(run(*pane, u"return site.signIn('/basic')"_s), u"200"_s);
        m_server.forgetRequests();
        test::runScript(*pane->page(), u"location.href = '%1'"_s.arg(QLatin1String(c.path)));
        KESTOVA_WAIT_EQ(m_server.lastRequestTo("/hang").target, QByteArray("/hang"),
                        test::expectedWaitMs);
        KESTOVA_WAIT_EQ(pane->status().state, WebLoadStatus::State::loading, test::expectedWaitMs);

        ASSERT_TRUE(clear(profile));
        KESTOVA_WAIT_EQ(pane->status(), c.ends, test::expectedWaitMs);
        EXPECT_EQ(pane->overlay()->isVisibleTo(pane.get()),
                  c.ends.state == WebLoadStatus::State::failed);
    }
}

// Only the clearing that ends an HTTP sign-in cuts the connections of the
// page on screen. What the page loads after it (here a frame) goes out
// afresh, and the next clearings, with no sign-in since, leave it alone: its
// requests keep their answers.
TEST_F(PageOnScreenClearing, ClearingsAfterTheOneThatEndedAnHttpSignInLeaveThePageConnected)
{
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPane> pane = show(profile, "/host");
    ASSERT_EQ(run(*pane, u"return site.signIn('/basic')"_s), u"200"_s);
    ASSERT_TRUE(clear(profile));
    ASSERT_EQ(run(*pane, u"await addFrame('later', '/frame'); return 'added'"_s), u"added"_s);
    const auto request = [&] {
        return run(*pane, u"return await ask(frameOf.later.contentWindow, 'request', '/api')"_s);
    };
    ASSERT_EQ(request(), u"200"_s);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(clear(profile));
        EXPECT_EQ(request(), u"200"_s);
    }
}

// Should the engine not empty a storage of the page on screen, the clearing
// fails as soon as that storage's own limit is up
// (SiteDataEraser::answerTimeout), not at the end of the whole clearing's
// limit with the storage still awaited (the engine is made to drop its
// answers here). A clearing answered afterwards succeeds.
TEST_F(PageOnScreenClearing, AStorageLeftUnemptiedFailsTheClearingWithinItsLimit)
{
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPane> pane = show(profile, "/host");
    // The engine's DevTools page is started, which a busy machine slows down.
    ASSERT_TRUE(clear(profile));
    SiteDataEraser::setAnswersForTesting(
        [](const QString &) { return SiteDataEraser::TestAnswer::never; });

    QElapsedTimer took;
    took.start();
    auto *clearing = startClearing(profile);
    QList<bool> outcomes;
    bool storageAwaited = false;
    QObject::connect(clearing, &ProfileSessionClearing::finished, [&](bool cleared) {
        outcomes.append(cleared);
        const QList<SiteDataClearing *> storages = m_store.findChildren<SiteDataClearing *>();
        storageAwaited =
            std::any_of(storages.begin(), storages.end(),
                        [](SiteDataClearing *storage) { return !storage->isFinished(); });
    });
    KESTOVA_WAIT_EQ(outcomes.size(), 1, test::expectedWaitMs);
    EXPECT_FALSE(outcomes.first());
    EXPECT_FALSE(storageAwaited);
    EXPECT_GE(took.elapsed(), SiteDataEraser::answerTimeout.count());

    SiteDataEraser::setAnswersForTesting({});
    EXPECT_TRUE(clear(profile));
}

// A clearing says it cleared only once the engine has done each of its
// commands for the page on screen (its sites' storage, the HTTP cache, …):
// should the engine refuse any one of them, or leave it unanswered until its
// limit, the clearing says it failed, whether or not the others were done.
TEST_F(PageOnScreenClearing, AClearingSaysItClearedOnlyOnceTheEngineDidEachOfItsCommands)
{
    using Answer = SiteDataEraser::TestAnswer;
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPane> pane = show(profile, "/host");
    const QStringList commands = clearingCommands(profile);
    ASSERT_GE(commands.size(), 2) << commands.join(u", "_s).toStdString();
    for (const Answer answer : {Answer::refused, Answer::never}) {
        for (const QString &failing : commands) {
            SCOPED_TRACE(failing.toStdString() +
                         (answer == Answer::refused ? " refused" : " unanswered"));
            SiteDataEraser::setAnswersForTesting([failing, answer](const QString &method) {
                return method == failing ? answer : Answer::given;
            });
            EXPECT_FALSE(clear(profile));
        }
    }
    SiteDataEraser::setAnswersForTesting({});
    EXPECT_TRUE(clear(profile));
}

// A sign-out's own cookie deletions in the storage a clearing gives up are
// never carried into the profile's current storage: a cookie the current
// storage got while they were under way (here set straight into its store,
// before the old storage reported its deletions) is kept, and new pages send
// it.
TEST_F(PageOnScreenClearing, ASignOutsOwnCookieDeletionsNeverReachTheCurrentStorage)
{
    const QUuid profile = QUuid::createUuid();
    std::unique_ptr<WebPane> pane = show(profile, "/host");
    ASSERT_EQ(run(*pane, u"return (await fetch('/signin?as=old', {method: 'POST'})).status"_s),
              u"200"_s);
    KESTOVA_WAIT_EQ(m_store.cookies(profile)->cookies().size(), 1, test::expectedWaitMs);

    QSignalSpy finished(startClearing(profile), &ProfileSessionClearing::finished);
    QNetworkCookie signIn("sid", "new");
    signIn.setPath(u"/"_s);
    m_store.profile(profile)->cookieStore()->setCookie(signIn, m_server.url(u"/"_s));
    ASSERT_TRUE(finished.wait(test::expectedWaitMs));
    ASSERT_TRUE(finished.first().first().toBool());

    std::unique_ptr<WebPage> next(m_store.createPage(profile, nullptr));
    ASSERT_TRUE(test::load(*next, m_server.url(u"/frame"_s)));
    EXPECT_EQ(m_server.lastRequestTo("/frame").header("Cookie"), "sid=new");
    KESTOVA_WAIT_EQ(m_store.cookies(profile)->cookies().size(), 1, test::expectedWaitMs);
    // The page on screen signs out, and signs in again: carried over as before.
    EXPECT_EQ(run(*pane, u"return (await fetch('/signin?as=again', {method: 'POST'})).status"_s),
              u"200"_s);
    ASSERT_TRUE(test::load(*next, m_server.url(u"/host"_s)));
    KESTOVA_WAIT_EQ(m_server.lastRequestTo("/host").header("Cookie"), "sid=again",
                    test::expectedWaitMs);
}
