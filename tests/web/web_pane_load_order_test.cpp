// A slide's address that changes faster than the engine tells of its loads:
// whatever the order in which the engine ends the loads the slide left, the
// pane ends on its current address only, that address's page or its own
// notice, and shows nothing of another address on the way.
#include "web_pane_fixture.h"

#include <QSet>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cctype>
#include <memory>
#include <string>
#include <string_view>

using namespace kestova;
using kestova::test::LocalHttpServer;
using kestova::test::WebPaneTest;

namespace {

using State = WebLoadStatus::State;
using namespace std::chrono_literals;

// Far beyond what any of these loads takes; the loads' own ends are what
// the tests wait for.
constexpr auto endLimit = test::expectedWaitMs;
// How long a load that never gets an answer is given once its request has
// reached the server.
constexpr std::chrono::milliseconds unansweredLimit = 1s;

const QString noPage = QStringLiteral("The server sent no page.");
const QString refusedRedirect =
    QStringLiteral("The server sent the page to an address a slide may not show.");
const QString fileToDownload = QStringLiteral("The server sent a file to download, not a page.");
const QString timedOut = QStringLiteral("The request timed out.");

// What a server answers for each kind of address below, to a request for
// `target`. A page shows the address it was asked for.
LocalHttpServer::Response pageAnswer(const QByteArray &target)
{
    return {.headers = {{"Content-Type", "text/html"}},
            .body = "<html><body style='background:#fff'>" + target + "</body></html>"};
}

LocalHttpServer::Response noContentAnswer(const QByteArray &)
{
    return {.status = 204};
}

LocalHttpServer::Response fileAnswer(const QByteArray &)
{
    return {.headers = {{"Content-Type", "text/csv"},
                        {"Content-Disposition", "attachment; filename=\"export.csv\""}},
            .body = "a,b\n1,2\n"};
}

LocalHttpServer::Response refusedAnswer(const QByteArray &)
{
    return {.status = 302, .headers = {{"Location", "qrc:/kestova.svg"}}};
}

LocalHttpServer::Response unansweredAnswer(const QByteArray &)
{
    return {.neverAnswer = true};
}

// One kind of answer an address gets, and how the slide ends on it.
struct Kind
{
    const char *name;
    const char *path;
    WebLoadStatus end;
    // Its server never answers: the load ends at its time limit.
    bool unanswered = false;
    // What its server answers (see pageAnswer and the others above).
    LocalHttpServer::Response (*answer)(const QByteArray &target) = nullptr;
};

const Kind page{"a page", "/page", {State::loaded, {}}, false, pageAnswer};
const Kind noContent{"a 204", "/204", {State::failed, noPage}, false, noContentAnswer};
const Kind download{"a download", "/file", {State::failed, fileToDownload}, false, fileAnswer};
const Kind refused{
    "a refused redirect", "/to-qrc", {State::failed, refusedRedirect}, false, refusedAnswer};
const Kind unanswered{
    "a server that never answers", "/hang", {State::failed, timedOut}, true, unansweredAnswer};
const Kind kinds[] = {page, noContent, download, refused, unanswered};

void PrintTo(const Kind &kind, std::ostream *out)
{
    *out << kind.name;
}

// What the pane showed at one moment, and for which address.
struct Shown
{
    WebLoadStatus status;
    QUrl address;
};

class WebPaneLoadOrder : public WebPaneTest
{
protected:
    WebPaneLoadOrder()
    {
        // Each kind at its own path, and 300 ms late at that path with
        // "slow-" before its name.
        for (const Kind &kind : kinds) {
            const auto answer = kind.answer;
            m_server.setRoute(kind.path, [answer](const LocalHttpServer::Request &request) {
                return answer(request.target);
            });
            m_server.setRoute("/slow-" + QByteArray(kind.path + 1),
                              [answer](const LocalHttpServer::Request &request) {
                                  LocalHttpServer::Response slow = answer(request.target);
                                  slow.answerDelay = 300ms;
                                  return slow;
                              });
        }
        m_server.setRoute(
            "/image-hangs",
            "<html><body style='background:#fff'>image<img src='/hang'></body></html>",
            "text/html");
        // A demo app whose "Export CSV" button downloads its table.
        m_server.setRoute("/app",
                          "<html><body style='background:#fff'>"
                          "<a href='/export.csv' download='export.csv'>Export CSV</a>"
                          "</body></html>",
                          "text/html");
        LocalHttpServer::Response exported = fileAnswer({});
        exported.headers = {{"Content-Type", "text/csv"},
                            {"Content-Disposition", "attachment; filename=\"table.csv\""}};
        m_server.setRoute("/export.csv", exported);
        // A page that goes to a new address of its own every 50 ms.
        m_server.setRoute("/restless", [](const LocalHttpServer::Request &request) {
            return LocalHttpServer::Response{
                .headers = {{"Content-Type", "text/html"}},
                .body = "<html><body style='background:#fff'>" + request.target +
                        "<script>setTimeout(() => location.href = '/restless?moved-' + "
                        "Date.now(), 50)</script></body></html>"};
        });
        m_store.profile(std::nullopt)->setDownloadPath(m_downloads);
    }

