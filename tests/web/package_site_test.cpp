// A package's site answers its page as a static web server answers one of
// its own: each file with the web's type, a folder's address with its index
// page, a missing file with a 404 to fetch(), a range of a file, HEAD; and
// it reads only the package folder its page loaded from, and every file
// whole or not at all.
#include "package_site_fixture.h"

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestova;
using State = WebLoadStatus::State;
using test::PackageSiteTest;

namespace {

// A WebAssembly module that exports add(a, b).
const QByteArray addModule = QByteArray::fromHex("0061736d01000000"
                                                 "0107016002"
                                                 "7f7f017f"
                                                 "03020100"
                                                 "070701036164640000"
                                                 "0a09010700200020016a0b");

// The first page of an OGG file of Vorbis sound, as far as its codec's name.
const QByteArray oggVorbisStart =
    QByteArray("OggS\x00\x02", 6) + QByteArray(22, '\x00') + QByteArray("\x01vorbis", 7);

// Once `limit` has passed, opens each pipe of `pipes` for writing whenever
// something has it open for reading, so that a reader waiting for a writer
// goes on: a test of something that must never wait for one then fails
// rather than freezing. Tells which pipes it had to open.
class PipeWriterAfterLimit
{
public:
    PipeWriterAfterLimit(const QStringList &pipes, std::chrono::milliseconds limit)
        : m_thread([this, pipes, limit] {
              std::unique_lock lock(m_mutex);
              if (m_woken.wait_for(lock, limit, [this] { return m_stopped; }))
                  return;
              while (!m_stopped) {
                  for (const QString &pipe : pipes) {
                      const int writer = ::open(QFile::encodeName(pipe).constData(),
                                                O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (writer >= 0) {
                          ::close(writer);
                          if (!m_opened.contains(pipe))
                              m_opened.append(pipe);
                      }
                  }
                  m_woken.wait_for(lock, std::chrono::milliseconds(10));
              }
          })
    {}
    ~PipeWriterAfterLimit() { stop(); }

    // Stops, and gives the pipes it had to open.
    QStringList stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_woken.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_opened;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_stopped = false;
    QStringList m_opened;
    std::thread m_thread;
};

} // namespace

// Each file comes with the type a web server gives its extension, whatever
// the desktop's own database calls it, and a name the web gives no type is
// known by its first bytes; the engine then takes each file for what it is.
TEST_F(PackageSiteTest, EveryFileComesWithTheTypeAWebServerGivesIt)
{
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString pictureFile = m_folder.filePath(QStringLiteral("Talk.kestova/page/picture"));
    ASSERT_TRUE(picture.save(pictureFile, "PNG"));
    QFile pictureBytes(pictureFile);
    ASSERT_TRUE(pictureBytes.open(QIODevice::ReadOnly));
    const QByteArray png = pictureBytes.readAll();
    const struct
    {
        const char *name;
        QByteArray contents;
        const char *type;
    } files[] = {
        {"page.html", "<p>page</p>", "text/html"},
        {"old.HTM", "<p>page</p>", "text/html"},
        {"style.css", "p {}", "text/css"},
        {"app.js", "window.app = 1;", "text/javascript"},
        {"lib.mjs", "export const add = (a, b) => a + b;", "text/javascript"},
        {"data.json", "{\"word\": \"json\"}", "application/json"},
        {"add.wasm", addModule, "application/wasm"},
        {"drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"},
        {"photo.PNG", png, "image/png"},
        {"photo.jpg", "\xff\xd8\xff", "image/jpeg"},
        {"photo.webp", "RIFF", "image/webp"},
        {"photo.avif", "", "image/avif"},
        {"favicon.ico", "", "image/x-icon"},
        {"font.woff2", "wOF2", "font/woff2"},
        {"font.woff", "wOFF", "font/woff"},
        {"font.ttf", "", "font/ttf"},
        {"font.otf", QByteArray("\x00\x01\x00\x00\x00\x10", 6), "font/otf"},
        {"sound.ogg", oggVorbisStart, "audio/ogg"},
        {"sound.mp3", "ID3", "audio/mpeg"},
        {"sound.wav", "RIFF", "audio/wav"},
        {"sound.flac", "fLaC", "audio/flac"},
        {"video.mp4", "", "video/mp4"},
        {"video.webm", "", "video/webm"},
        {"video.ogv", "", "video/ogg"},
        {"notes.txt", "notes", "text/plain"},
        {"table.csv", "a,b\n1,2\n", "text/csv"},
        {"feed.xml", "<?xml version='1.0'?><a/>", "text/xml"},
        {"captions.vtt", "WEBVTT\n", "text/vtt"},
        {"paper.pdf", "%PDF-1.4", "application/pdf"},
        {"Photo.JpEg", "\xff\xd8\xff", "image/jpeg"},
        {"APP.JS", "window.app = 1;", "text/javascript"},
        {"vendor.min.js", "window.vendor = 1;", "text/javascript"},
        // Names the web gives no type, known by what they begin with.
        {"LICENSE", "Permission is granted", "text/plain"},
        {".hidden", "plain words", "text/plain"},
        {"picture", png, "image/png"},
        {"document", "\n <!DOCTYPE html><p>page", "text/html"},
        {"fragment", "<P>a paragraph</P>", "text/html"},
        {"notes", "<pre-release notes>", "text/plain"},
        {"sitemap", "<?xml version='1.0'?><urlset/>", "text/xml"},
        {"recording", QByteArray("RIFF\x24\x08\x00\x00WAVEfmt ", 16), "audio/wav"},
        {"clip",
         QByteArray("\x00\x00\x00\x18"
                    "ftypmp42",
                    12),
         "video/mp4"},
        {"wide-text", QByteArray("\xff\xfeh\x00i\x00", 6), "text/plain"},
        {"build.log", "\x1b[32mpassed\x1b[0m\n", "text/plain"},
        {"store.db", QByteArray("SQLite format 3\x00", 16) + QByteArray(84, 'x'),
         "application/octet-stream"},
        {"unknown.xyz", QByteArray("\x00\x01\x02\x03", 4), "application/octet-stream"},
    };
    for (const auto &file : files) {
        if (QByteArrayView(file.name) != "picture")
            write(QStringLiteral("Talk.kestova/page/") + QString::fromUtf8(file.name),
                  file.contents);
    }
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(settled(*page, QStringLiteral("typeOf('%1')").arg(QString::fromUtf8(file.name)))
                      .toStdString(),
                  file.type);
    }

