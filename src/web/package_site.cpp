#include "web/package_site.h"

#include "document/disk_place.h"
#include "document/package_layout.h"
#include "model/slide_functions.h"
#include "web/web_file_types.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// The engine takes schemes only before the application object exists, and
// every program that makes pages links this file: so the scheme is
// registered as the program starts.
const bool schemeRegistered = [] {
    QWebEngineUrlScheme scheme(packageSiteSchemeName);
    // Host-only addresses: the host is the site, as with a web address.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure context, as a local file is.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// The sites that pages hold, by host. Main thread only.
QHash<QString, std::weak_ptr<PackageSite>> &servedSites()
{
    static QHash<QString, std::weak_ptr<PackageSite>> sites;
    return sites;
}

// A request of the script below carries this header; the site answers it
// where it has no file with an empty answer of the type below, which the
// script gives the page as a server's 404, and where the range it asks for
// lies past the file's end with one of the other type, followed by the
// file's length, which it gives as a 416.
constexpr char siteFetchHeader[] = "Kestova-Site-Fetch";
constexpr char missingFileType[] = "application/x-kestova-missing-file";
constexpr char unsatisfiableRangeType[] = "application/x-kestova-unsatisfiable-range-";

// Whether a request comes from a page or frame of the site it asks, or from
// the program itself (which gives no initiator).
bool comesFromItsSite(const QUrl &initiator, const QUrl &url)
{
    if (initiator.isEmpty())
        return true;
    return initiator.scheme() == packageSiteScheme && initiator.host() == url.host();
}

// The names on the way from the package folder to what a site address
// names, and whether it names a folder (it ends in '/'); none when a name
// could lead anywhere but one step down.
struct PlaceInSite
{
    QStringList names;
    bool folder = false;
};

std::optional<PlaceInSite> placeInSite(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList encoded = path.mid(1).split(QLatin1Char('/'));
    PlaceInSite place;
    place.folder = encoded.last().isEmpty();
    if (place.folder)
        encoded.removeLast();
    for (const QString &part : std::as_const(encoded)) {
        const QString name = QUrl::fromPercentEncoding(part.toUtf8());
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(QLatin1Char('/')) ||
            name.contains(QChar(0)))
            return std::nullopt;
        place.names.append(name);
    }
    return place;
}

