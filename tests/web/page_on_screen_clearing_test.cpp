// A clearing of a browser profile as the page on screen lives it: it says the
// truth at once, round after round; no page script sees or starts anything of
// it; and afterwards the page, which is not reloaded, and everything it loads
// find nothing any of its sites stored before, of any kind, whether or not
// the site had a frame at that moment.

#include "web/profile_cookies.h"
#include "web/profile_store_maintenance.h"
#include "web/site_data_clearing.h"
#include "web/web_pane.h"
#include "web/web_profile_store.h"

#include "page_on_screen_clearing_fixture.h"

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