    // What the engine does with them only where they come with their type.
    const struct
    {
        const char *name;
        QString expression;
        const char *comesTo;
    } uses[] = {
        {"module", moduleResult("import {add} from './lib.mjs'; done(add(2, 3));"), "5"},
        {"JSON module",
         moduleResult("import data from './data.json' assert {type: 'json'}; done(data.word);"),
         "json"},
        {"WebAssembly streamed",
         QStringLiteral("WebAssembly.instantiateStreaming(fetch('add.wasm'))"
                        ".then(m => m.instance.exports.add(20, 22))"),
         "42"},
        {"stylesheet",
         QStringLiteral("new Promise(done => { const l = document.createElement('link');"
                        " l.rel = 'stylesheet'; l.href = 'style.css';"
                        " l.onload = () => done('applied'); l.onerror = () => done('refused');"
                        " document.head.append(l); })"),
         "applied"},
        {"CSV by fetch",
         QStringLiteral("fetch('table.csv').then(r => r.text()).then(t => t.split('\\n')[1])"),
         "1,2"},
    };
    for (const auto &use : uses) {
        SCOPED_TRACE(use.name);
        EXPECT_EQ(settled(*page, use.expression).toStdString(), use.comesTo);
    }
}

// A font of the system's, served as a web font, loads as one.
TEST_F(PackageSiteTest, AFontOfThePackageLoads)
{
    const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(font))
        GTEST_SKIP() << "no font to serve";
    for (const char *name : {"Talk.kestova/page/face.woff", "Talk.kestova/page/face.ttf"}) {
        ASSERT_TRUE(QFile::copy(font, m_folder.filePath(QString::fromUtf8(name))));
    }
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    EXPECT_EQ(settled(*page, "new FontFace('Face', 'url(face.ttf)').load().then(f => f.status)"),
              "loaded");
}

