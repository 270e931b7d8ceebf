#include "web/web_page.h"

#include <QAuthenticator>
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
    // A deck's own page is a local file; it may not read the user's other
    // files.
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

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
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
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_documentAtLoadStart = committedDocument();
        m_loadTimer.start();
        setStatus({WebLoadStatus::State::loading, {}});
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loadTimer.stop();
        setStatus({WebLoadStatus::State::loaded, {}});
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A load given up for another one, or stopped on purpose, is no
        // failure of the page.
        m_loadTimer.stop();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_loadTimer.stop();
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            // The server answered with a page of its own, which shows; the
            // engine's error text for it is markup and is never shown.
            setStatus({WebLoadStatus::State::loaded, {}});
        } else if (info.errorCode() != abortedErrorCode) {
            setStatus({WebLoadStatus::State::failed, info.errorString()});
        }
        return;
    }
}

void WebPage::loseConnections()
{
    if (!m_loadTimer.isActive())
        return;
    m_loadTimer.stop();
    giveUpLoad(tr("The connection was closed when the session was cleared."));
}

void WebPage::onLoadTimedOut()
{
    giveUpLoad(tr("The request timed out."));
}

void WebPage::giveUpLoad(const QString &why)
{
    // A page already showing its new document keeps it, even while some
    // part of it still hangs.
    if (committedDocument() != m_documentAtLoadStart)
        return;
    setStatus({WebLoadStatus::State::failed, why});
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
