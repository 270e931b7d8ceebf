// A page of a deck's package reads its own files, whatever kind, as a page
// of a site reads its own; it reads nothing outside its package, by any path
// or link, and nothing outside reads it.
#include "package_page_fixture.h"

#include "model/slide_functions.h"

#include <QImage>

using namespace kestova;
using State = WebLoadStatus::State;
using test::readers;

namespace {

// Two deck packages side by side, a folder beside the first whose name
// begins with its name, files beside them, and links inside the first that
// lead out of it, to a file and a folder, and to one of its own files.
class PackagePageTest : public test::PackagePageFixture
{
protected:
    PackagePageTest()
    {
        write("outside.txt", "OUTSIDE");
        write("elsewhere/inside.txt", "ELSEWHERE");
        write("Talk.kestova-private/secret.txt", "PRIVATE");
        write("Talk.kestova/deck.json", "{}");
        write("Talk.kestova/page/index.html",
              "<html><head><link rel='stylesheet' href='own.css'>" + readers +
                  "<script src='own.js'></script><script type='module' src='own.mjs'></script>"
                  "</head><body><img id='picture' src='own.png'>"
                  "<iframe id='frame' src='other.html' onload='window.framed = true'></iframe>"
                  "</body></html>");
        write("Talk.kestova/page/own.css", "body { background-color: rgb(1, 2, 3) }");
        write("Talk.kestova/page/own.js", "window.ownScript = 'ran';");
        write("Talk.kestova/page/own.mjs", "window.ownModule = 'ran';");
        write("Talk.kestova/page/own.txt", "own text");
        write("Talk.kestova/page/own.json", "{\"word\": \"json\"}");
        write("Talk.kestova/page/own.svg",
              "<svg xmlns='http://www.w3.org/2000/svg' width='5' height='5'></svg>");
        write("Talk.kestova/page/other.html", "<html><body>OTHER</body></html>");
        write("Talk.kestova/page/big.bin", QByteArray(8 * 1024 * 1024, 'b'));
        write("Talk.kestova/notes/second.txt", "second");
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        EXPECT_TRUE(picture.save(m_folder.filePath(QStringLiteral("Talk.kestova/page/own.png"))));
        EXPECT_TRUE(picture.save(m_folder.filePath(QStringLiteral("outside.png"))));
        link("../../outside.txt", "Talk.kestova/page/link.txt");
        link("own.txt", "Talk.kestova/page/inner-link.txt");
        link("../../elsewhere", "Talk.kestova/page/linked");
        write("Other.kestova/deck.json", "{}");
        write("Other.kestova/page/index.html",
              "<html><body>" + readers + "OTHER DECK</body></html>");
        write("Other.kestova/page/secret.txt", "OTHER SECRET");
        EXPECT_TRUE(picture.save(m_folder.filePath(QStringLiteral("Other.kestova/page/pic.png"))));
    }
};

} // namespace

