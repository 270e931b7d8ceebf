// Where a slide's page may go: a new window the page asks for takes the
// slide there only at the user's click and only for a page, and a page of a
// deck's package goes nowhere its own address could not lead.
#include "web_pane_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <functional>
#include <map>
#include <utility>

using namespace kestova;
using kestova::test::pageBody;
using kestova::test::WebPaneTest;
using kestova::test::writeFile;

namespace {

using State = WebLoadStatus::State;

} // namespace

namespace {

// A page whose link and buttons ask for new windows, with a frame of
// another site (b.localhost) that does so too, when clicked or when its
// parent asks it in a message.
class NewWindowRequests : public WebPaneTest
{
protected:
    NewWindowRequests()
    {
        m_server.setRoute("/b", pageBody, "text/html");
        const QByteArray opens =
            "<script>addEventListener('message', (event) => { if ('open' in event.data)"
            " event.source.postMessage({opened: String(window.open(event.data.open))}, '*');"
            " });</script>";
        const QByteArray button = "<button id='%1' style='width:90px;height:60px' "
                                  "onclick=\"window.open('%2'); window.clicks = (window.clicks "
                                  "|| 0) + 1\">%1</button>";
        const auto opener = [&button](const char *id, const QString &url) {
            return QString::fromLatin1(button).arg(QLatin1String(id), url).toUtf8();
        };
        m_server.setRoute("/frame",
                          "<html><body style='margin:0'>" + opens +
                              opener("frame-open", m_server.url("/b", "c.localhost").toString()) +
                              "</body></html>",
                          "text/html");
        m_server.setRoute("/links",
                          "<html><body style='margin:0'>" + opens +
                              "<a id='blank' href='/b' target='_blank' style='display:inline-block;"
                              "width:90px;height:60px'>blank</a>" +
                              opener("open", QStringLiteral("/b")) + opener("empty", QString()) +
                              opener("about", QStringLiteral("about:blank")) +
                              opener("inline", QStringLiteral("data:text/html,inline")) +
                              "<iframe id='frame' onload='window.framed = true' style='width:120px;"
                              "height:80px;border:0' src='" +
                              m_server.url("/frame", "b.localhost").toString().toUtf8() +
                              "'></iframe></body></html>",
                          "text/html");
    }

    // A pane on screen showing "/links", its frame loaded and the page drawn,
    // so that it takes the user's clicks and keys.
    WebPane *showLinks() { return showPage(m_server.url(QStringLiteral("/links"))); }

    // A pane on screen showing the page at `url` once it has loaded and set
    // `window.framed`, and has been drawn.
    WebPane *showPage(const QUrl &url)
    {
        WebPane *pane = makePane(url, std::nullopt);
        pane->show();
        EXPECT_TRUE(test::runUntil(
            [&] {
                return pane->status().state == State::loaded &&
                       test::runScript(*pane->page(), QStringLiteral("window.framed === true"))
                           .toBool();
            },
            test::expectedWaitMs));
        test::runScript(*pane->page(), QStringLiteral("requestAnimationFrame(() => "
                                                      "requestAnimationFrame(() => "
                                                      "window.drawn = true))"));
        EXPECT_TRUE(test::runUntil(
            [&] {
                return test::runScript(*pane->page(), QStringLiteral("window.drawn === true"))
                    .toBool();
            },
            test::expectedWaitMs));
        return pane;
    }

    // Clicks the middle of the element of that id (in the frame for those
    // starting "frame-") as the user would.
    static void click(WebPane *pane, const QString &id)
    {
        const QVariantList box =
            test::runScript(
                *pane->page(),
                QStringLiteral("(() => { const inFrame = '%1'.startsWith('frame-');"
                               " const r = document.getElementById(inFrame ? 'frame' : '%1')"
                               ".getBoundingClientRect();"
                               " const left = inFrame ? 45 : r.width / 2;"
                               " const top = inFrame ? 30 : r.height / 2;"
                               " return [r.left + left, r.top + top]; })()")
                    .arg(id))
                .toList();
        ASSERT_EQ(box.size(), 2);
        QTest::mouseClick(pane->view()->focusProxy(), Qt::LeftButton, {},
                          QPoint(box.at(0).toInt(), box.at(1).toInt()));
    }
};

} // namespace

