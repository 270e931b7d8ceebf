#include "web/web_page.h"

#include "document/package_layout.h"
#include "web/package_site.h"

#include <QAuthenticator>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kestova {

namespace {

// The engine's code for a load cancelled by a newer one or by a stop.
constexpr int abortedErrorCode = -3;

// Where the page at a local address lies in a deck's package: the nearest
// folder above it that holds a deck file, by its canonical path, and the
// names from there on as the address gives them. The site of the package
// serves only what those names reach without following a link.
struct PlaceInPackage
{
    QString folder;
    QString path;
};

std::optional<PlaceInPackage> placeInPackage(const QUrl &address)
{
    if (!address.isLocalFile() || !address.host().isEmpty())
        return std::nullopt;
    const QString page = QDir::cleanPath(address.toLocalFile());
    if (!page.startsWith(QLatin1Char('/')))
        return std::nullopt;
    for (qsizetype end = page.lastIndexOf(QLatin1Char('/')); end > 0;
         end = page.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QString folder = page.left(end);
        if (!QFileInfo(folder + QLatin1Char('/') + deckFileName).isFile())
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty())
            return std::nullopt;
        return PlaceInPackage{canonical, page.mid(end + 1)};
    }
    return std::nullopt;
}

// A document a page makes itself: an empty one, or one from its own data.
bool isMadeByThePage(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"about" || scheme == u"data" || scheme == u"blob";
}

} // namespace

bool isLoadableAddress(const QUrl &url)
{
    return url.scheme().compare(u"file", Qt::CaseInsensitive) != 0 ||
           url.path().startsWith(QLatin1Char('/'));
}

QString unloadableAddressText()
{
    return WebPage::tr("The page isn’t a file in the deck’s package.");
}

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A local page may read no file at all: a page of a deck's package
    // reads the files of its package from the package's site instead.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // As in a browser, a script opens a window only in answer to the user (a
    // click or a key in the page or frame): one without it finds no window.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Nobody is asked for a sign-in a server or proxy demands, so the
    // engine shows the server's own page for it (or fails the load). Left
    // unanswered, the engine would try empty credentials again and again.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *authenticator, const QString &) {
                *authenticator = QAuthenticator();
            });
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(defaultLoadTimeout);
    connect(&m_loadTimer, &QTimer::timeout, this, &WebPage::onLoadTimedOut);
    connect(this, &QWebEnginePage::loadingChanged, this, &WebPage::onLoadingChanged);
    connect(profile, &QWebEngineProfile::downloadRequested, this, &WebPage::onDownloadRequested);
}

void WebPage::setLoadTimeout(std::chrono::milliseconds timeout)
{
    m_loadTimer.setInterval(timeout);
}

void WebPage::leaveGivenUpStorage()
{
    m_inGivenUpStorage = true;
}

void WebPage::loadSlideAddress(const QUrl &address, const QUrl &url)
{
    m_slideAddress = address;
    // Found anew at each load: the package may have come since the last
    // one, or gone.
    const std::optional<PlaceInPackage> place = placeInPackage(address);
    m_packageFolder = place ? place->folder : QString();
    m_pageInSite = place ? packageSiteUrl(place->folder, place->path) : QUrl();
    const QUrl target = place && url == address ? m_pageInSite : url;
    beginLoad(target);
    load(target);
}

bool WebPage::mayGoTo(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    // A page of a package goes to its own page and to the other files of
    // its own site, which holds nothing but the package's files; not to a
    // local file, nor to a name of the site where it serves no file (one
    // missing, or reached through a link), which leaves the slide as it is.
    if (!m_packageFolder.isEmpty())
        return url == m_pageInSite ||
               (url.host() == packageSiteHost(m_packageFolder) && isServedFile(url));
    return !m_slideAddress.isEmpty() && url == m_slideAddress;
}

