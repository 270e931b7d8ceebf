// fetch() of a package's site, and every reader of its files, get what a
// static web server sends: the file, a range of it, its length, a HEAD.
#include "package_site_fixture.h"

using namespace kestova;
using State = WebLoadStatus::State;
using test::PackageSiteTest;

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
// bytes it names, the last bytes for a range of the file's end, and a
// refusal for one that starts at or past the end, which fetch() is told as a
// 416 with the file's length and any other reader as a failed request. The
// answers are those a static server gives the same files; where it sends
// several ranges as parts of one answer, or drops the ones past the end, the
// site sends the whole file, as a server that takes no ranges does.
TEST_F(PackageSiteTest, EveryRangeIsAnsweredAsAStaticServerAnswersIt)
{
    write("Talk.kestova/page/ten.txt", "0123456789");
    write("Talk.kestova/page/empty.txt", "");
    write("Talk.kestova/page/big.bin", QByteArray(1'048'571, 'a') + "VWXYZ");
    const std::unique_ptr<WebPage> page = showTalk();
    ASSERT_EQ(page->loadStatus().state, State::loaded);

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
        {"ten.txt", "GET", "items=0-1", "200|true||10|0123456789"},
        {"ten.txt", "HEAD", "bytes=2-5", "206|true|bytes 2-5/10|4|"},
        {"ten.txt", "HEAD", "bytes=10-", "416|false|bytes */10|0|"},
        {"empty.txt", "GET", "bytes=2-5", "416|false|bytes */0|0|"},
        {"empty.txt", "GET", "bytes=-3", "200|true||0|"},
        {"big.bin", "GET", "bytes=1048576-", "416|false|bytes */1048576|0|"},
        {"big.bin", "GET", "bytes=2000000-2000010", "416|false|bytes */1048576|0|"},
        {"big.bin", "GET", "bytes=-5", "206|true|bytes 1048571-1048575/1048576|5|VWXYZ"},
        {"big.bin", "GET", "bytes=1048570-", "206|true|bytes 1048570-1048575/1048576|6|aVWXYZ"},
    };
    for (const auto &c : fetched) {
        SCOPED_TRACE(std::string(c.method) + ' ' + c.file + ' ' + c.range);
        EXPECT_EQ(
            settled(*page, QStringLiteral("fetch('%1', {method: '%2', headers: {Range: '%3'}})"
                                          ".then(r => r.text().then(body => [r.status, r.ok,"
                                          " r.headers.get('Content-Range'),"
                                          " r.headers.get('Content-Length'), body].join('|')))")
                               .arg(QLatin1String(c.file), QLatin1String(c.method),
                                    QLatin1String(c.range)))
                .toStdString(),
            c.answer);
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
        {"big.bin", "bytes=1048576-", "failed"},
        {"big.bin", "bytes=-5", "206|bytes 1048571-1048575/1048576|VWXYZ"},
    };
    for (const auto &c : read) {
        SCOPED_TRACE(std::string(c.file) + ' ' + c.range);
        EXPECT_EQ(
            settled(*page, QStringLiteral("new Promise(done => { const x = new XMLHttpRequest();"
                                          " x.open('GET', '%1'); x.setRequestHeader('Range', '%2');"
                                          " x.onload = () => done([x.status,"
                                          " x.getResponseHeader('Content-Range'), x.responseText]"
                                          ".join('|')); x.onerror = () => done('failed');"
                                          " x.send(); })")
                               .arg(QLatin1String(c.file), QLatin1String(c.range)))
                .toStdString(),
            c.answer);
    }
}
