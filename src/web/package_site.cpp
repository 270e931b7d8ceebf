#include "web/package_site.h"

#include "document/disk_place.h"
#include "document/package_layout.h"
#include "model/slide_functions.h"
#include "web/requested_range.h"
#include "web/site_fetch.h"
#include "web/web_file_types.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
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
        m_fileSize = m_size = m_end = status.st_size;
        m_modified = status.st_mtim;
    }
    ~ServedFile() override { ::close(m_descriptor); }

    bool isKnown() const { return m_known; }
    qint64 fileSize() const { return m_fileSize; }
    // When the file was last modified, in seconds since the epoch.
    qint64 modified() const { return m_modified.tv_sec; }
    // Reads end at `end`. The engine answers a range from where it seeks
    // the file, but reads on to the end of the buffer it reads into, and
    // would send the bytes after the range as part of it.
    void endAt(qint64 end) { m_end = end; }
    // The file's bytes from `from` up to `to` are all this device holds:
    // for a request whose range the site applies itself.
    void narrowTo(qint64 from, qint64 to)
    {
        m_from = from;
        m_size = m_end = to - from;
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    // The device ends where its reads end (a range's last byte), not at
    // the file's end: the engine asks this to know its answer is whole, and
    // would wait for bytes past the range that never come.
    bool atEnd() const override { return m_offset >= m_end || QIODevice::atEnd(); }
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
        const qint64 wanted = std::min(maxSize, m_end - m_offset);
        if (wanted <= 0)
            return 0;
        ssize_t read = 0;
        do {
            read = ::pread(m_descriptor, data, size_t(wanted), m_from + m_offset);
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
        return ::fstat(m_descriptor, &status) != 0 || status.st_size != m_fileSize ||
               status.st_mtim.tv_sec != m_modified.tv_sec ||
               status.st_mtim.tv_nsec != m_modified.tv_nsec;
    }

    const int m_descriptor;
    bool m_known = false;
    qint64 m_fileSize = 0;
    timespec m_modified = {};
    // Where the device's first byte lies in the file, how many it holds,
    // and where reads end.
    qint64 m_from = 0;
    qint64 m_size = 0;
    qint64 m_end = 0;
    qint64 m_offset = 0;
};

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

// Answers a request of the page's fetch() (see site_fetch.h) for `file`,
// of `type`, which asked for `method` and `range`, if any, with a range
// `validator`.
void replyToFetch(QWebEngineUrlRequestJob *job, std::unique_ptr<ServedFile> file,
                  const QByteArray &type, const QByteArray &method,
                  std::optional<RequestedRange> range, const std::optional<QByteArray> &validator)
{
    const qint64 size = file->fileSize();
    // A range of a file changed since the validator was given asks for the
    // whole file as it is.
    if (range && validator && !rangeValidatorHolds(*validator, file->modified()))
        range.reset();
    SiteFetchAnswer answer{200, size, 0, size - 1, file->modified(), type};
    if (range) {
        const std::optional<qint64> start = range->startIn(size);
        if (!start) {
            replyWith(job, siteFetchAnswerType({416, size}), new NoBytes);
            return;
        }
        // As the engine answers other readers: a range of an empty file
        // is all of it.
        if (size > 0)
            answer = {206, size, *start, range->endIn(size) - 1, file->modified(), type};
    }
    if (method == "HEAD") {
        replyWith(job, siteFetchAnswerType(answer), new NoBytes);
        return;
    }
    file->narrowTo(answer.first, answer.last + 1);
    replyWith(job, siteFetchAnswerType(answer), file.release());
}

void PackageSiteHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const std::shared_ptr<PackageSite> site = servedSites().value(url.host()).lock();
    if (!site || !comesFromItsSite(job->initiator(), url) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // What the page's fetch() asked for, if this is a request of it.
    const std::optional<QByteArray> fetched = requestHeader(*job, siteFetchHeader);
    const PackageSite::Answer answer = site->answer(url);
    switch (answer.kind) {
    case PackageSite::Answer::Kind::none:
        if (fetched) {
            replyWith(job, siteFetchAnswerType({}), new NoBytes);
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
    const QByteArray type = webFileType(answer.fileName, file->firstBytes(webFileTypeSniffedBytes));
    // A range is checked against the file as it was opened, the one read.
    const std::optional<QByteArray> rangeHeader =
        requestHeader(*job, fetched ? siteFetchRangeHeader : "Range");
    const auto range = rangeHeader ? RequestedRange::read(*rangeHeader) : std::nullopt;
    const std::optional<QByteArray> validator = requestHeader(*job, "If-Range");
    if (fetched) {
        replyToFetch(job, std::move(file), type, *fetched, range, validator);
        return;
    }
    if (range) {
        // The engine answers the range whatever the site sends: where the
        // file has changed since the validator was given, the reader is
        // told of a failure rather than given a range of another file.
        const std::optional<qint64> start = range->startIn(file->fileSize());
        if (!start || (validator && !rangeValidatorHolds(*validator, file->modified()))) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
        }
        file->seek(*start);
        file->endAt(range->endIn(file->fileSize()));
    }
    replyWith(job, type, file.release());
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
