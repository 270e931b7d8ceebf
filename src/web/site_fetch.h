#pragma once

#include <QByteArray>
#include <QWebEngineScript>

namespace kestova {

// The engine lets a page fetch() from the web only, though its
// XMLHttpRequest reads from any scheme: in every document of a package's
// site, fetch() of an address of a site goes through XMLHttpRequest, and
// every other one as before. That is the site's pages and the frames that
// share their origin (a frame of its own data, `srcdoc`, or one a script
// makes empty), each from the moment the page can reach it. The answer is
// the one the engine's own fetch() would give from a static web server:
// with the request's headers, its status and headers (the file's type,
// when it was last modified, that it takes ranges, the range sent), its
// length, a 404 where the site has no file, a 416 where the range lies past
// the file's end, the whole file where the validator of an If-Range no
// longer holds, and no body for HEAD, for which the site reads none of the
// file.
QWebEngineScript siteFetchScript();

// The script's requests carry the first header, saying the method asked
// for, and the range asked for in the second, never in a Range header: the
// site applies the range itself, since the engine would apply one to a
// request of the script as it does to others.
inline constexpr char siteFetchHeader[] = "Kestova-Site-Fetch";
inline constexpr char siteFetchRangeHeader[] = "Kestova-Site-Range";

// What the site answers a request of the script: the status a server would
// give it (200, 206, 404 or 416), the file's size, the first and last byte
// sent, when the file was last modified (seconds since the epoch) and its
// type. The site can send the engine no status or header but a type, so it
// sends them as one, and the script gives the page what it holds.
struct SiteFetchAnswer
{
    int status = 404;
    qint64 size = 0;
    qint64 first = 0;
    qint64 last = -1;
    qint64 modified = 0;
    QByteArray type;
};
QByteArray siteFetchAnswerType(const SiteFetchAnswer &answer);

} // namespace kestova