// A folder's address serves its index page, and the folder's name without
// the '/' is taken there, as a web server does, so that the addresses its
// page gives relative to it lead inside it. A folder without an index page
// serves nothing.
TEST_F(PackageSiteTest, AFoldersAddressServesItsIndexPage)
{
    write("Talk.kestova/page/deep/index.html",
          "<html><head><link rel='stylesheet' href='deep.css'>" + test::readers +
              "</head><body>DEEP</body></html>");
    write("Talk.kestova/page/deep/deep.css", "body { background-color: rgb(4, 5, 6) }");
    write("Talk.kestova/page/bare/file.txt", "BARE");
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);

    const struct
    {
        const char *expression;
        const char *comesTo;
    } cases[] = {
        {"read('deep/').then(t => t.includes('DEEP'))", "true"},
        {"fetch('deep').then(r => r.redirected + ' ' + new URL(r.url).pathname)",
         "true /page/deep/"},
        {"read('deep').then(t => t.includes('DEEP'))", "true"},
        {"read('./').then(t => t.includes('TALK'))", "true"},
        {"readSync('deep/').includes('DEEP')", "true"},
        {"read('bare/')", "refused"},
        {"read('bare')", "refused"},
        {"read('bare/file.txt')", "BARE"},
        {"read('deep/deep.css/')", "refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(settled(*page, c.expression), c.comesTo);
    }

    // Frames of the folder, with and without its '/'.
    for (const char *address : {"deep/", "deep"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(settled(*page,
                          QStringLiteral("new Promise(done => { const f = document.createElement("
                                         "'iframe'); f.onload = () => done(f.contentWindow.location"
                                         ".pathname + ' ' + f.contentDocument.body.innerText);"
                                         " f.src = '%1'; document.body.append(f); })")
                              .arg(QString::fromLatin1(address)))
                      .toStdString(),
                  "/page/deep/ DEEP");
    }

    // A link to the folder takes the slide to its page, styled by its own
    // stylesheet.
    test::runScript(*page, QStringLiteral("location.href = 'deep'"));
    KESTOVA_WAIT_EQ(page->url().path(), QStringLiteral("/page/deep/"), 60'000);
    KESTOVA_WAIT_EQ(test::runScript(*page, QStringLiteral("document.readyState === 'complete' &&"
                                                          " getComputedStyle(document.body)"
                                                          ".backgroundColor")),
                    QVariant(QStringLiteral("rgb(4, 5, 6)")), 60'000);
    EXPECT_EQ(page->shownAddress(), fileUrl("Talk.kestova/page/deep/"));
}

// The site serves the package folder that was there when its page loaded,
// and only while that folder stands at its path: nothing put at the path of
// the package, or of a folder above it, since is read, by this page or any
// other of its site, until the slide's address is loaded anew.
TEST_F(PackageSiteTest, TheSiteIsTheFolderItsPageLoadedFrom)
{
    const QByteArray page = "<html><head>" + test::readers + "</head><body>PAGE</body></html>";
    for (const char *tree : {"above", "other"}) {
        write(QStringLiteral("%1/Talk.kestova/deck.json").arg(QLatin1String(tree)), "{}");
        write(QStringLiteral("%1/Talk.kestova/page/index.html").arg(QLatin1String(tree)), page);
    }
    write("above/Talk.kestova/page/data/data.json", "OWN");
    write("other/Talk.kestova/page/data/data.json", "OUTSIDE-SECRET");
    const QUrl address = fileUrl("above/Talk.kestova/page/index.html");
    const std::unique_ptr<WebPage> shown = showSlide(address);
    ASSERT_EQ(shown->loadStatus().state, State::loaded);
    ASSERT_EQ(settled(*shown, "read('data/data.json')"), "OWN");
    const QUrl data = shown->url().resolved(QUrl(QStringLiteral("data/data.json")));
    ASSERT_TRUE(shown->mayGoTo(data));

    QDir folder(m_folder.path());
    // A link to another tree, or to the very folder moved away.
    for (const char *target : {"other", "above-moved"}) {
        SCOPED_TRACE(std::string("the folder above moved, and a link to ") + target +
                     " put at its name");
        ASSERT_TRUE(folder.rename(QStringLiteral("above"), QStringLiteral("above-moved")));
        link(target, "above");
        EXPECT_EQ(settled(*shown, "read('data/data.json')"), "refused");
        EXPECT_EQ(settled(*shown, "readSync('data/data.json')"), "refused");
        EXPECT_FALSE(shown->mayGoTo(data));
        ASSERT_TRUE(QFile::remove(m_folder.filePath(QStringLiteral("above"))));
        ASSERT_TRUE(folder.rename(QStringLiteral("above-moved"), QStringLiteral("above")));
        EXPECT_EQ(settled(*shown, "read('data/data.json')"), "OWN");
    }

    // A second page of the site, as a page loaded ahead is.
    const std::unique_ptr<WebPage> ahead = showSlide(address);
    ASSERT_EQ(ahead->url().host(), shown->url().host());
    {
        SCOPED_TRACE("the package renamed and a new folder made at its name");
        ASSERT_TRUE(folder.rename(QStringLiteral("above/Talk.kestova"),
                                  QStringLiteral("above/Moved.kestova")));
        write("above/Talk.kestova/deck.json", "{}");
        write("above/Talk.kestova/page/index.html", page);
        write("above/Talk.kestova/page/data/data.json", "NEW");
        for (WebPage *each : {shown.get(), ahead.get()})
            EXPECT_EQ(settled(*each, "read('data/data.json')"), "refused");
    }

    // Loaded anew, the slide's page opens what stands at the path now; the
    // page still showing the moved package reads none of it.
    ahead->loadSlideAddress(address);
    KESTOVA_WAIT_TRUE(ahead->loadStatus().state == State::loaded &&
                          ahead->url().host() != shown->url().host(),
                      60'000);
    EXPECT_EQ(settled(*ahead, "read('data/data.json')"), "NEW");
    EXPECT_EQ(settled(*shown, "read('data/data.json')"), "refused");
    EXPECT_EQ(settled(*shown, QStringLiteral("read('%1')").arg(ahead->url().toString())),
              QStringLiteral("refused"));
    // Once no page holds the moved package, the new one has the package's
    // own site again, and with it what its pages stored.
    const QString ownSite = shown->url().host();
    shown->loadSlideAddress(address);
    ahead->loadSlideAddress(address);
    KESTOVA_WAIT_TRUE(ahead->loadStatus().state == State::loaded && ahead->url().host() == ownSite,
                      60'000);
    EXPECT_EQ(settled(*ahead, "read('data/data.json')"), "NEW");
}

// A file cut short or rewritten while the engine reads it fails its request:
// the page never takes part of it, or parts of two versions, for the whole.
// A file put in its place under its name is read whole as it was asked for,
// as a web server sends it. The page stops reading (a script's synchronous
// request to the test's server) once the answer's headers are in, and the
// server changes the file before it answers.
TEST_F(PackageSiteTest, AFileChangedWhileItIsReadIsNeverTakenWhole)
{
    constexpr qsizetype size = 32 * 1024 * 1024;
    const QString big = m_folder.filePath(QStringLiteral("Talk.kestova/page/big.bin"));
    const struct
    {
        const char *name;
        std::function<void()> change;
        const char *outcome;
    } cases[] = {
        {"cut short",
         [&] { ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), 1 << 20), 0); }, "failed"},
        {"rewritten in place",
         [&] {
             QFile file(big);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.seek(size - 4));
             file.write("zzzz");
         },
         "failed"},
        {"replaced under its name",
         [&] {
             write("Talk.kestova/page/big.bin.new", QByteArray(size, 'z'));
             ASSERT_EQ(::rename(QFile::encodeName(big + QStringLiteral(".new")).constData(),
                                QFile::encodeName(big).constData()),
                       0);
         },
         "whole 33554432"},
    };
    test::LocalHttpServer server;
    std::function<void()> change;
    server.setRoute("/midway", [&change](const test::LocalHttpServer::Request &) {
        if (change)
            std::exchange(change, {})();
        return test::LocalHttpServer::Response{.headers = {{"Access-Control-Allow-Origin", "*"}},
                                               .body = "on"};
    });
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write("Talk.kestova/page/big.bin", QByteArray(size, 'a'));
        // Long unchanged, so that any write changes its time.
        const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(big).constData(), past, 0), 0);
        change = c.change;
        const QString read =
            QStringLiteral(
                "new Promise(done => { const x = new XMLHttpRequest(); x.open('GET', 'big.bin');"
                " x.responseType = 'arraybuffer';"
                " x.onreadystatechange = () => { if (x.readyState !== 2) return;"
                "  const s = new XMLHttpRequest(); s.open('GET', '%1', false); s.send(); };"
                " x.onload = () => done((new Uint8Array(x.response).every(b => b === 97)"
                "  ? 'whole ' : 'mixed ') + x.response.byteLength);"
                " x.onerror = () => done('failed'); x.send(); })")
                .arg(server.url(QStringLiteral("/midway")).toString());
        EXPECT_EQ(settled(*page, read).toStdString(), c.outcome);
        EXPECT_FALSE(change) << "the page never stopped midway";
    }
}

