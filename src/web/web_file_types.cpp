/*
 * Finds the type a static web server would give a file. The file name's lowercased extension is
 * looked up first, in a table built once on first use. A name with no extension, or one the table
 * lacks, is typed by its first bytes instead. Those bytes are tested in a fixed order: binary
 * signatures, then opening HTML tags, then an XML declaration, then a test for control bytes that
 * tells text from binary data. The only shared state is the lookup table, which never changes
 * after it is built.
 */
#include "web/web_file_types.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace kestova {

namespace {

// The web's types by extension, as static web servers give them; not the
// desktop's shared database, which names some of them otherwise (an OGG file
// as Vorbis audio, an OpenType font as an office template) and knows no
// WebAssembly.
const QHash<QString, QByteArray> &typesByExtension()
{
    // The lambda runs once, at the first call, and every later call returns the same hash. All
    // keys are lowercase, because webFileType lowercases the extension before looking it up.
    static const QHash<QString, QByteArray> types = [] {
        const std::pair<const char *, const char *> table[] = {
            // Pages, styles, scripts and their data.
            {"html", "text/html"},
            {"htm", "text/html"},
            {"xhtml", "application/xhtml+xml"},
            {"css", "text/css"},
            {"js", "text/javascript"},
            {"mjs", "text/javascript"},
            {"cjs", "text/javascript"},
            {"json", "application/json"},
            {"map", "application/json"},
            {"jsonld", "application/ld+json"},
            {"webmanifest", "application/manifest+json"},
            {"wasm", "application/wasm"},
            {"xml", "text/xml"},
            {"xsl", "text/xml"},
            {"rss", "application/rss+xml"},
            {"atom", "application/atom+xml"},
            // Text.
            {"txt", "text/plain"},
            {"text", "text/plain"},
            {"csv", "text/csv"},
            {"tsv", "text/tab-separated-values"},
            {"md", "text/markdown"},
            {"markdown", "text/markdown"},
            {"vtt", "text/vtt"},
            {"ics", "text/calendar"},
            // Pictures.
            {"png", "image/png"},
            {"apng", "image/apng"},
            {"jpg", "image/jpeg"},
            {"jpeg", "image/jpeg"},
            {"jpe", "image/jpeg"},
            {"jfif", "image/jpeg"},
            {"gif", "image/gif"},
            {"webp", "image/webp"},
            {"avif", "image/avif"},
            {"svg", "image/svg+xml"},
            {"bmp", "image/bmp"},
            {"ico", "image/x-icon"},
            {"cur", "image/x-icon"},
            {"tif", "image/tiff"},
            {"tiff", "image/tiff"},
            // Fonts.
            {"woff", "font/woff"},
            {"woff2", "font/woff2"},
            {"ttf", "font/ttf"},
            {"otf", "font/otf"},
            {"ttc", "font/collection"},
            {"eot", "application/vnd.ms-fontobject"},
            // Sound.
            {"mp3", "audio/mpeg"},
            {"ogg", "audio/ogg"},
            {"oga", "audio/ogg"},
            {"opus", "audio/ogg"},
            {"wav", "audio/wav"},
            {"flac", "audio/flac"},
            {"m4a", "audio/mp4"},
            {"aac", "audio/aac"},
            {"weba", "audio/webm"},
            {"mid", "audio/midi"},
            {"midi", "audio/midi"},
            // Video.
            {"mp4", "video/mp4"},
            {"m4v", "video/mp4"},
            {"webm", "video/webm"},
            {"ogv", "video/ogg"},
            {"mov", "video/quicktime"},
            {"mkv", "video/x-matroska"},
            // Documents, archives and models.
            {"pdf", "application/pdf"},
            {"zip", "application/zip"},
            {"gz", "application/gzip"},
            {"tar", "application/x-tar"},
            {"glb", "model/gltf-binary"},
            {"gltf", "model/gltf+json"},
        };
        QHash<QString, QByteArray> byExtension;
        for (const auto &[extension, type] : table)
            byExtension.insert(QString::fromLatin1(extension), type);
        return byExtension;
    }();
    return types;
}

// The marks that tell a file's type by its first bytes, as browsers sniff
// an answer without one; '?' in a mark stands for any byte.
struct Mark
{
    // A view built from a string literal ends at the literal's first zero byte. So each mark that
    // holds a zero byte gives its length explicitly, as in "\0\0\1\0" with 4.
    QByteArrayView bytes;
    const char *type;
};

// The first mark that matches wins, in this order. For example, "RIFF" followed by any four bytes
// and "WEBPVP" is image/webp, while the same start followed by "WAVE" is audio/wav.
constexpr std::array marks{
    Mark{"%PDF-", "application/pdf"},
    Mark{"%!PS-Adobe-", "application/postscript"},
    Mark{"\x89PNG\r\n\x1a\n", "image/png"},
    Mark{"GIF87a", "image/gif"},
    Mark{"GIF89a", "image/gif"},
    Mark{"\xff\xd8\xff", "image/jpeg"},
    Mark{"RIFF????WEBPVP", "image/webp"},
    Mark{"BM", "image/bmp"},
    Mark{QByteArrayView("\0\0\1\0", 4), "image/x-icon"},
    Mark{QByteArrayView("\0\0\2\0", 4), "image/x-icon"},
    Mark{"RIFF????WAVE", "audio/wav"},
    Mark{"RIFF????AVI ", "video/avi"},
    Mark{"FORM????AIFF", "audio/aiff"},
    Mark{"ID3", "audio/mpeg"},
    Mark{QByteArrayView("OggS\0", 5), "application/ogg"},
    Mark{"fLaC", "audio/flac"},
    Mark{QByteArrayView("MThd\0\0\0\x06", 8), "audio/midi"},
    Mark{"\x1a\x45\xdf\xa3", "video/webm"},
    Mark{"????ftyp", "video/mp4"},
    Mark{"wOFF", "font/woff"},
    Mark{"wOF2", "font/woff2"},
    Mark{"OTTO", "font/otf"},
    Mark{QByteArrayView("\0\1\0\0", 4), "font/ttf"},
    Mark{"ttcf", "font/collection"},
    Mark{"\x1f\x8b\x08", "application/gzip"},
    Mark{"PK\x03\x04", "application/zip"},
    Mark{QByteArrayView("Rar!\x1a\x07\0", 7), "application/x-rar-compressed"},
    // Text that says its encoding.
    Mark{"\xef\xbb\xbf", "text/plain"},
    Mark{"\xfe\xff", "text/plain"},
    Mark{"\xff\xfe", "text/plain"},
};

bool startsWithMark(QByteArrayView bytes, QByteArrayView mark)
{
    // Input shorter than the mark never matches. An empty input therefore passes every mark, fails
    // every later test too, and comes out as text/plain.
    if (bytes.size() < mark.size())
        return false;
    for (qsizetype i = 0; i < mark.size(); ++i) {
        // A '?' in the mark accepts any byte, so a mark can never require a literal '?' at that
        // position.
        if (mark[i] != '?' && mark[i] != bytes[i])
            return false;
    }
    return true;
}

// A page starts, after any white space, with one of these tags (letter case
// aside), ended by a space or '>'.
bool looksLikeAPage(QByteArrayView bytes)
{
    // Each tag is tried on its own. "<b" does not match "<body>" because the byte after "<b" is
    // 'o', but "<body" then matches it.
    static constexpr std::array<const char *, 17> tags{"<!doctype html",
                                                       "<html",
                                                       "<head",
                                                       "<script",
                                                       "<iframe",
                                                       "<h1",
                                                       "<div",
                                                       "<font",
                                                       "<table",
                                                       "<a",
                                                       "<style",
                                                       "<title",
                                                       "<b",
                                                       "<body",
                                                       "<br",
                                                       "<p",
                                                       "<!--"};
    qsizetype at = 0;
    // Leading space, tab, line feed, carriage return and form feed are skipped; any other byte
    // ends the skip.
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' ||
                                 bytes[at] == '\r' || bytes[at] == '\f'))
        ++at;
    const QByteArrayView rest = bytes.sliced(at);
    return std::any_of(tags.begin(), tags.end(), [&rest](const char *tag) {
        const QByteArrayView name(tag);
        // The bytes must run longer than the tag, which keeps the index on the next line in range.
        // A tag that ends exactly at the last sniffed byte does not count. For example, "
        // <HTML>": at is 2, rest is "<HTML>", its first five bytes lowercased are "<html", and
        // rest[5] is '>', so it matches.
        if (rest.size() <= name.size() || rest.first(name.size()).toByteArray().toLower() != name)
            return false;
        return rest[name.size()] == ' ' || rest[name.size()] == '>';
    });
}