// The page's own stylesheet, pictures, scripts, frame and requests of every
// kind load from its package, from any folder of it, whatever their size.
TEST_F(PackagePageTest, APageReadsItsOwnFiles)
{
    const std::unique_ptr<WebPage> page = showSlide(fileUrl("Talk.kestova/page/index.html"));
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    KESTOVA_WAIT_EQ(test::runScript(*page, QStringLiteral("window.framed === true")),
                    QVariant(true), test::expectedWaitMs);
    const struct
    {
        const char *name;
        const char *expression;
        const char *reads;
    } cases[] = {
        {"stylesheet", "getComputedStyle(document.body).backgroundColor", "rgb(1, 2, 3)"},
        {"script", "window.ownScript", "ran"},
        {"module script", "window.ownModule", "ran"},
        {"picture in the page", "document.getElementById('picture').naturalWidth", "3"},
        {"picture", "imageWidth('own.png')", "3"},
        {"drawing", "imageWidth('own.svg')", "5"},
        {"fetch", "read('own.txt')", "own text"},
        {"JSON", "fetch('own.json').then(r => r.json()).then(j => j.word)", "json"},
        {"XMLHttpRequest", "readSync('own.txt')", "own text"},
        {"frame of its other page",
         "document.getElementById('frame').contentDocument.body.innerText", "OTHER"},
        {"another folder of the package", "read('../notes/second.txt')", "second"},
        {"big file", "fetch('big.bin').then(r => r.arrayBuffer()).then(b => b.byteLength)",
         "8388608"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settled(*page, QString::fromLatin1(c.expression)).toStdString(), c.reads);
    }
    // The page counts as its file wherever the program names it.
    EXPECT_EQ(page->shownAddress(), fileUrl("Talk.kestova/page/index.html"));

    // Names that an address writes escaped are the files' own names.
    write("Talk.kestova/page/a page #1 é%.html", "<html><body>" + readers + "NAMED</body></html>");
    write("Talk.kestova/page/a note #1 é%.txt", "named text");
    const std::unique_ptr<WebPage> named =
        showSlide(fileUrl("Talk.kestova/page/a page #1 é%.html"));
    ASSERT_EQ(named->loadStatus().state, State::loaded);
    EXPECT_EQ(settled(*named, QStringLiteral("read('a note %231 é%25.txt')")).toStdString(),
              "named text");
    EXPECT_EQ(named->shownAddress(), fileUrl("Talk.kestova/page/a page #1 é%.html"));
}

// Nothing outside the package is read, whatever the path, escape or link,
// nor a file of the package through a link, nor anything once the package
// has moved; a second package open at once is a site of its own, and a web
// page reads no package. A missing file is a failure the page sees.
TEST_F(PackagePageTest, APageReadsNothingOutsideItsPackage)
{
    const std::unique_ptr<WebPage> other = showSlide(fileUrl("Other.kestova/page/index.html"));
    ASSERT_EQ(other->loadStatus().state, State::loaded);
    ASSERT_EQ(settled(*other, QStringLiteral("read('secret.txt')")).toStdString(), "OTHER SECRET");
    const QString otherSite =
        QStringLiteral("%1://%2/page/").arg(packageSiteScheme, siteOf("Other.kestova"));

    const std::unique_ptr<WebPage> page = showSlide(fileUrl("Talk.kestova/page/index.html"));
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    const QStringList refused = {
        QStringLiteral("read('../../outside.txt')"),
        QStringLiteral("read('%2e%2e/%2e%2e/outside.txt')"),
        QStringLiteral("read('..%2f..%2foutside.txt')"),
        QStringLiteral("read('/..%2foutside.txt')"),
        QStringLiteral("read('link.txt')"),
        QStringLiteral("read('inner-link.txt')"),
        QStringLiteral("read('linked/inside.txt')"),
        QStringLiteral("readSync('link.txt')"),
        QStringLiteral("read('missing.txt')"),
        QStringLiteral("read('../notes/')"),
        QStringLiteral("read('%1')").arg(fileUrl("outside.txt").toString()),
        QStringLiteral("read('%1')").arg(fileUrl("Talk.kestova/page/own.txt").toString()),
        QStringLiteral("read('%1')").arg(fileUrl("Talk.kestova-private/secret.txt").toString()),
        QStringLiteral("imageWidth('%1')").arg(fileUrl("outside.png").toString()),
        QStringLiteral("read('%1secret.txt')").arg(otherSite),
        QStringLiteral("readSync('%1secret.txt')").arg(otherSite),
        QStringLiteral("imageWidth('%1pic.png')").arg(otherSite),
        QStringLiteral("read('qrc:/kestova.svg')"),
    };
    for (const QString &read : refused) {
        SCOPED_TRACE(read.toStdString());
        EXPECT_EQ(settled(*page, read).toStdString(), "refused");
    }
    EXPECT_FALSE(page->mayGoTo(QUrl(otherSite + QStringLiteral("index.html"))));
    EXPECT_TRUE(page->mayGoTo(page->url().resolved(QUrl(QStringLiteral("other.html")))));

    // Once the package has moved, its site is empty, also when a link put
    // at its name leads to a folder like it.
    ASSERT_EQ(settled(*page, QStringLiteral("read('own.txt')")).toStdString(), "own text");
    ASSERT_TRUE(QDir(m_folder.path())
                    .rename(QStringLiteral("Talk.kestova"), QStringLiteral("Moved.kestova")));
    EXPECT_EQ(settled(*page, QStringLiteral("read('own.txt')")).toStdString(), "refused");
    link("Other.kestova", "Talk.kestova");
    write("Other.kestova/page/own.txt", "NOT ITS OWN");
    EXPECT_EQ(settled(*page, QStringLiteral("read('own.txt')")).toStdString(), "refused");
    ASSERT_TRUE(QFile::remove(m_folder.filePath(QStringLiteral("Talk.kestova"))));
    ASSERT_TRUE(QDir(m_folder.path())
                    .rename(QStringLiteral("Moved.kestova"), QStringLiteral("Talk.kestova")));

    // A web page reads no package, not even one whose page is open.
    test::LocalHttpServer server;
    server.setRoute("/web", "<html><body>" + readers + "WEB</body></html>", "text/html");
    const std::unique_ptr<WebPage> web = showSlide(server.url(QStringLiteral("/web")));
    ASSERT_EQ(web->loadStatus().state, State::loaded);
    const QString ownSite = page->url().resolved(QUrl(QStringLiteral("own.png"))).toString();
    for (const QString &read : {QStringLiteral("imageWidth('%1')").arg(ownSite),
                                QStringLiteral("read('%1')").arg(ownSite)}) {
        SCOPED_TRACE(read.toStdString());
        EXPECT_EQ(settled(*web, read).toStdString(), "refused");
    }
}