    QUrl address(const char *path, const QString &tag) const
    {
        QUrl url = m_server.url(QString::fromLatin1(path));
        url.setQuery(tag);
        return url;
    }

    // Reset Web Page of the pane's slide, as the presenter gives it.
    void resetWebPage(WebPane *pane)
    {
        Slide slide = newSlide(SlideLayout::web);
        slide.id = m_slide;
        slide.url = pane->url();
        m_registry.reload(slide);
    }

    // A pane whose every state is noted with the address it had then.
    WebPane *recordedPane(const QUrl &url)
    {
        WebPane *pane = makePane(url, m_window);
        QObject::connect(pane, &WebPane::statusChanged, pane, [this, pane](const WebLoadStatus &) {
            m_shown.append({pane->status(), pane->url()});
        });
        return pane;
    }

    // Waits for the pane's load of `url`, an address of `kind`, to end, and
    // checks that it ends on that address alone and showed nothing but the
    // spinner on the way, from when the pane was given the address.
    void expectEndsOn(WebPane *pane, const QUrl &url, const Kind &kind)
    {
        SCOPED_TRACE(url.toString().toStdString());
        if (kind.unanswered) {
            const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            KESTOVA_WAIT_EQ(m_server.lastRequestTo(url.path().toLatin1()).target, target, endLimit);
            pane->setLoadTimeout(unansweredLimit);
        }
        // The pane shows a state on a later turn than its page's. The first
        // end it shows is the load's: none may come before it (see below).
        KESTOVA_WAIT_TRUE(!m_shown.isEmpty() && lastShown().state != State::loading, endLimit);
        EXPECT_EQ(lastShown(), kind.end);
        EXPECT_EQ(pane->status(), kind.end);
        EXPECT_EQ(pane->url().toString().toStdString(), url.toString().toStdString());
        if (kind.end.state == State::loaded) {
            EXPECT_EQ(pane->page()->url().toString().toStdString(), url.toString().toStdString());
            EXPECT_EQ(test::runScript(*pane->page(), QStringLiteral("document.body.innerText"))
                          .toString()
                          .toStdString(),
                      url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).toStdString());
            EXPECT_TRUE(pane->view()->isVisibleTo(pane));
            EXPECT_EQ(label(pane, QStringLiteral("Couldn’t load page")), nullptr);
        } else {
            EXPECT_FALSE(pane->view()->isVisibleTo(pane));
            EXPECT_NE(label(pane, kind.end.message), nullptr);
        }
        // Whatever the engine still has to tell of the loads the slide left
        // (a file to download comes within a second of its load's end),
        // the end stays.
        QTest::qWait(1'500);
        EXPECT_EQ(pane->status(), kind.end);
        ASSERT_FALSE(m_shown.isEmpty());
        EXPECT_EQ(m_shown.last().status, kind.end);
        for (qsizetype i = 0; i + 1 < m_shown.size(); ++i) {
            EXPECT_TRUE(m_shown.at(i).status.state == State::loading)
                << "shown for " << m_shown.at(i).address.toString().toStdString() << ": "
                << ::testing::PrintToString(m_shown.at(i).status);
        }
    }

