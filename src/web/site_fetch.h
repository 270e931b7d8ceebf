#pragma once

#include <QWebEngineScript>

namespace kestova {

// A request of the script below carries this header; the site answers it
// where it has no file with an empty answer of the type below, which the
// script gives the page as a server's 404, and where the range it asks for
// lies past the file's end with one of the other type, followed by the
// file's length, which it gives as a 416.
inline constexpr char siteFetchHeader[] = "Kestova-Site-Fetch";
inline constexpr char missingFileType[] = "application/x-kestova-missing-file";
inline constexpr char unsatisfiableRangeType[] = "application/x-kestova-unsatisfiable-range-";

// The engine lets a page fetch() from the web only, though its
// XMLHttpRequest reads from any scheme: in the documents of a package's
// site, fetch() of an address of a site goes through XMLHttpRequest, and
// every other one as before. The answer is the one the engine's own fetch()
// would give: with the request's headers (a range of the file), its status
// and headers, its length, a 404 where the site has no file, a 416 where the
// range lies past the file's end, and no body for HEAD, which asks for the
// last byte to learn the length (an empty file has none, and comes whole).
QWebEngineScript siteFetchScript();

} // namespace kestova
