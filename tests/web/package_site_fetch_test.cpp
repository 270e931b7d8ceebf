// fetch() of a package's site, and every reader of its files, get what a
// static web server sends: the file, a range of it, its length, a HEAD.
#include "package_site_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestova;
using State = WebLoadStatus::State;
using test::PackageSiteTest;

namespace {

// A file whose every byte tells where it stands: byte i is i mod 251.
constexpr qint64 patternSize = 1'048'576;
QByteArray patternOf(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// What a page was sent: of the file above, whether it is the file's bytes
// from the first byte of the range sent, and how many; of any other file,
// its text.
const char patternReader[] =
    "window.shown = (file, buffer, range) => {"
    " const bytes = new Uint8Array(buffer);"
    " if (file !== 'pattern.bin') return new TextDecoder().decode(bytes);"
    " if (!bytes.length) return '';"
    " const first = range ? Number(/bytes (\\d+)/.exec(range)[1]) : 0;"
    " const exact = bytes.every((b, i) => b === (first + i) % 251);"
    " return (exact ? 'the pattern, ' : 'not the pattern, ') + bytes.length + ' bytes'; }";

} // namespace

// fetch() of the site answers as the engine's own fetch() answers from a
// web server: a missing file with a 404, a range with 206 and that range,
// HEAD with the length and no body, and the length of every answer.
TEST_F(PackageSiteTest, FetchOfTheSiteAnswersAsAWebServersDoes)
{
    write("Talk.kestova/page/ten.txt", "0123456789");
    write("Talk.kestova/page/empty.txt", "");
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    const auto answer = [](const char *request) {
        return QStringLiteral("%1.then(r => r.text().then(body => [r.status, r.ok,"
                              " r.headers.get('Content-Type'), r.headers.get('Content-Length'),"
                              " r.headers.get('Content-Range'), body].join('|')))")
            .arg(QString::fromLatin1(request));
    };
    const struct
    {
        const char *request;
        const char *answer;
    } cases[] = {
        {"fetch('ten.txt')", "200|true|text/plain|10||0123456789"},
        {"fetch('missing.txt')", "404|false||0||"},
        {"fetch('missing/')", "404|false||0||"},
        {"fetch('ten.txt', {headers: {Range: 'bytes=2-5'}})",
         "206|true|text/plain|4|bytes 2-5/10|2345"},
        {"fetch('ten.txt', {headers: {Range: 'bytes=7-'}})",
         "206|true|text/plain|3|bytes 7-9/10|789"},
        {"fetch(new Request('ten.txt', {headers: {Range: 'bytes=0-0'}}))",
         "206|true|text/plain|1|bytes 0-0/10|0"},
        {"fetch('ten.txt', {method: 'HEAD'})", "200|true|text/plain|10||"},
        {"fetch('empty.txt', {method: 'HEAD'})", "200|true|text/plain|0||"},
        {"fetch('missing.txt', {method: 'HEAD'})", "404|false||0||"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(settled(*page, answer(c.request)).toStdString(), c.answer);
    }
    // The common fallback for a file a site lacks.
    EXPECT_EQ(settled(*page, "fetch('missing.json').then(r => r.ok ? r.json() : 'fallback')"),
              "fallback");
    // What the site refuses is a failure, as before.
    EXPECT_EQ(settled(*page, "fetch('ten.txt', {method: 'POST', body: 'x'}).then(r => r.status)"),
              "failed TypeError: Failed to fetch");
}

// Every range of a file is answered as a static web server answers it: the
// bytes it names, exactly, whatever its length, the last bytes for a range
// of the file's end, and a refusal for one that starts at or past the end,
// which fetch() is told as a 416 with the file's length and any other reader
// as a failed request. The answers are those a static server gives the same
// files; where it sends several ranges as parts of one answer, or drops the
// ones past the end, the site sends the whole file, as a server that takes no
// ranges does, and so it does for `bytes=-0`, which names no byte. The engine
// reads a file in pieces of 64 KiB, so the lengths and places of ranges are
// taken on both sides of their multiples.
TEST_F(PackageSiteTest, EveryRangeIsAnsweredAsAStaticServerAnswersIt)
{
    write("Talk.kestova/page/ten.txt", "0123456789");
    write("Talk.kestova/page/empty.txt", "");
    write("Talk.kestova/page/big.bin", QByteArray(1'048'571, 'a') + "VWXYZ");
    write("Talk.kestova/page/pattern.bin", patternOf(patternSize));
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    test::runScript(*page, QString::fromLatin1(patternReader));

    const struct
    {
        const char *file;
        const char *method;
        const char *range;
        const char *answer;
    } fetched[] = {
        {"ten.txt", "GET", "bytes=2-5", "206|true|bytes 2-5/10|4|2345"},
        {"ten.txt", "GET", "bytes=0-0", "206|true|bytes 0-0/10|1|0"},
        {"ten.txt", "GET", "bytes=7-", "206|true|bytes 7-9/10|3|789"},
        {"ten.txt", "GET", "bytes=9-9", "206|true|bytes 9-9/10|1|9"},
        {"ten.txt", "GET", "bytes=9-", "206|true|bytes 9-9/10|1|9"},
        {"ten.txt", "GET", "bytes=8-100", "206|true|bytes 8-9/10|2|89"},
        {"ten.txt", "GET", "BYTES=2-5", "206|true|bytes 2-5/10|4|2345"},
        {"ten.txt", "GET", "bytes=10-", "416|false|bytes */10|0|"},
        {"ten.txt", "GET", "bytes=10-12", "416|false|bytes */10|0|"},
        {"ten.txt", "GET", "bytes=20-30", "416|false|bytes */10|0|"},
        {"ten.txt", "GET", "bytes=99999999-", "416|false|bytes */10|0|"},
        {"ten.txt", "GET", "bytes=-3", "206|true|bytes 7-9/10|3|789"},
        {"ten.txt", "GET", "bytes=-1", "206|true|bytes 9-9/10|1|9"},
        {"ten.txt", "GET", "bytes=-10", "206|true|bytes 0-9/10|10|0123456789"},
        {"ten.txt", "GET", "bytes=-100", "206|true|bytes 0-9/10|10|0123456789"},
        {"ten.txt", "GET", "bytes=0-1,4-5", "200|true||10|0123456789"},
        {"ten.txt", "GET", "bytes=0-1,20-30", "200|true||10|0123456789"},
        {"ten.txt", "GET", "bytes=4-5,0-1", "200|true||10|0123456789"},
        {"ten.txt", "GET", "bytes=20-30,0-1", "200|true||10|0123456789"},
        {"ten.txt", "GET", "bytes=-0", "200|true||10|0123456789"},
        {"ten.txt", "GET", "items=0-1", "200|true||10|0123456789"},
        {"ten.txt", "HEAD", "bytes=2-5", "206|true|bytes 2-5/10|4|"},
        {"ten.txt", "HEAD", "bytes=10-", "416|false|bytes */10|0|"},
        {"ten.txt", "HEAD", "bytes=-0", "200|true||10|"},
        {"pattern.bin", "HEAD", "bytes=0-65536", "206|true|bytes 0-65536/1048576|65537|"},
        {"pattern.bin", "GET", "bytes=1048575-",
         "206|true|bytes 1048575-1048575/1048576|1|the pattern, 1 bytes"},
        {"empty.txt", "GET", "bytes=2-5", "416|false|bytes */0|0|"},
        {"empty.txt", "GET", "bytes=-3", "200|true||0|"},
        {"big.bin", "GET", "bytes=1048576-", "416|false|bytes */1048576|0|"},
        {"big.bin", "GET", "bytes=2000000-2000010", "416|false|bytes */1048576|0|"},
        {"big.bin", "GET", "bytes=-5", "206|true|bytes 1048571-1048575/1048576|5|VWXYZ"},
        {"big.bin", "GET", "bytes=1048570-", "206|true|bytes 1048570-1048575/1048576|6|aVWXYZ"},
        {"pattern.bin", "GET", "bytes=-65535",
         "206|true|bytes 983041-1048575/1048576|65535|the pattern, 65535 bytes"},
        {"pattern.bin", "GET", "bytes=-65536",
         "206|true|bytes 983040-1048575/1048576|65536|the pattern, 65536 bytes"},
        {"pattern.bin", "GET", "bytes=-65537",
         "206|true|bytes 983039-1048575/1048576|65537|the pattern, 65537 bytes"},
        {"pattern.bin", "GET", "bytes=-300000",
         "206|true|bytes 748576-1048575/1048576|300000|the pattern, 300000 bytes"},
        {"pattern.bin", "GET", "bytes=0-65536,131072-200000",
         "200|true||1048576|the pattern, 1048576 bytes"},
        {"pattern.bin", "GET", "bytes=131072-200000,0-65536",
         "200|true||1048576|the pattern, 1048576 bytes"},
        {"pattern.bin", "GET", "bytes=-0", "200|true||1048576|the pattern, 1048576 bytes"},
    };
    const auto fetch = [&page](const char *file, const char *method, const QString &range) {
        return settled(*page,
                       QStringLiteral("fetch('%1', {method: '%2', headers: {Range: '%3'}})"
                                      ".then(r => r.arrayBuffer().then(body => [r.status, r.ok,"
                                      " r.headers.get('Content-Range'),"
                                      " r.headers.get('Content-Length'),"
                                      " shown('%1', body, r.headers.get('Content-Range'))]"
                                      ".join('|')))")
                           .arg(QLatin1String(file), QLatin1String(method), range))
            .toStdString();
    };
    for (const auto &c : fetched) {
        SCOPED_TRACE(std::string(c.method) + ' ' + c.file + ' ' + c.range);
        EXPECT_EQ(fetch(c.file, c.method, QLatin1String(c.range)), c.answer);
    }

    // Read by the page's own XMLHttpRequest, which the site can give no
    // status of its own.
    const struct
    {
        const char *file;
        const char *range;
        const char *answer;
    } read[] = {
        {"ten.txt", "bytes=2-5", "206|bytes 2-5/10|2345"},
        {"ten.txt", "bytes=-3", "206|bytes 7-9/10|789"},
        {"ten.txt", "bytes=10-", "failed"},
        {"ten.txt", "bytes=4-5,0-1", "200||0123456789"},
        {"ten.txt", "bytes=20-30,0-1", "200||0123456789"},
        {"ten.txt", "bytes=-0", "200||0123456789"},
        {"big.bin", "bytes=1048576-", "failed"},
        {"big.bin", "bytes=-5", "206|bytes 1048571-1048575/1048576|VWXYZ"},
        {"pattern.bin", "bytes=-65536",
         "206|bytes 983040-1048575/1048576|the pattern, 65536 bytes"},
        {"pattern.bin", "bytes=-65537",
         "206|bytes 983039-1048575/1048576|the pattern, 65537 bytes"},
        {"pattern.bin", "bytes=131072-200000,0-65536", "200||the pattern, 1048576 bytes"},
        {"pattern.bin", "bytes=-0", "200||the pattern, 1048576 bytes"},
    };
    const auto readByRequest = [&page](const char *file, const QString &range) {
        return settled(*page, QStringLiteral("new Promise(done => { const x = new XMLHttpRequest();"
                                             " x.open('GET', '%1'); x.responseType = 'arraybuffer';"
                                             " x.setRequestHeader('Range', '%2');"
                                             " x.onload = () => done([x.status,"
                                             " x.getResponseHeader('Content-Range'),"
                                             " shown('%1', x.response,"
                                             " x.getResponseHeader('Content-Range'))].join('|'));"
                                             " x.onerror = () => done('failed'); x.send(); })")
                                  .arg(QLatin1String(file), range))
            .toStdString();
    };
    for (const auto &c : read) {
        SCOPED_TRACE(std::string(c.file) + ' ' + c.range);
        EXPECT_EQ(readByRequest(c.file, QLatin1String(c.range)), c.answer);
    }

    // Ranges of every length from 1,000 to 500,000 bytes, by fetch() and by
    // the page's own XMLHttpRequest, each exactly the file's bytes it names:
    // on both sides of the engine's pieces, starting on one and between two,
    // and closed ranges that end at the file's end or run past it.
    const struct
    {
        qint64 first;
        std::optional<qint64> last;
    } ranges[] = {
        {0, 999},
        {0, 65'534},
        {0, 65'535},
        {0, 65'536},
        {1, 65'536},
        {65'535, 131'071},
        {65'536, 131'072},
        {0, 69'999},
        {0, 131'070},
        {0, 131'071},
        {0, 131'072},
        {12'345, 208'952},
        {65'537, 262'143},
        {0, 199'999},
        {300'000, 799'999},
        {548'576, 1'048'575},
        {983'040, 1'100'000},
        {917'503, std::nullopt},
    };
    for (const auto &r : ranges) {
        const QString range = QStringLiteral("bytes=%1-%2")
                                  .arg(r.first)
                                  .arg(r.last ? QString::number(*r.last) : QString());
        const qint64 last = std::min(r.last.value_or(patternSize - 1), patternSize - 1);
        const std::string sent =
            QStringLiteral("bytes %1-%2/%3|").arg(r.first).arg(last).arg(patternSize).toStdString();
        const std::string length = std::to_string(last - r.first + 1);
        SCOPED_TRACE(range.toStdString());
        EXPECT_EQ(fetch("pattern.bin", "GET", range),
                  "206|true|" + sent + length + "|the pattern, " + length + " bytes");
        EXPECT_EQ(readByRequest("pattern.bin", range),
                  "206|" + sent + "the pattern, " + length + " bytes");
    }

    // Fifty ranges at once, every other one by XMLHttpRequest, each of its
    // own length and place.
    EXPECT_EQ(settled(*page, "Promise.all(Array.from({length: 50}, (_, k) => {"
                             " const length = 1000 + k * 10007,"
                             "  first = (k * 20011) % (1048576 - length),"
                             "  range = 'bytes=' + first + '-' + (first + length - 1);"
                             " const body = k % 2"
                             "  ? new Promise(done => { const x = new XMLHttpRequest();"
                             "     x.open('GET', 'pattern.bin'); x.responseType = 'arraybuffer';"
                             "     x.setRequestHeader('Range', range);"
                             "     x.onload = () => done(x.response); x.onerror = () => done(null);"
                             "     x.send(); })"
                             "  : fetch('pattern.bin', {headers: {Range: range}})"
                             "     .then(r => r.arrayBuffer());"
                             " return body.then(b => b && shown('pattern.bin', b, 'bytes ' + first)"
                             "  === 'the pattern, ' + length + ' bytes' ? '' : range);"
                             "})).then(wrong => wrong.filter(Boolean).join(', '))"),
              "");
}

// A HEAD of fetch() is answered with what a GET would have, and no body,
// whatever its headers ask: the site reads none of the file (of a file named
// by its extension, not a byte), which may be as long as a film.
TEST_F(PackageSiteTest, AHeadReadsNoneOfTheFile)
{
    constexpr qint64 size = 400 * 1024 * 1024;
    write("Talk.kestova/page/film.mp4", "");
    ASSERT_EQ(::truncate(
                  QFile::encodeName(m_folder.filePath(QStringLiteral("Talk.kestova/page/film.mp4")))
                      .constData(),
                  size),
              0);
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    // What this program (which reads the files the engine asks for) has
    // read so far.
    const auto readSoFar = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
        return qint64(-1);
    };
    const struct
    {
        const char *headers;
        const char *answer;
    } cases[] = {
        {"{}", "200|true|419430400||video/mp4|bytes"},
        {"{Range: 'bytes=0-'}", "206|true|419430400|bytes 0-419430399/419430400|video/mp4|bytes"},
        {"{Range: 'bytes=0-0'}", "206|true|1|bytes 0-0/419430400|video/mp4|bytes"},
        {"{Range: 'bytes=-1'}", "206|true|1|bytes 419430399-419430399/419430400|video/mp4|bytes"},
        {"{Range: 'bytes=100-'}",
         "206|true|419430300|bytes 100-419430399/419430400|video/mp4|bytes"},
        {"{Range: 'bytes=0-1,5-6'}", "200|true|419430400||video/mp4|bytes"},
        {"{Range: 'bytes=419430400-'}", "416|false|0|bytes */419430400||"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.headers);
        const qint64 before = readSoFar();
        ASSERT_GE(before, 0);
        EXPECT_EQ(
            settled(*page, QStringLiteral("fetch('film.mp4', {method: 'HEAD', headers: %1})"
                                          ".then(r => r.arrayBuffer().then(body => body.byteLength"
                                          " ? 'a body' : [r.status, r.ok,"
                                          " r.headers.get('Content-Length'),"
                                          " r.headers.get('Content-Range'),"
                                          " r.headers.get('Content-Type'),"
                                          " r.headers.get('Accept-Ranges')].join('|')))")
                               .arg(QLatin1String(c.headers)))
                .toStdString(),
            c.answer);
        EXPECT_LT(readSoFar() - before, size / 100) << "bytes read";
    }
}

// Each answer of fetch() says when its file was last modified, and that the
// site takes ranges. A range asked for with that date (If-Range) is the
// range of that very file; once the file has changed since, the date no
// longer holds, and the answer is the whole file as it is now, with 200, as
// from a static server. A reader the site can give no status of its own
// fails instead of taking a range of the changed file.
TEST_F(PackageSiteTest, ARangeOfAFileChangedSinceIsTheWholeFileNow)
{
    const QString ten = m_folder.filePath(QStringLiteral("Talk.kestova/page/ten.txt"));
    const auto writeTen = [&](const QByteArray &contents, time_t modified) {
        write("Talk.kestova/page/ten.txt", contents);
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ten).constData(), times, 0), 0);
    };
    writeTen("0123456789", 1'000'000'000);
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    const auto fetchTen = [&page](const QString &headers) {
        return settled(*page, QStringLiteral("fetch('ten.txt', {headers: %1})"
                                             ".then(r => r.text().then(body => [r.status,"
                                             " r.headers.get('Content-Range'),"
                                             " r.headers.get('Last-Modified'),"
                                             " r.headers.get('Accept-Ranges'), body].join('|')))")
                                  .arg(headers))
            .toStdString();
    };
    const std::string modified = "Sun, 09 Sep 2001 01:46:40 GMT";
    EXPECT_EQ(fetchTen(QStringLiteral("{}")), "200||" + modified + "|bytes|0123456789");
    EXPECT_EQ(settled(*page, "fetch('ten.txt', {method: 'HEAD'})"
                             ".then(r => r.headers.get('Last-Modified'))"),
              modified);

    const struct
    {
        const char *validator;
        bool holds;
    } validators[] = {
        {"Sun, 09 Sep 2001 01:46:40 GMT", true},
        {"Sunday, 09-Sep-01 01:46:40 GMT", true},
        {"Sun Sep  9 01:46:40 2001", true},
        {"Sun, 09 Sep 2001 01:46:41 GMT", false},
        {"Sun, 09 Sep 2001 01:46:39 GMT", false},
        {"\"0123456789\"", false},
        {"W/\"0123456789\"", false},
        {"yesterday", false},
    };
    for (const auto &v : validators) {
        SCOPED_TRACE(v.validator);
        const QString headers = QStringLiteral("{Range: 'bytes=2-5', 'If-Range': '%1'}")
                                    .arg(QLatin1String(v.validator));
        EXPECT_EQ(fetchTen(headers), v.holds ? "206|bytes 2-5/10|" + modified + "|bytes|2345"
                                             : "200||" + modified + "|bytes|0123456789");
        EXPECT_EQ(
            settled(*page, QStringLiteral("new Promise(done => { const x = new XMLHttpRequest();"
                                          " x.open('GET', 'ten.txt');"
                                          " x.setRequestHeader('Range', 'bytes=2-5');"
                                          " x.setRequestHeader('If-Range', '%1');"
                                          " x.onload = () => done(x.status + '|' + x.responseText);"
                                          " x.onerror = () => done('failed'); x.send(); })")
                               .arg(QLatin1String(v.validator)))
                .toStdString(),
            v.holds ? "206|2345" : "failed");
    }
    // Without a range the date is no question; past the end, a date that
    // no longer holds asks for the whole file all the same.
    EXPECT_EQ(fetchTen(QStringLiteral("{'If-Range': 'Sun, 09 Sep 2001 01:46:41 GMT'}")),
              "200||" + modified + "|bytes|0123456789");
    EXPECT_EQ(fetchTen(QStringLiteral(
                  "{Range: 'bytes=20-', 'If-Range': 'Sun, 09 Sep 2001 01:46:41 GMT'}")),
              "200||" + modified + "|bytes|0123456789");

    // The file put anew at its name: the date the page learnt asks for the
    // whole of it, and its own date for its range.
    writeTen("abcdefghijklmnop", 1'000'000'100);
    const std::string now = "Sun, 09 Sep 2001 01:48:20 GMT";
    EXPECT_EQ(fetchTen(QStringLiteral("{Range: 'bytes=2-5', 'If-Range': '%1'}")
                           .arg(QString::fromStdString(modified))),
              "200||" + now + "|bytes|abcdefghijklmnop");
    EXPECT_EQ(fetchTen(QStringLiteral("{Range: 'bytes=2-5', 'If-Range': '%1'}")
                           .arg(QString::fromStdString(now))),
              "206|bytes 2-5/16|" + now + "|bytes|cdef");
}

// Every document of the site reads it with fetch() as its page does: a
// frame of the page's own data (srcdoc) and an empty frame a script makes
// share the page's site, from their own scripts and from the page's, at
// once; a frame sandboxed away from the site reads none of it.
TEST_F(PackageSiteTest, EveryDocumentOfTheSiteFetchesFromIt)
{
    write("Talk.kestova/page/ten.txt", "0123456789");
    write("Talk.kestova/page/other.html", "<html><body>OTHER</body></html>");
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);
    // What the frame's fetch() of a file of the site comes to: its status,
    // length, and whether it is an answer of the frame's own.
    const QString read =
        QStringLiteral(".then(r => r.status + ' ' + r.headers.get('Content-Length')"
                       " + ' ' + (r instanceof frame.contentWindow.Response))"
                       ".then(t => t, e => 'failed ' + e)");
    // The same, of a frame of `attributes` once it has loaded.
    const auto inFrame = [&read](const char *attributes) {
        return QStringLiteral(
                   "new Promise(done => { const frame = document.createElement('iframe');"
                   " %1; frame.onload = () => done(frame);"
                   " document.body.append(frame); })"
                   ".then(frame => frame.contentWindow.fetch('ten.txt')%2)")
            .arg(QLatin1String(attributes), read);
    };
    const struct
    {
        const char *name;
        QString expression;
        const char *comesTo;
    } cases[] = {
        {"an empty frame made and read at once",
         QStringLiteral("(() => { const frame = document.createElement('iframe');"
                        " document.body.append(frame);"
                        " return frame.contentWindow.fetch('ten.txt')%1; })()")
             .arg(read),
         "200 10 true"},
        {"an empty frame's document, at once",
         QStringLiteral("(() => { const frame = document.createElement('iframe');"
                        " document.body.append(frame);"
                        " return frame.contentDocument.defaultView.fetch('ten.txt')%1; })()")
             .arg(read),
         "200 10 true"},
        {"an empty frame, loaded", inFrame(""), "200 10 true"},
        {"an empty frame in an empty frame",
         QStringLiteral("(() => { const outer = document.createElement('iframe');"
                        " document.body.append(outer);"
                        " const frame = outer.contentDocument.createElement('iframe');"
                        " outer.contentDocument.body.append(frame);"
                        " return frame.contentWindow.fetch('ten.txt')%1; })()")
             .arg(read),
         "200 10 true"},
        {"a frame of its own data, from the page", inFrame("frame.srcdoc = '<p>data</p>'"),
         "200 10 true"},
        {"a frame of its own data, from its own script",
         QStringLiteral("new Promise(done => { window.onmessage = e => done(e.data);"
                        " const frame = document.createElement('iframe');"
                        " frame.srcdoc = \"<script>fetch('ten.txt').then(r => r.text())"
                        ".then(t => parent.postMessage(t, '*'), e => parent.postMessage("
                        "'failed ' + e, '*'))</scr\" + \"ipt>\";"
                        " document.body.append(frame); })"),
         "0123456789"},
        {"a frame of the site's own page", inFrame("frame.src = 'other.html'"), "200 10 true"},
        {"a frame sandboxed away from the site",
         QStringLiteral("new Promise(done => { window.onmessage = e => done(e.data);"
                        " const frame = document.createElement('iframe');"
                        " frame.sandbox = 'allow-scripts';"
                        " frame.srcdoc = \"<script>fetch('ten.txt').then(r => r.text())"
                        ".then(t => parent.postMessage(t, '*'), e => parent.postMessage("
                        "'failed', '*'))</scr\" + \"ipt>\";"
                        " document.body.append(frame); })"),
         "failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settled(*page, c.expression).toStdString(), c.comesTo);
    }
}