// A page of a package whose file is missing fails to load, as a page whose
// server is down; a page in no package still reads no file beside it.
TEST_F(PackagePageTest, AMissingPageFailsAndALoosePageReadsNothing)
{
    const std::unique_ptr<WebPage> missing = showSlide(fileUrl("Talk.kestova/page/gone.html"));
    EXPECT_EQ(missing->loadStatus().state, State::failed);
    EXPECT_FALSE(missing->loadStatus().message.isEmpty());

    write("Talk.kestova-private/page.html", "<html><body>" + readers + "LOOSE</body></html>");
    const std::unique_ptr<WebPage> loose = showSlide(fileUrl("Talk.kestova-private/page.html"));
    ASSERT_EQ(loose->loadStatus().state, State::loaded);
    EXPECT_EQ(loose->url(), fileUrl("Talk.kestova-private/page.html"));
    for (const QString &read :
         {QStringLiteral("read('secret.txt')"), QStringLiteral("readSync('secret.txt')")}) {
        SCOPED_TRACE(read.toStdString());
        EXPECT_EQ(settled(*loose, read).toStdString(), "refused");
    }
}

// A page whose address reaches its package through a link, at the
// package's name or at a folder above it, is a page of that package: it
// loads from the package's one site, as its other pages do, and reads its
// own files.
TEST_F(PackagePageTest, APageReachedThroughALinkIsItsPackagesOwn)
{
    const std::unique_ptr<WebPage> own = showSlide(fileUrl("Talk.kestova/page/index.html"));
    ASSERT_EQ(own->loadStatus().state, State::loaded);
    link("Talk.kestova", "Link.kestova");
    ASSERT_TRUE(QFile::link(m_folder.path(), m_folder.filePath(QStringLiteral("Above"))));
    for (const char *address :
         {"Link.kestova/page/index.html", "Above/Talk.kestova/page/index.html"}) {
        SCOPED_TRACE(address);
        const std::unique_ptr<WebPage> page = showSlide(fileUrl(address));
        ASSERT_EQ(page->loadStatus().state, State::loaded);
        EXPECT_EQ(page->url().toString().toStdString(), own->url().toString().toStdString());
        EXPECT_EQ(settled(*page, "getComputedStyle(document.body).backgroundColor"),
                  "rgb(1, 2, 3)");
        EXPECT_EQ(settled(*page, "read('own.txt')"), "own text");
    }
}