// The folder at `path`, an absolute path, reached one name at a time with
// no link followed on the way: -1 where a link stands at any of its names,
// as where no folder does. Opened only to be named (O_PATH), so that it
// needs no more access than the path itself.
int openFolderByItsNames(const QString &path)
{
    int at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (at < 0)
            break;
        const int next = ::openat(at, QFile::encodeName(name).constData(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    return at;
}

// The regular file `name` in the folder open at `folder`; -1 when there is
// none.
int openFileIn(int folder, const QString &name)
{
    const int descriptor = openBeneath(folder, {name});
    struct stat status = {};
    if (descriptor >= 0 && (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// A file of a site as the engine reads it, on a thread of its own and as it
// needs it: the file as it was when it was opened. A read that finds it
// shorter, or changed since (rewritten in place, cut short), fails, so that
// the engine fails the request rather than ending it early: a page never
// takes part of a file, or parts of two, for the whole. A file replaced by
// another under its name is read whole as it was, as a web server sends it.
class ServedFile : public QIODevice
{
public:
    explicit ServedFile(int descriptor) : m_descriptor(descriptor)
    {
        struct stat status = {};
        m_known = ::fstat(descriptor, &status) == 0;
        m_size = status.st_size;
        m_modified = status.st_mtim;
    }
    ~ServedFile() override { ::close(m_descriptor); }

    bool isKnown() const { return m_known; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 position) override
    {
        if (!QIODevice::seek(position))
            return false;
        m_offset = position;
        return true;
    }
    QByteArray firstBytes(qsizetype count) const
    {
        QByteArray bytes(count, Qt::Uninitialized);
        const ssize_t read = ::pread(m_descriptor, bytes.data(), size_t(count), 0);
        bytes.truncate(std::max<ssize_t>(read, 0));
        return bytes;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 wanted = std::min(maxSize, m_size - m_offset);
        if (wanted <= 0)
            return 0;
        ssize_t read = 0;
        do {
            read = ::pread(m_descriptor, data, size_t(wanted), m_offset);
        } while (read < 0 && errno == EINTR);
        if (read <= 0 || hasChanged()) {
            setErrorString(QStringLiteral("The file changed while it was read."));
            return -1;
        }
        m_offset += read;
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool hasChanged() const
    {
        struct stat status = {};
        return ::fstat(m_descriptor, &status) != 0 || status.st_size != m_size ||
               status.st_mtim.tv_sec != m_modified.tv_sec ||
               status.st_mtim.tv_nsec != m_modified.tv_nsec;
    }

    const int m_descriptor;
    bool m_known = false;
    qint64 m_size = 0;
    timespec m_modified = {};
    qint64 m_offset = 0;
};

// The range of bytes a request's Range header asks for, as the engine reads
// it, which answers that range of the file and cannot be told otherwise. It
// reads one range only: a header with several, of another unit, or that it
// cannot read, it answers with the whole file. A range it reads that starts
// at or past the file's end it cannot answer, and must never be given: Qt
// WebEngine 6.4 then fails the request and goes on to use what it freed,
// which ends the program. A range of the last bytes it answers as such but
// reads from the file's start, so the file is given to it where that range
// starts.
class RequestedRange
{
public:
    // The range of `header`; none where the engine reads none.
    static std::optional<RequestedRange> read(QByteArrayView header);

    // Where the range starts in a file of `size` bytes; none where it cannot
    // be answered.
    std::optional<qint64> startIn(qint64 size) const
    {
        if (m_suffix != unset)
            return size - std::min(size, m_suffix);
        if (m_first < size)
            return m_first;
        return std::nullopt;
    }

private:
    static constexpr qint64 unset = -1;

    // The engine's own reading of a number: a sign, then digits only.
    static std::optional<qint64> number(QByteArrayView text)
    {
        bool negative = false;
        if (text.startsWith('-') || text.startsWith('+')) {
            negative = text.front() == '-';
            text = text.sliced(1);
        }
        if (text.isEmpty())
            return std::nullopt;
        qint64 value = 0;
        for (const char digit : text) {
            if (digit < '0' || digit > '9' ||
                value > (std::numeric_limits<qint64>::max() - (digit - '0')) / 10)
                return std::nullopt;
            value = value * 10 + (digit - '0');
        }
        return negative ? -value : value;
    }

    static QByteArrayView trimmed(QByteArrayView text)
    {
        while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
            text = text.sliced(1);
        while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
            text.chop(1);
        return text;
    }

    qint64 m_first = unset;
    qint64 m_last = unset;
    qint64 m_suffix = unset;
};

std::optional<RequestedRange> RequestedRange::read(QByteArrayView header)
{
    const qsizetype equals = header.indexOf('=');
    if (equals < 0 || trimmed(header.first(equals)).compare("bytes", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QList<QByteArrayView> ranges;
    for (qsizetype at = equals + 1; at <= header.size();) {
        const qsizetype comma = header.indexOf(',', at);
        const qsizetype end = comma < 0 ? header.size() : comma;
        if (const QByteArrayView part = trimmed(header.sliced(at, end - at)); !part.isEmpty())
            ranges.append(part);
        at = end + 1;
    }
    if (ranges.size() != 1)
        return std::nullopt;
    const QByteArrayView range = ranges.first();
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    RequestedRange read;
    if (const QByteArrayView first = trimmed(range.first(dash)); !first.isEmpty()) {
        const std::optional<qint64> value = number(first);
        if (!value)
            return std::nullopt;
        read.m_first = *value;
    }
    if (const QByteArrayView last = trimmed(range.sliced(dash + 1)); !last.isEmpty()) {
        const std::optional<qint64> value = number(last);
        if (!value)
            return std::nullopt;
        (read.m_first != unset ? read.m_last : read.m_suffix) = *value;
    } else if (read.m_first == unset) {
        return std::nullopt;
    }
    if (read.m_suffix > 0 ||
        (read.m_first >= 0 && (read.m_last == unset || read.m_last >= read.m_first)))
        return read;
    return std::nullopt;
}

class PackageSiteHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

// Gives the engine `device` to read for `job`, for as long as the job lives.
void replyWith(QWebEngineUrlRequestJob *job, const QByteArray &type, QIODevice *device)
{
    QObject::connect(job, &QObject::destroyed, device, &QObject::deleteLater);
    job->reply(type, device);
}

// The value of the request's header `name`, in any letter case.
std::optional<QByteArray> requestHeader(const QWebEngineUrlRequestJob &job, QByteArrayView name)
{
    const QMap<QByteArray, QByteArray> headers = job.requestHeaders();
    for (auto header = headers.cbegin(); header != headers.cend(); ++header) {
        if (header.key().compare(name, Qt::CaseInsensitive) == 0)
            return header.value();
    }
    return std::nullopt;
}

bool isSiteFetch(const QWebEngineUrlRequestJob &job)
{
    return requestHeader(job, siteFetchHeader).has_value();
}

// An answer with no bytes, to which the engine applies no range: it seeks
// where a range starts, and finds the end.
class NoBytes : public QIODevice
{
public:
    NoBytes() { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return 0; }
    qint64 writeData(const char *, qint64) override { return -1; }
};

// Answers `job` with nothing, of `type`.
void replyWithNothing(QWebEngineUrlRequestJob *job, const QByteArray &type)
{
    replyWith(job, type, new NoBytes);
}

void PackageSiteHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const std::shared_ptr<PackageSite> site = servedSites().value(url.host()).lock();
    if (!site || !comesFromItsSite(job->initiator(), url) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const PackageSite::Answer answer = site->answer(url);
    switch (answer.kind) {
    case PackageSite::Answer::Kind::none:
        if (isSiteFetch(*job)) {
            replyWithNothing(job, missingFileType);
        } else {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
        return;
    case PackageSite::Answer::Kind::folder: {
        // As a web server does, so that the addresses its page gives
        // relative to it lead inside it.
        QUrl inside = url;
        inside.setPath(url.path(QUrl::FullyDecoded) + QLatin1Char('/'), QUrl::DecodedMode);
        job->redirect(inside);
        return;
    }
    case PackageSite::Answer::Kind::file:
        break;
    }
    // The engine reads the file on a thread of its own, as it needs it.
    std::unique_ptr<ServedFile> file(new ServedFile(answer.descriptor));
    if (!file->isKnown() || !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // A range is checked against the file as it was opened, the one read.
    const std::optional<QByteArray> rangeHeader = requestHeader(*job, "Range");
    if (const auto range = rangeHeader ? RequestedRange::read(*rangeHeader) : std::nullopt) {
        const std::optional<qint64> start = range->startIn(file->size());
        if (!start) {
            if (isSiteFetch(*job))
                replyWithNothing(job, unsatisfiableRangeType + QByteArray::number(file->size()));
            else
                job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        file->seek(*start);
    }
    const QByteArray type = webFileType(answer.fileName, file->firstBytes(webFileTypeSniffedBytes));
    replyWith(job, type, file.release());
}

// The engine lets a page fetch() from the web only, though its
// XMLHttpRequest reads from any scheme: in the documents of a package's
// site, fetch() of an address of a site goes through XMLHttpRequest, and
// every other one as before. The answer is the one the engine's own fetch()
// would give: with the request's headers (a range of the file), its status
// and headers, its length, a 404 where the site has no file, a 416 where the
// range lies past the file's end, and no body for HEAD, which asks for the
// last byte to learn the length (an empty file has none, and comes whole).
QWebEngineScript siteFetchScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kestova-package-site-fetch"));
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(R"js((() => {
 const scheme = '%1:', marker = '%2', missing = '%3', unsatisfiable = '%4';
 if (location.protocol !== scheme) return;
 const fetchFromWeb = window.fetch;
 window.fetch = function fetch(input, init) {
  let request;
  try { request = new Request(input, init); } catch (error) { return Promise.reject(error); }
  if (new URL(request.url).protocol !== scheme) return fetchFromWeb.call(this, input, init);
  const head = request.method === 'HEAD', ranged = request.headers.has('Range');
  return new Promise((resolve, reject) => {
   const aborted = () => reject(new DOMException('The user aborted a request.', 'AbortError'));
   if (request.signal.aborted) return aborted();
   const xhr = new XMLHttpRequest();
   xhr.open(head ? 'GET' : request.method, request.url);
   xhr.responseType = 'arraybuffer';
   for (const [name, value] of request.headers) {
    try { xhr.setRequestHeader(name, value); } catch (error) {}
   }
   if (head && !ranged) xhr.setRequestHeader('Range', 'bytes=-1');
   xhr.setRequestHeader(marker, '1');
   xhr.onload = () => {
    let headers = new Headers(), status = xhr.status, statusText = xhr.statusText;
    for (const line of xhr.getAllResponseHeaders().split('\r\n')) {
     const colon = line.indexOf(':');
     if (colon > 0) headers.append(line.slice(0, colon).trim(), line.slice(colon + 1).trim());
    }
    let length = xhr.response.byteLength;
    const type = headers.get('Content-Type') || '';
    if (type === missing) {
     headers = new Headers();
     status = 404;
     statusText = 'Not Found';
    } else if (type.startsWith(unsatisfiable)) {
     headers = new Headers({'Content-Range': 'bytes */' + type.slice(unsatisfiable.length)});
     status = 416;
     statusText = 'Range Not Satisfiable';
    } else if (head && !ranged) {
     const whole = /\/(\d+)$/.exec(headers.get('Content-Range') || '');
     if (whole) length = Number(whole[1]);
     headers.delete('Content-Range');
     status = 200;
     statusText = 'OK';
    }
    headers.set('Content-Length', String(length));
    const response = new Response(head || status === 404 || status === 416 ? null : xhr.response,
                                  {status, statusText, headers});
    const url = xhr.responseURL || request.url;
    Object.defineProperty(response, 'url', {value: url});
    if (url !== request.url) Object.defineProperty(response, 'redirected', {value: true});
    resolve(response);
   };
   xhr.onerror = () => reject(new TypeError('Failed to fetch'));
   xhr.onabort = aborted;
   request.signal.addEventListener('abort', () => xhr.abort());
   xhr.send();
  });
 };
})();)js")
                             .arg(packageSiteScheme, QLatin1String(siteFetchHeader),
                                  QLatin1String(missingFileType),
                                  QLatin1String(unsatisfiableRangeType)));
    return script;
}

} // namespace

QString packageSiteHost(const QString &packageFolder)
{
    // A name, never a number the engine would read as an IP address.
    return QStringLiteral("deck-") +
           QString::fromLatin1(
               QCryptographicHash::hash(packageFolder.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(32));
}

std::shared_ptr<PackageSite> PackageSite::open(const QString &packageFolder)
{
    Q_ASSERT(schemeRegistered);
    const int descriptor = openFolderByItsNames(packageFolder);
    if (descriptor < 0)
        return nullptr;
    // What was checked to be a package by its path is checked again as the
    // folder held.
    const int deckFile = openFileIn(descriptor, deckFileName);
    struct stat status = {};
    if (deckFile < 0 || ::fstat(descriptor, &status) != 0) {
        if (deckFile >= 0)
            ::close(deckFile);
        ::close(descriptor);
        return nullptr;
    }
    ::close(deckFile);
    QHash<QString, std::weak_ptr<PackageSite>> &sites = servedSites();
    sites.removeIf([](QHash<QString, std::weak_ptr<PackageSite>>::iterator site) {
        return site.value().expired();
    });
    const QString base = packageSiteHost(packageFolder);
    for (int number = 1;; ++number) {
        const QString host = number == 1 ? base : base + QLatin1Char('-') + QString::number(number);
        const std::shared_ptr<PackageSite> held = sites.value(host).lock();
        if (!held) {
            std::shared_ptr<PackageSite> site(new PackageSite(descriptor, packageFolder, host));
            site->m_device = status.st_dev;
            site->m_inode = status.st_ino;
            sites.insert(host, site);
            return site;
        }
        if (held->m_device == status.st_dev && held->m_inode == status.st_ino &&
            held->m_folder == packageFolder) {
            ::close(descriptor);
            return held;
        }
    }
}

PackageSite::PackageSite(int descriptor, const QString &folder, const QString &host)
    : m_descriptor(descriptor), m_folder(folder), m_host(host)
{}

PackageSite::~PackageSite()
{
    ::close(m_descriptor);
}

QUrl PackageSite::url(const QString &pathInPackage) const
{
    QUrl url;
    url.setScheme(QString(packageSiteScheme));
    url.setHost(m_host);
    url.setPath(QLatin1Char('/') + pathInPackage);
    return url;
}

bool PackageSite::standsAtItsPath() const
{
    const int standing = openFolderByItsNames(m_folder);
    struct stat status = {};
    const bool same = standing >= 0 && ::fstat(standing, &status) == 0 &&
                      status.st_dev == m_device && status.st_ino == m_inode;
    if (standing >= 0)
        ::close(standing);
    return same;
}

PackageSite::Answer PackageSite::answer(const QUrl &url) const
{
    using Kind = Answer::Kind;
    const std::optional<PlaceInSite> place = placeInSite(url);
    if (url.scheme() != packageSiteScheme || url.host() != m_host || !place || !standsAtItsPath())
        return {};
    const int found = openBeneath(m_descriptor, place->names);
    struct stat status = {};
    if (found < 0 || ::fstat(found, &status) != 0) {
        if (found >= 0)
            ::close(found);
        return {};
    }
    if (S_ISREG(status.st_mode)) {
        if (!place->folder)
            return {Kind::file, found, place->names.last()};
        ::close(found);
        return {};
    }
    // A folder serves its index page, by its address ending in '/'.
    const int index = openFileIn(found, folderIndexFileName);
    ::close(found);
    if (index < 0)
        return {};
    if (place->folder)
        return {Kind::file, index, folderIndexFileName};
    ::close(index);
    return {Kind::folder};
}

bool PackageSite::serves(const QUrl &url) const
{
    const Answer found = answer(url);
    if (found.descriptor >= 0)
        ::close(found.descriptor);
    return found.kind != Answer::Kind::none;
}

void servePackageSites(QWebEngineProfile *profile, QObject *owner)
{
    profile->installUrlSchemeHandler(packageSiteSchemeName, new PackageSiteHandler(owner));
    profile->scripts()->insert(siteFetchScript());
}

} // namespace kestova