QByteArray sniffedType(QByteArrayView bytes)
{
    for (const Mark &mark : marks) {
        if (startsWithMark(bytes, mark.bytes))
            return mark.type;
    }
    if (looksLikeAPage(bytes))
        return "text/html";
    if (bytes.startsWith("<?xml"))
        return "text/xml";
    // Text holds none of the control bytes that only binary data holds.
    const bool binary = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab, line feed, form feed, carriage return and escape (0x09, 0x0A, 0x0C, 0x0D, 0x1B) do
        // not count as binary. Any other byte up to 0x1F does.
        return byte <= 0x08 || byte == 0x0b || (byte >= 0x0e && byte <= 0x1a) ||
               (byte >= 0x1c && byte <= 0x1f);
    });
    return binary ? "application/octet-stream" : "text/plain";
}

} // namespace

QByteArray webFileType(const QString &fileName, QByteArrayView firstBytes)
{
    // Only the last dot counts: "archive.tar.gz" gives "gz", which is application/gzip. A dot
    // inside a folder name yields an "extension" that contains a slash. It matches no entry, so
    // the file is sniffed.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name that begins with its only dot (".htaccess") has no extension.
    if (dot > 0) {
        // Lowercasing makes "PHOTO.JPG" find the "jpg" entry. A name that ends with a dot gives an
        // empty extension, which is missing from the table.
        const auto known = typesByExtension().constFind(fileName.mid(dot + 1).toLower());
        if (known != typesByExtension().cend())
            return *known;
    }
    // Callers may pass fewer bytes than webFileTypeSniffedBytes, or more. Taking the minimum keeps
    // first() within the view.
    return sniffedType(firstBytes.first(std::min(firstBytes.size(), webFileTypeSniffedBytes)));
}

} // namespace kestova
