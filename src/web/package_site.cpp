#include "web/package_site.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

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

// The package folder of each site given out, by host. Main thread only.
QHash<QString, QString> &servedPackages()
{
    static QHash<QString, QString> packages;
    return packages;
}

// Whether a request comes from a page or frame of the site it asks, or from
// the program itself (which gives no initiator).
bool comesFromItsSite(const QUrl &initiator, const QUrl &url)
{
    if (initiator.isEmpty())
        return true;
    return initiator.scheme() == packageSiteScheme && initiator.host() == url.host();
}

// The names on the way from the package folder to the file that a site
// address names; none when a name could lead anywhere but one step down.
std::optional<QStringList> namesInPackage(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList names;
    for (const QString &encoded : path.mid(1).split(QLatin1Char('/'))) {
        const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(QLatin1Char('/')) ||
            name.contains(QChar(0)))
            return std::nullopt;
        names.append(name);
    }
    return names;
}

// Opens the regular file reached from `folder` through `names`, one name at
// a time and without following a link on the way, nor one put at the
// package's own name since its page was loaded; -1 when there is none.
int openInFolder(const QString &folder, const QStringList &names)
{
    int at = ::open(QFile::encodeName(folder).constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    for (qsizetype i = 0; at >= 0 && i < names.size(); ++i) {
        // Opening a pipe waits for its writer: the last name opens without
        // waiting, and only a regular file is taken.
        const int kind = i + 1 < names.size() ? O_DIRECTORY : O_NONBLOCK | O_NOCTTY;
        const int next = ::openat(at, QFile::encodeName(names.at(i)).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC | kind);
        ::close(at);
        at = next;
    }
    struct stat status = {};
    if (at >= 0 && (::fstat(at, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(at);
        return -1;
    }
    return at;
}

class PackageSiteHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};

// The file a site address names, opened, or -1 when the site serves none
// there.
int openServedFile(const QUrl &url)
{
    const QString folder = servedPackages().value(url.host());
    const std::optional<QStringList> names = namesInPackage(url);
    return url.scheme() == packageSiteScheme && !folder.isEmpty() && names
               ? openInFolder(folder, *names)
               : -1;
}

void PackageSiteHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (!servedPackages().contains(url.host()) || !comesFromItsSite(job->initiator(), url) ||
        job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const int descriptor = openServedFile(url);
    if (descriptor < 0) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // The engine reads the file on a thread of its own, as it needs it, for
    // as long as the job lives.
    auto *file = new QFile;
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        delete file;
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    connect(job, &QObject::destroyed, file, &QObject::deleteLater);
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(url.fileName(), file);
    job->reply(type.name().toUtf8(), file);
}

// The engine lets a page fetch() from the web only, though its
// XMLHttpRequest reads from any scheme: in the documents of a package's
// site, fetch() of an address of the site goes through XMLHttpRequest, and
// every other one as before.
QWebEngineScript siteFetchScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("kestova-package-site-fetch"));
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(
        QStringLiteral("(() => { const scheme = '%1:'; if (location.protocol !== scheme) return;"
                       " const fetchFromWeb = window.fetch;"
                       " window.fetch = function fetch(input, init) {"
                       "  let request;"
                       "  try { request = new Request(input, init); }"
                       "  catch (error) { return Promise.reject(error); }"
                       "  if (new URL(request.url).protocol !== scheme)"
                       "   return fetchFromWeb.call(this, input, init);"
                       "  return new Promise((resolve, reject) => {"
                       "   const aborted = () =>"
                       "    reject(new DOMException('The user aborted a request.', 'AbortError'));"
                       "   if (request.signal.aborted) return aborted();"
                       "   const xhr = new XMLHttpRequest();"
                       "   xhr.open(request.method, request.url);"
                       "   xhr.responseType = 'arraybuffer';"
                       "   xhr.onload = () => {"
                       "    const response = new Response(xhr.response, {status: 200, headers:"
                       "     {'Content-Type': xhr.getResponseHeader('Content-Type') || ''}});"
                       "    Object.defineProperty(response, 'url', {value: request.url});"
                       "    resolve(response); };"
                       "   xhr.onerror = () => reject(new TypeError('Failed to fetch'));"
                       "   xhr.onabort = aborted;"
                       "   request.signal.addEventListener('abort', () => xhr.abort());"
                       "   xhr.send(); }); }; })();")
            .arg(packageSiteScheme));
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

QUrl packageSiteUrl(const QString &packageFolder, const QString &pathInPackage)
{
    Q_ASSERT(schemeRegistered);
    const QString host = packageSiteHost(packageFolder);
    servedPackages().insert(host, packageFolder);
    QUrl url;
    url.setScheme(QString(packageSiteScheme));
    url.setHost(host);
    url.setPath(QLatin1Char('/') + pathInPackage);
    return url;
}

bool isServedFile(const QUrl &url)
{
    const int descriptor = openServedFile(url);
    if (descriptor >= 0)
        ::close(descriptor);
    return descriptor >= 0;
}

void servePackageSites(QWebEngineProfile *profile, QObject *owner)
{
    profile->installUrlSchemeHandler(packageSiteSchemeName, new PackageSiteHandler(owner));
    profile->scripts()->insert(siteFetchScript());
}

} // namespace kestova