    WebLoadStatus lastShown() const
    {
        return m_shown.isEmpty() ? WebLoadStatus{} : m_shown.last().status;
    }

    QStringList downloadedFiles() const { return test::filesBelow(m_downloads); }

    const QString m_downloads = m_home.filePath(QStringLiteral("downloads"));
    QList<Shown> m_shown;
};

} // namespace

// A page, then another address 0, 20, 60 or 150 ms later: the pane ends on
// the second, whichever of the two loads the engine tells of first, also
// where the page was loaded ahead and taken over. One test for each kind of
// second address, so that each stays far within the suite's time limit.
class SecondOfTwoAddresses : public WebPaneLoadOrder, public ::testing::WithParamInterface<Kind>
{
};

TEST_P(SecondOfTwoAddresses, EndsAsItsOwn)
{
    enum class First { page, pageLoadedAhead, pageWhoseImageHangs };
    const Kind &kind = GetParam();
    for (const int gap : {0, 20, 60, 150}) {
        for (const First first :
             {First::page, First::pageLoadedAhead, First::pageWhoseImageHangs}) {
            const QString tag = QStringLiteral("%1ms-%2").arg(gap).arg(int(first));
            SCOPED_TRACE(std::string(kind.name) + " after " + tag.toStdString());
            const QUrl firstUrl =
                address(first == First::pageWhoseImageHangs ? "/image-hangs" : page.path,
                        QStringLiteral("first-") + tag);
            if (first == First::pageLoadedAhead) {
                m_prefetcher->setWanted(m_window, {PrefetchKey{firstUrl, std::nullopt}});
                KESTOVA_WAIT_TRUE(m_prefetcher->cachedPage({firstUrl, std::nullopt}, m_window),
                                  endLimit);
            }
            WebPane *pane = recordedPane(firstUrl);
            QTest::qWait(gap);
            const QUrl second = address(kind.path, QStringLiteral("second-") + tag);
            m_shown.clear();
            pane->setUrl(second);
            expectEndsOn(pane, second, kind);
            closePane(pane);
            m_prefetcher->setWanted(m_window, {});
        }
    }
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SecondOfTwoAddresses, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             std::string name;
                             for (const char c : std::string_view(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             }
                             return name;
                         });

// Twenty addresses in a row, 50 ms apart (slow pages, hanging ones,
// downloads, answers without a page), end on the last of them, whatever its
// kind.
TEST_F(WebPaneLoadOrder, TwentyAddressesInARowEndOnTheLast)
{
    const char *const before[] = {"/slow-page", "/hang",     "/slow-file", "/204",
                                  "/page",      "/slow-204", "/file",      "/to-qrc"};
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString run = QString::fromLatin1(kind.path).mid(1);
        WebPane *pane = recordedPane(address(before[0], run + QStringLiteral("-0")));
        for (int i = 1; i < 19; ++i) {
            QTest::qWait(50);
            pane->setUrl(address(before[i % std::size(before)],
                                 run + QLatin1Char('-') + QString::number(i)));
        }
        QTest::qWait(50);
        const QUrl last = address(kind.path, run + QStringLiteral("-last"));
        m_shown.clear();
        pane->setUrl(last);
        expectEndsOn(pane, last, kind);
        closePane(pane);
    }
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}