// Only a regular file is served. A pipe at a file's name, or as a folder's
// index page, and a folder as a folder's index page are no file, at once:
// opening a pipe waits for a writer, and the window's thread would wait
// with it. Nothing writes to the pipes until a limit far above any load has
// passed, so a site that waits fails this test rather than freezing it.
TEST_F(PackageSiteTest, APipeOrAFolderIsNoFileAndNeverStopsTheWindow)
{
    write("Talk.kestova/page/nested/index.html/file.txt", "NESTED");
    QStringList pipes;
    for (const char *name : {"pipe.txt", "pipe.png", "pipe.html", "piped/index.html"}) {
        const QString pipe =
            m_folder.filePath(QStringLiteral("Talk.kestova/page/") + QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(pipe).path()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0) << name;
        pipes.append(pipe);
    }
    PipeWriterAfterLimit writer(pipes, std::chrono::milliseconds(test::expectedWaitMs));
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);

    const struct
    {
        const char *name;
        const char *expression;
        const char *comesTo;
    } cases[] = {
        {"a pipe fetched", "fetch('pipe.txt').then(r => r.status, e => 'failed')", "404"},
        {"a pipe as a picture", "imageWidth('pipe.png')", "refused"},
        {"a pipe as a folder's index page", "fetch('piped/').then(r => r.status, e => 'failed')",
         "404"},
        {"a folder as a folder's index page", "fetch('nested/').then(r => r.status, e => 'failed')",
         "404"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settled(*page, c.expression), c.comesTo);
    }
    // A link to any of them leaves the slide as it is.
    for (const char *link : {"pipe.txt", "piped", "piped/", "nested", "nested/"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(page->mayGoTo(page->url().resolved(QUrl(QString::fromLatin1(link)))));
    }
    // A slide whose page is a pipe fails to load.
    const std::unique_ptr<WebPage> piped = showSlide(fileUrl("Talk.kestova/page/pipe.html"));
    EXPECT_EQ(piped->loadStatus().state, State::failed);

    EXPECT_EQ(writer.stop().join(QStringLiteral(", ")).toStdString(), "")
        << "the site waited for a writer to these pipes";
}