QUrl WebPage::shownAddress() const
{
    const QUrl shown = url();
    if (m_packageFolder.isEmpty() || shown.scheme() != packageSiteScheme ||
        shown.host() != packageSiteHost(m_packageFolder))
        return shown;
    return QUrl::fromLocalFile(m_packageFolder + shown.path(QUrl::FullyDecoded));
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // A slide shows only what its own address could: no file of the user's,
    // no resource of the program, no page of the engine's own. A frame may
    // also hold a document the page makes itself.
    if (!m_slideAddress.isEmpty() && !mayGoTo(url) && (isMainFrame || !isMadeByThePage(url))) {
        if (isMainFrame)
            m_refusedLoads.append(url);
        return false;
    }
    // A page nobody would make anew (one loaded ahead, or a check's probe)
    // goes on where it is.
    static const QMetaMethod movedOut = QMetaMethod::fromSignal(&WebPage::navigationMovedOut);
    if (!m_inGivenUpStorage || !isSignalConnected(movedOut) || !isMainFrame ||
        type == NavigationTypeFormSubmitted || type == NavigationTypeRedirect)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    emit navigationMovedOut(url);
    return false;
}

void WebPage::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // A load refused before it began leaves the page as it was: the engine
    // tells of it all the same.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus
            ? m_refusedLoads.contains(info.url())
            : m_refusedLoads.removeOne(info.url()))
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        beginLoad(info.url());
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loadTimer.stop();
        setStatus({WebLoadStatus::State::loaded, {}});
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        endStoppedLoad(info.url());
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            m_loadTimer.stop();
            // The server answered with a page of its own, which shows; the
            // engine's error text for it is markup and is never shown.
            setStatus({WebLoadStatus::State::loaded, {}});
        } else if (info.errorCode() == abortedErrorCode) {
            endStoppedLoad(info.url());
        } else {
            m_loadTimer.stop();
            setStatus({WebLoadStatus::State::failed, info.errorString()});
        }
        return;
    }
}

void WebPage::beginLoad(const QUrl &url)
{
    if (m_status.state != WebLoadStatus::State::loading)
        m_statusBeforeLoad = m_status;
    m_loadUrl = url;
    m_documentAtLoadStart = committedDocument();
    m_loadTimer.start();
    setStatus({WebLoadStatus::State::loading, {}});
}

void WebPage::endStoppedLoad(const QUrl &url)
{
    // The end of a load the page gave up itself, which the engine may tell of
    // once the next load, of the same address too, has begun.
    if (!m_givenUpLoad.isEmpty() && url == m_givenUpLoad) {
        m_givenUpLoad.clear();
        return;
    }
    // An earlier load, given up for the one under way.
    if (url != m_loadUrl)
        return;
    m_loadTimer.stop();
    // Stopped on purpose, it is no failure of the page: the page shows the
    // document it has, the new one or the one before.
    if (m_status.state == WebLoadStatus::State::loading)
        setStatus(committedDocument() != m_documentAtLoadStart
                      ? WebLoadStatus{WebLoadStatus::State::loaded, {}}
                      : m_statusBeforeLoad);
}

void WebPage::loseConnections()
{
    if (m_status.state != WebLoadStatus::State::loading)
        return;
    giveUpLoad(tr("The connection was closed when the session was cleared."));
}

void WebPage::onLoadTimedOut()
{
    giveUpLoad(tr("The request timed out."));
}

void WebPage::giveUpLoad(const QString &why)
{
    m_loadTimer.stop();
    // A page already showing its new document keeps it, shown as loaded,
    // even while some part of it still hangs.
    if (committedDocument() != m_documentAtLoadStart) {
        setStatus({WebLoadStatus::State::loaded, {}});
        return;
    }
    setStatus({WebLoadStatus::State::failed, why});
    m_givenUpLoad = m_loadUrl;
    triggerAction(QWebEnginePage::Stop);
}

void WebPage::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->page() != this)
        return;
    // A slide shows pages and saves nothing: the file is refused before the
    // engine writes any of it. The load it ended reports only that it
    // stopped.
    download->cancel();
    m_loadTimer.stop();
    setStatus(
        {WebLoadStatus::State::failed, tr("The server sent a file to download, not a page.")});
}

void WebPage::setStatus(const WebLoadStatus &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit loadStatusChanged(m_status);
}

WebPage::CommittedDocument WebPage::committedDocument() const
{
    const QWebEngineHistory *pageHistory = history();
    return {pageHistory->count(), pageHistory->currentItemIndex(),
            pageHistory->currentItem().lastVisited()};
}

} // namespace kestova