// The same address asked for again while its first load is under way (Reset
// Web Page, or the address set back after another, as Undo does) ends once,
// as that address's own load ends.
TEST_F(WebPaneLoadOrder, TheSameAddressAskedAgainWhileItLoadsEndsAsItsOwn)
{
    const Kind slowKinds[] = {
        {"a slow page", "/slow-page", page.end},
        {"a slow 204", "/slow-204", noContent.end},
        {"a slow download", "/slow-file", download.end},
        {"a slow refused redirect", "/slow-to-qrc", refused.end},
        unanswered,
    };
    const struct
    {
        const char *name;
        std::function<void(WebPane *)> again;
    } ways[] = {
        {"Reset Web Page", [this](WebPane *pane) { resetWebPage(pane); }},
        {"set back after another address",
         [this](WebPane *pane) {
             const QUrl url = pane->url();
             pane->setUrl(address(page.path, QStringLiteral("between")));
             QTest::qWait(20);
             pane->setUrl(url);
         }},
    };
    for (const auto &way : ways) {
        for (const Kind &kind : slowKinds) {
            SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
            const QUrl url = address(kind.path, QString::fromLatin1(way.name).replace(u' ', u'-'));
            WebPane *pane = recordedPane(url);
            // The first load has reached the server.
            KESTOVA_WAIT_EQ(m_server.lastRequestTo(url.path().toLatin1()).target,
                            url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), endLimit);
            m_shown.clear();
            m_server.forgetRequests();
            way.again(pane);
            expectEndsOn(pane, url, kind);
            closePane(pane);
        }
    }
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}

// An address within the page shown, which differs from it in its fragment
// alone, is reached without a load: the engine tells of no start or end, and
// the pane ends on it at once, not at its time limit, on the document it
// showed (what the presenter did on it stays).
TEST_F(WebPaneLoadOrder, AnAddressWithinThePageShownEndsAtOnce)
{
    const QUrl url = address(page.path, QStringLiteral("whole"));
    WebPane *pane = recordedPane(url);
    KESTOVA_WAIT_EQ(lastShown(), page.end, endLimit);
    pane->setLoadTimeout(std::chrono::hours(1));
    test::runScript(*pane->page(), QStringLiteral("window.presenterWasHere = 'yes'"));
    QUrl part = url;
    part.setFragment(QStringLiteral("part"));
    m_shown.clear();
    pane->setUrl(part);
    KESTOVA_WAIT_EQ(lastShown(), page.end, endLimit);
    EXPECT_EQ(pane->page()->url().toString().toStdString(), part.toString().toStdString());
    EXPECT_EQ(test::runScript(*pane->page(), QStringLiteral("window.presenterWasHere"))
                  .toString()
                  .toStdString(),
              "yes");
    ASSERT_FALSE(m_shown.isEmpty());
    for (qsizetype i = 0; i + 1 < m_shown.size(); ++i)
        EXPECT_TRUE(m_shown.at(i).status.state == State::loading);
}

// A file the page shown downloads (its "Export CSV" button, clicked a moment
// before the slide moved on), told of while the slide's next address loads,
// is no answer of that address: the slide ends as the next address's own
// load ends, whatever its kind, and shows nothing else on the way.
TEST_F(WebPaneLoadOrder, AFileThePageShownDownloadsWhileTheNextAddressLoadsIsNotItsEnd)
{
    int downloads = 0;
    QObject::connect(m_store.profile(std::nullopt), &QWebEngineProfile::downloadRequested,
                     m_store.profile(std::nullopt),
                     [&downloads](QWebEngineDownloadRequest *) { ++downloads; });
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString tag = QString::fromLatin1(kind.path).mid(1);
        m_shown.clear();
        WebPane *pane = recordedPane(address("/app", tag));
        KESTOVA_WAIT_EQ(lastShown(), page.end, endLimit);

        // The file is asked for; its answer comes once the next address's
        // load is under way, and that load's answer once the file has been
        // told of.
        m_server.forgetRequests();
        m_server.holdAnswers("/export.csv");
        m_server.holdAnswers(kind.path);
        test::runScript(*pane->page(), QStringLiteral("document.querySelector('a').click()"));
        KESTOVA_WAIT_EQ(m_server.lastRequestTo("/export.csv").target, QByteArray("/export.csv"),
                        endLimit);
        const QUrl next = address(kind.path, QStringLiteral("next-") + tag);
        m_shown.clear();
        pane->setUrl(next);
        KESTOVA_WAIT_EQ(m_server.lastRequestTo(kind.path).target,
                        next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), endLimit);
        const int before = downloads;
        m_server.releaseAnswers("/export.csv");
        KESTOVA_WAIT_EQ(downloads, before + 1, endLimit);
        m_server.releaseAnswers();
        expectEndsOn(pane, next, kind);
        closePane(pane);
    }
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}