// A page's address reaches it as a browser's does: its query is the page's
// to read, its fragment scrolls the page to its section, also when it alone
// changes on the slide, and a folder's address shows the folder's index
// page, the package folder's own among them, and with its '/' left out, as
// a web server takes it there. The page shown is named by its file, with
// both.
TEST_F(PackagePageTest, APagesQueryAndFragmentReachItAsInABrowser)
{
    const QByteArray guide =
        "<html><body style='margin: 0'><div style='height: 5000px'>TOP</div>"
        "<h2 id='a-section'>SECTION</h2><div style='height: 5000px'></div></body></html>";
    write("Talk.kestova/page/guide/index.html", guide);
    write("Talk.kestova/index.html", guide);
    const struct
    {
        const char *file;
        const char *query;
        const char *fragment;
        // The page's path in its site, and the file shown.
        const char *pathname;
        const char *shown;
    } cases[] = {
        {"Talk.kestova/page/guide/index.html", nullptr, "a-section", "/page/guide/index.html",
         nullptr},
        {"Talk.kestova/page/guide/index.html", "tab=2", nullptr, "/page/guide/index.html", nullptr},
        {"Talk.kestova/page/guide/index.html", "tab=2&lang=en", "a-section",
         "/page/guide/index.html", nullptr},
        {"Talk.kestova/page/guide/", nullptr, "a-section", "/page/guide/", nullptr},
        {"Talk.kestova/page/guide/", "tab=2", nullptr, "/page/guide/", nullptr},
        {"Talk.kestova/", nullptr, "a-section", "/", nullptr},
        {"Talk.kestova/", "tab=2", nullptr, "/", nullptr},
        {"Talk.kestova/page/guide", nullptr, "a-section", "/page/guide/",
         "Talk.kestova/page/guide/"},
        {"Talk.kestova/page/guide", "tab=2", nullptr, "/page/guide/", "Talk.kestova/page/guide/"},
    };
    for (const auto &c : cases) {
        QUrl address = fileUrl(c.file);
        if (c.query)
            address.setQuery(QString::fromLatin1(c.query));
        if (c.fragment)
            address.setFragment(QString::fromLatin1(c.fragment));
        SCOPED_TRACE(address.toString().toStdString());
        const std::unique_ptr<WebPage> page = showSlide(address);
        ASSERT_EQ(page->loadStatus().state, State::loaded);
        const std::string search = c.query ? std::string("?") + c.query : "";
        const std::string hash = c.fragment ? std::string("#") + c.fragment : "";
        EXPECT_EQ(page->url().host(), siteOf("Talk.kestova"));
        EXPECT_EQ(settled(*page, "[location.pathname, location.search, location.hash,"
                                 " document.body.innerText.includes('SECTION')].join('|')"),
                  c.pathname + ('|' + search) + '|' + hash + "|true");
        EXPECT_EQ(page->shownAddress(),
                  withQueryAndFragment(fileUrl(c.shown ? c.shown : c.file), address));
        if (c.fragment)
            KESTOVA_WAIT_TRUE(settled(*page, "scrollY > 4000") == "true", test::expectedWaitMs);
        else
            EXPECT_EQ(settled(*page, "scrollY"), "0");
    }

    // The fragment alone changed on the slide scrolls the page shown.
    const QUrl top = fileUrl("Talk.kestova/page/guide/index.html");
    const std::unique_ptr<WebPage> page = showSlide(top);
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    ASSERT_EQ(settled(*page, "(window.loadedOnce = true, scrollY)"), "0");
    QUrl section = top;
    section.setFragment(QStringLiteral("a-section"));
    page->loadSlideAddress(section);
    KESTOVA_WAIT_TRUE(page->loadStatus().state == State::loaded, test::expectedWaitMs);
    KESTOVA_WAIT_TRUE(settled(*page, "scrollY > 4000") == "true", test::expectedWaitMs);
    EXPECT_EQ(settled(*page, "window.loadedOnce"), "true") << "the page was loaded anew";
}
