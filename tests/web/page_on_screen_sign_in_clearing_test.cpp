// A clearing of a browser profile whose pages signed in with HTTP
// authentication, as the page on screen lives it: from then on no request of
// it carries the sign-in, and what the clearing cut off ends.

#include "web/profile_store_maintenance.h"
#include "web/site_data_clearing.h"
#include "web/web_pane.h"

#include "page_on_screen_clearing_fixture.h"

#include <gmock/gmock.h>

#include <memory>

using namespace kestova;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Server = test::LocalHttpServer;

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

// A clearing that ends an HTTP sign-in cuts the connections of the page on
// screen: every request that the page, or another site's frame in it, awaits
// on them ends, failing, whether it was under way at the clearing (its server
// never answers), or made while the clearing went on (one after the other,
// each answered after 20 ms), or after it. The engine leaves a request
// unanswered for good when the connection it went out on goes; a demo's
// script awaiting one would wait for ever.
TEST_F(PageOnScreenClearing, EveryRequestOnTheConnectionsAClearingCutEnds)
{
    m_server.setRoute("/hang", Server::Response{.neverAnswer = true});
    m_server.setRoute("/paced", Server::Response{.answerDelay = 20ms});
    for (const bool inFrame : {false, true}) {
        SCOPED_TRACE(inFrame ? "another site's frame" : "the page");
        const QUuid profile = QUuid::createUuid();
        std::unique_ptr<WebPane> pane = show(profile, "/host");
        ASSERT_EQ(run(*pane, u"return site.signIn('/basic')"_s), u"200"_s);
        QString asker = u"(call, arg) => site[call](arg)"_s;
        if (inFrame) {
            ASSERT_EQ(run(*pane, u"await addFrame('asker', '%1'); return 'added'"_s.arg(
                                     m_server.url(u"/frame"_s, u"b.localhost"_s).toString())),
                      u"added"_s);
            asker = u"(call, arg) => ask(frameOf.asker.contentWindow, call, arg)"_s;
        }
        ASSERT_EQ(run(*pane, u"window.askFor = %1; window.hanging = askFor('request', '/hang');"
                             "return await askFor('keepAsking', '/paced')"_s.arg(asker)),
                  u"asking"_s);
        KESTOVA_WAIT_EQ(m_server.lastRequestTo("/hang").target, QByteArray("/hang"),
                        test::expectedWaitMs);

        ASSERT_TRUE(clear(profile));
        EXPECT_EQ(run(*pane, u"return await hanging"_s), u"error TypeError"_s);
        EXPECT_THAT(run(*pane, u"return await askFor('endAsking')"_s).toStdString(),
                    ::testing::MatchesRegex("[0-9]+: (200, )?error TypeError"));
        EXPECT_EQ(run(*pane, u"return await askFor('request', '/api')"_s), u"error TypeError"_s);
    }
}