// A file the page shown downloads from the very address the slide goes to
// next (its link to that address, clicked a moment before the slide moved
// on), told of while that address's load is under way, is no answer of that
// load: the slide ends as the load's own end, whatever its kind, and shows
// nothing else on the way.
TEST_F(WebPaneLoadOrder, AFileThePageShownDownloadsFromTheNextAddressIsNotItsEnd)
{
    // A page whose link downloads from "/next" with the same query.
    m_server.setRoute("/links", [](const LocalHttpServer::Request &request) {
        const QByteArray next = "/next" + request.target.mid(request.target.indexOf('?'));
        return LocalHttpServer::Response{.headers = {{"Content-Type", "text/html"}},
                                         .body = "<html><body style='background:#fff'><a href='" +
                                                 next + "' download='next.csv'>Download</a>" +
                                                 "</body></html>"};
    });
    QUrl downloaded;
    QObject::connect(m_store.profile(std::nullopt), &QWebEngineProfile::downloadRequested,
                     m_store.profile(std::nullopt),
                     [&downloaded](QWebEngineDownloadRequest *file) { downloaded = file->url(); });
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString tag = QStringLiteral("next-") + QString::fromLatin1(kind.path + 1);
        // The file is asked for first, then the load of the slide's address;
        // each answer waits until the test sends it.
        const auto asked = std::make_shared<bool>(false);
        m_server.setRoute("/next", [asked, &kind](const LocalHttpServer::Request &request) {
            const bool file = !std::exchange(*asked, true);
            LocalHttpServer::Response answer = file ? fileAnswer({}) : kind.answer(request.target);
            answer.heldAs = file ? "file" : "load";
            return answer;
        });
        m_shown.clear();
        WebPane *pane = recordedPane(address("/links", tag));
        KESTOVA_WAIT_EQ(lastShown(), page.end, endLimit);
        const QUrl next = address("/next", tag);
        const QByteArray target = next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        test::runScript(*pane->page(), QStringLiteral("document.querySelector('a').click()"));
        KESTOVA_WAIT_EQ(m_server.lastRequestTo("/next").target, target, endLimit);
        m_server.forgetRequests();
        m_shown.clear();
        pane->setUrl(next);
        KESTOVA_WAIT_EQ(m_server.lastRequestTo("/next").target, target, endLimit);
        m_server.releaseAnswers("file");
        KESTOVA_WAIT_EQ(downloaded, next, endLimit);
        m_server.releaseAnswers("load");
        expectEndsOn(pane, next, kind);
        closePane(pane);
    }
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}