// A link with target=_blank or a script opening a window, in the page or in a
// frame of another site, takes the slide's page there when the user clicked or
// pressed a key for it: in the same view, without a second page.
TEST_F(NewWindowRequests, TheUsersRequestLoadsInTheSameView)
{
    const struct
    {
        const char *name;
        std::function<void(WebPane *)> act;
        QString lands;
    } cases[] = {
        {"a clicked link", [](WebPane *pane) { click(pane, QStringLiteral("blank")); },
         m_server.url(QStringLiteral("/b")).toString()},
        {"Return on a link",
         [](WebPane *pane) {
             test::runScript(*pane->page(),
                             QStringLiteral("document.getElementById('blank').focus()"));
             QTest::keyClick(pane->view()->focusProxy(), Qt::Key_Return);
         },
         m_server.url(QStringLiteral("/b")).toString()},
        {"a clicked button", [](WebPane *pane) { click(pane, QStringLiteral("open")); },
         m_server.url(QStringLiteral("/b")).toString()},
        {"a clicked button in another site's frame",
         [](WebPane *pane) { click(pane, QStringLiteral("frame-open")); },
         m_server.url("/b", "c.localhost").toString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebPane *pane = showLinks();
        WebPage *page = pane->page();
        c.act(pane);
        KESTOVA_WAIT_EQ(pane->page()->url().toString(), c.lands, test::expectedWaitMs);
        KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
        EXPECT_EQ(pane->page(), page);
        EXPECT_EQ(m_store.livePageCount(std::nullopt), 1);
        closePane(pane);
    }
}

// Without the user, no script of the page or of a frame of another site opens
// a window: it finds none, as in a browser, and the slide stays. Neither does a window the
// user asked for that is empty, blank or an inline document.
TEST_F(NewWindowRequests, NoRequestWithoutTheUserOrForNoPageTakesTheSlideAway)
{
    const auto clicked = [](const char *id) {
        return [id = QString::fromLatin1(id)](WebPane *pane) {
            click(pane, id);
            // The click's handler has asked for its window once it counts.
            return test::runUntil(
                       [&] {
                           return test::runScript(*pane->page(), QStringLiteral("window.clicks"))
                                      .toInt() > 0;
                       },
                       test::expectedWaitMs)
                       ? QStringLiteral("clicked")
                       : QStringLiteral("never clicked");
        };
    };
    const struct
    {
        const char *name;
        std::function<QString(WebPane *)> act;
        const char *pageFinds;
    } cases[] = {
        {"the page's window.open",
         [](WebPane *pane) {
             return test::runScript(*pane->page(), QStringLiteral("String(window.open('/b'))"))
                 .toString();
         },
         "null"},
        {"the frame's window.open",
         [this](WebPane *pane) {
             test::runScript(*pane->page(),
                             QStringLiteral("addEventListener('message', (event) => "
                                            "window.opened = event.data.opened);"
                                            "frames[0].postMessage({open: '%1'}, '*')")
                                 .arg(m_server.url("/b", "c.localhost").toString()));
             QVariant opened;
             test::runUntil(
                 [&] {
                     opened = test::runScript(*pane->page(), QStringLiteral("window.opened"));
                     return opened.isValid();
                 },
                 test::expectedWaitMs);
             return opened.toString();
         },
         "null"},
        {"an empty window the user asked for", clicked("empty"), "clicked"},
        {"about:blank the user asked for", clicked("about"), "clicked"},
        {"an inline document the user asked for", clicked("inline"), "clicked"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebPane *pane = showLinks();
        WebPage *page = pane->page();
        // Whatever it asks for is asked for by the time it answers.
        EXPECT_EQ(c.act(pane), QString::fromLatin1(c.pageFinds));
        EXPECT_EQ(pane->page(), page);
        EXPECT_EQ(page->url(), m_server.url(QStringLiteral("/links")));
        EXPECT_EQ(test::runScript(*page, QStringLiteral("document.getElementById('blank').id")),
                  QVariant(QStringLiteral("blank")));
        EXPECT_EQ(m_store.livePageCount(std::nullopt), 1);
        closePane(pane);
    }
    EXPECT_EQ(requestsFor("/b"), 0);
}

namespace {

// A page of a deck's package (a folder with a deck file) whose links and
// buttons lead, most of them in new windows: to a file of the user's, beside
// the package or reached through a link inside it, to a page of the package
// that is not there, to the program's own resources, to an engine's page, to
// other pages of the package and to a web page. A frame of it asks for the
// program's resources.
class PackagePageRequests : public NewWindowRequests
{
protected:
    PackagePageRequests()
    {
        write(QStringLiteral("outside.html"), "<html><body>OUTSIDE</body></html>");
        // A folder beside the package whose name begins with the package's.
        write(QStringLiteral("Deck.kestova-private/secret.html"),
              "<html><body>PRIVATE</body></html>");
        write(QStringLiteral("Deck.kestova/deck.json"), "{}");
        write(QStringLiteral("Deck.kestova/other/second.html"), "<html><body>SECOND</body></html>");
        write(QStringLiteral("Deck.kestova/page/own.html"), "<html><body>OWN</body></html>");
        QFile::link(QStringLiteral("/etc/hostname"), packageFile(QStringLiteral("page/link.html")));
        QByteArray elements;
        for (const auto &[id, target] : targets())
            elements += QStringLiteral(
                            "<a id='%1' href='%2'%3 onclick='window.clicks = (window.clicks || 0) "
                            "+ 1' style='display:inline-block;width:90px;height:40px'>%1</a>")
                            .arg(id, target.first,
                                 target.second ? QStringLiteral(" target='_blank'") : QString())
                            .toUtf8();
        write(QStringLiteral("Deck.kestova/page/index.html"),
              "<html><body style='margin:0'>" + elements +
                  "<button id='open-file' style='width:90px;height:40px' onclick=\""
                  "window.open('file:///etc/hostname'); window.clicks = (window.clicks || 0) "
                  "+ 1\">open-file</button>"
                  "<button id='open-qrc' style='width:90px;height:40px' onclick=\""
                  "window.open('qrc:/kestova.svg'); window.clicks = (window.clicks || 0) + 1\">"
                  "open-qrc</button>"
                  "<iframe id='qrc-frame' src='qrc:/kestova.svg'></iframe>"
                  "<script>window.framed = true; window.marker = 42</script></body></html>");
    }

    // The links of the page: their addresses, and whether they ask for a new
    // window.
    std::map<QString, std::pair<QString, bool>> targets() const
    {
        return {
            {QStringLiteral("file"), {QStringLiteral("file:///etc/hostname"), true}},
            {QStringLiteral("file-here"), {QStringLiteral("file:///etc/hostname"), false}},
            {QStringLiteral("beside"), {QStringLiteral("../../outside.html"), true}},
            {QStringLiteral("private"), {privateUrl().toString(), true}},
            {QStringLiteral("private-here"), {privateUrl().toString(), false}},
            {QStringLiteral("through-link"), {QStringLiteral("link.html"), true}},
            {QStringLiteral("through-link-here"), {QStringLiteral("link.html"), false}},
            {QStringLiteral("missing-here"), {QStringLiteral("missing.html"), false}},
            {QStringLiteral("qrc"), {QStringLiteral("qrc:/kestova.svg"), true}},
            {QStringLiteral("source"),
             {QStringLiteral("view-source:") + m_server.url(QStringLiteral("/b")).toString(),
              true}},
            {QStringLiteral("engine"), {QStringLiteral("chrome://gpu"), true}},
            {QStringLiteral("sibling"), {QStringLiteral("../other/second.html"), true}},
            {QStringLiteral("own"), {QStringLiteral("own.html"), false}},
            {QStringLiteral("web"), {m_server.url(QStringLiteral("/b")).toString(), true}},
        };
    }

    QString packageFile(const QString &path) const
    {
        return m_folder.filePath(QStringLiteral("Deck.kestova/") + path);
    }

    void write(const QString &path, const QByteArray &contents)
    {
        writeFile(m_folder.filePath(path), contents);
    }

    // The file in the folder beside the package.
    QUrl privateUrl() const
    {
        return QUrl::fromLocalFile(
            m_folder.filePath(QStringLiteral("Deck.kestova-private/secret.html")));
    }

    QUrl pageUrl() const
    {
        return QUrl::fromLocalFile(packageFile(QStringLiteral("page/index.html")));
    }

    QTemporaryDir m_folder;
};

} // namespace

// A page of the deck's package goes, at a click or by itself, nowhere a
// slide's address could not: a file of the user's (also one in a folder
// beside the package whose name begins with the package's), the program's
// resources, an engine's page or a page its package lacks, asked for in a new
// window or in place, leave the slide where it is, as does such a place a web
// page takes itself to; nor does a frame of the page show the program's
// resources.
TEST_F(PackagePageRequests, NothingButTheWebOrThePackageTakesTheSlideAway)
{
    WebPane *pane = showPage(pageUrl());
    WebPage *page = pane->page();
    const QUrl shown = page->url();
    EXPECT_EQ(page->shownAddress(), pageUrl());
    int clicks = 0;
    const auto clicked = [&](const QString &id) {
        click(pane, id);
        ++clicks;
        return test::runUntil(
            [&] {
                return test::runScript(*page, QStringLiteral("window.clicks")).toInt() == clicks;
            },
            test::expectedWaitMs);
    };
    // Whatever of these the engine passes on is decided on at once; the
    // history below shows that none of them was followed later.
    for (const QString &id :
         {QStringLiteral("file"), QStringLiteral("beside"), QStringLiteral("private"),
          QStringLiteral("through-link"), QStringLiteral("through-link-here"),
          QStringLiteral("missing-here"), QStringLiteral("qrc"), QStringLiteral("source"),
          QStringLiteral("engine"), QStringLiteral("open-file"), QStringLiteral("open-qrc")}) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(clicked(id));
        EXPECT_EQ(test::runScript(*page, QStringLiteral("window.marker")), QVariant(42));
    }
    ASSERT_TRUE(clicked(QStringLiteral("file-here")));
    ASSERT_TRUE(clicked(QStringLiteral("private-here")));
    for (const QString &script :
         {QStringLiteral("location.href = 'qrc:/kestova.svg'"),
          QStringLiteral("location.href = 'file:///etc/hostname'"),
          QStringLiteral("location.href = '%1'").arg(privateUrl().toString())}) {
        SCOPED_TRACE(script.toStdString());
        test::runScript(*page, script);
        EXPECT_EQ(test::runScript(*page, QStringLiteral("window.marker")), QVariant(42));
    }
    // Nor is it shown loading meanwhile, and its frame holds nothing of the
    // program's.
    EXPECT_FALSE(test::runUntil([&] { return pane->status().state != State::loaded; }, 2'000));
    EXPECT_EQ(test::runScript(*page, QStringLiteral("String(document.getElementById('qrc-frame')"
                                                    ".contentDocument?.URL)")),
              QVariant(QStringLiteral("about:blank")));

    // A page it may go to follows all of these: only it is in the history.
    click(pane, QStringLiteral("web"));
    KESTOVA_WAIT_EQ(page->url(), m_server.url(QStringLiteral("/b")), test::expectedWaitMs);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
    QList<QUrl> visited;
    for (const QWebEngineHistoryItem &item : page->history()->items())
        visited.append(item.url());
    EXPECT_EQ(visited, (QList<QUrl>{shown, m_server.url(QStringLiteral("/b"))}));
    EXPECT_EQ(pane->page(), page);
    EXPECT_EQ(m_store.livePageCount(std::nullopt), 1);
    closePane(pane);

    // A web page taking itself to the program's resources stays too.
    WebPane *web = showLinks();
    test::runScript(*web->page(), QStringLiteral("window.marker = 42;"
                                                 "location.href = 'qrc:/kestova.svg'"));
    test::runScript(*web->page(), QStringLiteral("location.href = '/b'"));
    KESTOVA_WAIT_EQ(web->page()->url(), m_server.url(QStringLiteral("/b")), test::expectedWaitMs);
    EXPECT_EQ(web->page()->history()->count(), 2);
}

// A page of the package taken to another page of its package, by a click
// in the same window or in a new one or by its own script, or asking at a
// click for a web page, is taken there, in the same view.
TEST_F(PackagePageRequests, ItsOwnPagesAndWebPagesLoadInPlace)
{
    const struct
    {
        const char *name;
        std::function<void(WebPane *)> act;
        QUrl lands;
        QString shows;
    } cases[] = {
        {"a link in the same window", [](WebPane *pane) { click(pane, QStringLiteral("own")); },
         QUrl::fromLocalFile(packageFile(QStringLiteral("page/own.html"))), QStringLiteral("OWN")},
        {"its own script",
         [](WebPane *pane) {
             test::runScript(*pane->page(), QStringLiteral("location.href = 'own.html'"));
         },
         QUrl::fromLocalFile(packageFile(QStringLiteral("page/own.html"))), QStringLiteral("OWN")},
        {"a link to a new window", [](WebPane *pane) { click(pane, QStringLiteral("sibling")); },
         QUrl::fromLocalFile(packageFile(QStringLiteral("other/second.html"))),
         QStringLiteral("SECOND")},
        {"a link to the web", [](WebPane *pane) { click(pane, QStringLiteral("web")); },
         m_server.url(QStringLiteral("/b")), QStringLiteral("page")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebPane *pane = showPage(pageUrl());
        WebPage *page = pane->page();
        c.act(pane);
        KESTOVA_WAIT_EQ(page->shownAddress(), c.lands, test::expectedWaitMs);
        KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
        EXPECT_EQ(test::runScript(*page, QStringLiteral("document.body.innerText")).toString(),
                  c.shows);
        EXPECT_EQ(pane->page(), page);
        EXPECT_EQ(m_store.livePageCount(std::nullopt), 1);
        closePane(pane);
    }
}

// A page of the package loaded ahead, once its slide's pane shows it, goes
// only where the slide's page may: its own navigation to a file of the
// user's, or to one beside the package, leaves it where it is.
TEST_F(PackagePageRequests, APageLoadedAheadGoesOnlyWhereItsSlideMay)
{
    const PrefetchKey key{pageUrl(), std::nullopt};
    m_prefetcher->setWanted(m_window, {key});
    KESTOVA_WAIT_TRUE(m_prefetcher->cachedPage(key, m_window) &&
                          m_prefetcher->cachedPage(key, m_window)->loadStatus().state ==
                              State::loaded,
                      test::expectedWaitMs);
    WebPage *ahead = m_prefetcher->cachedPage(key, m_window);
    WebPane *pane = makePane(pageUrl(), m_window);
    ASSERT_EQ(pane->page(), ahead);
    KESTOVA_WAIT_EQ(pane->status().state, State::loaded, test::expectedWaitMs);
    for (const QUrl &away :
         {QUrl(QStringLiteral("file:///etc/hostname")), privateUrl(),
          QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("outside.html")))}) {
        SCOPED_TRACE(away.toString().toStdString());
        test::runScript(*ahead, QStringLiteral("location.href = '%1'").arg(away.toString()));
        EXPECT_FALSE(test::runUntil([&] { return pane->status().state != State::loaded; }, 2'000));
        EXPECT_EQ(test::runScript(*ahead, QStringLiteral("window.marker")), QVariant(42));
        EXPECT_EQ(ahead->shownAddress(), pageUrl());
    }
    EXPECT_EQ(ahead->history()->count(), 1);
    EXPECT_EQ(pane->page(), ahead);
}