// Reset Web Page of an address whose answer has turned from a file into a
// page, given just as the load of the file ends: the file, told of after
// that, is no answer of the new load, which ends on the page.
TEST_F(WebPaneLoadOrder, AFileOfTheLoadBeforeIsNotTheEndOfTheSameAddressAskedAgain)
{
    const auto asked = std::make_shared<int>(0);
    m_server.setRoute("/turns", [asked](const LocalHttpServer::Request &request) {
        if (++*asked == 1)
            return LocalHttpServer::Response{
                .headers = {{"Content-Type", "text/csv"},
                            {"Content-Disposition", "attachment; filename=\"turns.csv\""}},
                .body = "a,b\n1,2\n"};
        return LocalHttpServer::Response{.headers = {{"Content-Type", "text/html"}},
                                         .body =
                                             "<html><body>" + request.target + "</body></html>"};
    });
    const QUrl url = address("/turns", QStringLiteral("again"));
    WebPane *pane = recordedPane(url);
    // Heard after the page, which hears of the end first.
    bool reset = false;
    QObject::connect(pane->page(), &QWebEnginePage::loadingChanged, pane,
                     [&](const QWebEngineLoadingInfo &info) {
                         if (reset || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                             return;
                         reset = true;
                         m_server.holdAnswers("/turns");
                         m_shown.clear();
                         resetWebPage(pane);
                     });
    KESTOVA_WAIT_TRUE(reset && *asked == 2, endLimit);
    // The engine tells of the file within a second, if at all (the page
    // that asked for it may be gone).
    QTest::qWait(1'500);
    m_server.releaseAnswers();
    expectEndsOn(pane, url, page);
}

// A page that goes to a new address of its own every 50 ms, then Reset Web
// Page and, 0 to 150 ms later, a new address: the slide ends as the new
// address's own load ends, never on a page of the restless one, nor on a
// failure without words.
TEST_F(WebPaneLoadOrder, ARestlessPageResetThenANewAddressEndsOnTheNew)
{
    for (const Kind &kind : {page, noContent}) {
        for (const int gap : {0, 20, 60, 150}) {
            const QString tag =
                QStringLiteral("%1ms-%2").arg(gap).arg(QString::fromLatin1(kind.path + 1));
            SCOPED_TRACE(std::string(kind.name) + " after " + tag.toStdString());
            WebPane *pane = recordedPane(address("/restless", QStringLiteral("first-") + tag));
            // The page has gone to an address of its own.
            KESTOVA_WAIT_TRUE(m_server.lastRequestTo("/restless").target.contains("moved"),
                              endLimit);
            resetWebPage(pane);
            QTest::qWait(gap);
            const QUrl next = address(kind.path, QStringLiteral("after-restless-") + tag);
            m_shown.clear();
            pane->setUrl(next);
            expectEndsOn(pane, next, kind);
            closePane(pane);
        }
    }
}

// A page whose renderer never answers again (a script that loops for ever)
// holds up no address that follows it, nor Reset Web Page of its own address
// (whose server now answers otherwise): each ends as its own load ends, in a
// page of its own.
TEST_F(WebPaneLoadOrder, APageWhoseRendererNeverAnswersHoldsUpNoNextAddress)
{
    // The first answer to each address is the page that loops.
    const auto looped = std::make_shared<QSet<QByteArray>>();
    for (const bool reset : {false, true}) {
        for (const Kind &kind : kinds) {
            const QString tag =
                QString::fromLatin1(kind.path + 1) + (reset ? QStringLiteral("-reset") : QString());
            SCOPED_TRACE(std::string(kind.name) + (reset ? " on Reset Web Page" : " next"));
            m_server.setRoute("/loops-first", [looped, &kind](const LocalHttpServer::Request &r) {
                if (!looped->contains(r.target)) {
                    looped->insert(r.target);
                    return LocalHttpServer::Response{
                        .headers = {{"Content-Type", "text/html"}},
                        .body = "<html><body style='background:#fff'>frozen"
                                "<script>while (true) {}</script></body></html>"};
                }
                return kind.answer(r.target);
            });
            const QUrl frozen = address("/loops-first", tag);
            WebPane *pane = recordedPane(frozen);
            // The engine keeps a document in the page's history once it has
            // made it.
            KESTOVA_WAIT_EQ(pane->page()->history()->currentItem().url(), frozen, endLimit);
            const QUrl next = reset ? frozen : address(kind.path, QStringLiteral("after-") + tag);
            m_shown.clear();
            m_server.forgetRequests();
            if (reset)
                resetWebPage(pane);
            else
                pane->setUrl(next);
            expectEndsOn(pane, next, kind);
            closePane(pane);
        }
    }
    EXPECT_EQ(downloadedFiles().join(u'\n').toStdString(), "");
}
