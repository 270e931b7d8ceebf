#include "web/web_page.h"

#include "model/slide_functions.h"
#include "web/package_site.h"
#include "web/place_in_package.h"

#include <QAuthenticator>
#include <QMetaMethod>
#include <QUuid>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace kestova {

namespace {

// The engine's code for a load cancelled by a newer one or by a stop.
constexpr int abortedErrorCode = -3;
// The engine's code for a redirect it refuses itself (to a local file or
// one of its own pages).
constexpr int unsafeRedirectErrorCode = -311;

// How long after a load that brought no document the engine may still tell
// that its answer was a file to download. It tells within milliseconds; a
// load whose answer held no page shows that once this has passed.
constexpr std::chrono::milliseconds downloadWaitTime{1'000};

// A document a page makes itself: an empty one, or one from its own data.
bool isMadeByThePage(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"about" || scheme == u"data" || scheme == u"blob";
}

} // namespace

QString unloadableAddressText()
{
    return WebPage::tr("The page isn’t a file in the deck’s package.");
}

QString unrequestedAddressText()
{
    return WebPage::tr("The page was never requested: its address can’t be loaded.");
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
    m_downloadWait.setSingleShot(true);
    m_downloadWait.setInterval(downloadWaitTime);
    connect(&m_downloadWait, &QTimer::timeout, this,
            [this] { failLoad(tr("The server sent no page.")); });
    connect(this, &QWebEnginePage::loadingChanged, this, &WebPage::onLoadingChanged);
    connect(this, &QWebEnginePage::urlChanged, this, &WebPage::onUrlChanged);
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
    // A document of another address, which a load that brings none would
    // leave behind the slide's notice, running, goes with its page. One
    // that differs in its fragment alone may be the address of a place
    // within the document shown.
    const bool otherAddressShown =
        committedDocument().historyCount > 0 &&
        address.adjusted(QUrl::RemoveFragment) != m_slideAddress.adjusted(QUrl::RemoveFragment);
    static const QMetaMethod movedOut = QMetaMethod::fromSignal(&WebPage::loadMovedOut);
    if ((!stopForNewLoad() || otherAddressShown) && isSignalConnected(movedOut)) {
        emit loadMovedOut(address, url);
        return;
    }
    const bool newAddress = address != m_slideAddress;
    m_slideAddress = address;
    // Found and opened anew at each load: the package may have come since
    // the last one, or gone, or another folder may stand at its path. The
    // site of the last one is let go first, so that a fresh one takes its
    // host where no other page holds it.
    const std::optional<PlaceInPackage> place = placeInPackage(address);
    m_site.reset();
    m_site = place ? PackageSite::open(place->folder) : nullptr;
    m_pageInSite = m_site ? withQueryAndFragment(m_site->url(place->path), address) : QUrl();
    const QUrl target = m_site && url == address ? m_pageInSite : url;
    beginLoad(target, true);
    // What the page shows is another address's: nothing of this one shows
    // until the load brings it.
    if (newAddress)
        m_load.statusBefore = {};
    if (!isLoadableAddress(address)) {
        // Nothing the engine still tells of what it loaded is of this
        // address, which it is never given.
        m_load.heard = false;
        m_load.ended = true;
        triggerAction(QWebEnginePage::Stop);
        failLoad(unloadableAddressText());
        return;
    }
    setStatus({WebLoadStatus::State::loading, {}});
    giveLoad();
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
    if (m_site)
        return url == m_pageInSite || m_site->serves(url);
    return !m_slideAddress.isEmpty() && url == m_slideAddress;
}

QUrl WebPage::shownAddress() const
{
    const QUrl shown = url();
    if (!m_site || shown.scheme() != packageSiteScheme || shown.host() != m_site->host())
        return shown;
    return withQueryAndFragment(
        QUrl::fromLocalFile(m_site->folder() + shown.path(QUrl::FullyDecoded)), shown);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // The engine asks in the moment, of the navigation it is about to make:
    // once given a load, of that load, or of what the page does next.
    const bool redirect = isMainFrame && type == NavigationTypeRedirect;
    if (redirect && m_load.given)
        m_load.addresses.append(url);
    if (isMainFrame && type == NavigationTypeTyped && m_untaken) {
        // The engine takes up the load it was given (a load the page is
        // given goes in no other way), at its address in the engine's own
        // form: its request goes out. (Given while a page nobody replaces
        // waited, it is the one before.)
        m_untaken = false;
        if (m_load.given)
            takeLoad(url);
    }
    // A slide shows only what its own address could: no file of the user's,
    // no resource of the program, no page of the engine's own. A frame may
    // also hold a document the page makes itself.
    if (!m_slideAddress.isEmpty() && !mayGoTo(url) && (isMainFrame || !isMadeByThePage(url))) {
        // A redirect refused ends the load under way. Any other navigation
        // refused while the page loads nothing is told of as a load of its
        // own; during a load, it is part of that one.
        if (redirect && m_load.given)
            m_load.redirectRefused = true;
        else if (isMainFrame && !redirect && !loadUnderWay())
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
    const bool start = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    // A load waiting for the engine to end what it was loading goes once it
    // has; any other load the engine begins meanwhile is stopped first.
    if (!m_load.given) {
        if (!start && m_status.state == WebLoadStatus::State::loading)
            giveLoad();
        return;
    }
    // Told before the engine was given the load under way: of loads before
    // it.
    if (!m_load.heard)
        return;
    if (start) {
        onLoadStarted(info.url());
        return;
    }
    // An end told after the marker is of a session begun after it, since the
    // engine was given the load only once it loaded nothing: the load's own,
    // one it joined, or one whose start, of another address, marked it as
    // none of the load's.
    if (std::exchange(m_ignoredSession, false) || !loadUnderWay())
        return;
    onLoadEnded(info);
}

void WebPage::onLoadStarted(const QUrl &url)
{
    if (loadUnderWay()) {
        // The session the load opened, at its address in the engine's form;
        // its time starts again.
        if (m_load.addresses.contains(url)) {
            if (!m_load.taken)
                takeLoad(url);
            m_loadTimer.start();
            return;
        }
        // A navigation the document shown began before the engine took up
        // the load; if that load joins it, the engine's taking it tells.
        m_ignoredSession = true;
        return;
    }
    // A navigation of the page's own. One refused before it began leaves
    // the page as it was: the engine tells of it all the same, its start and
    // then its end.
    if (m_refusedLoads.removeOne(url)) {
        m_ignoredSession = true;
        return;
    }
    m_refusedLoads.clear();
    beginLoad(url, false);
    m_load.started = true;
    setStatus({WebLoadStatus::State::loading, {}});
}

void WebPage::onUrlChanged(const QUrl &url)
{
    if (m_load.given && m_load.heard)
        reachWithinDocument(url);
}

void WebPage::reachWithinDocument(const QUrl &url)
{
    // An address within the document shown (one that differs from it in its
    // fragment alone) is reached without a session: the engine tells of it
    // by the document's new address, and of no start or end.
    if (!loadUnderWay() || m_load.taken || !documentArrived() || !m_load.addresses.contains(url))
        return;
    m_untaken = false;
    m_load.taken = true;
    m_load.ended = true;
    m_loadTimer.stop();
    setStatus({WebLoadStatus::State::loaded, {}});
}

void WebPage::onLoadEnded(const QWebEngineLoadingInfo &info)
{
    m_load.ended = true;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loadTimer.stop();
        m_downloadWait.stop();
        setStatus({WebLoadStatus::State::loaded, {}});
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        endStoppedLoad();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            m_loadTimer.stop();
            // The server answered with a page of its own, which shows; the
            // engine's error text for it is markup and is never shown.
            setStatus({WebLoadStatus::State::loaded, {}});
        } else if (info.errorCode() == abortedErrorCode) {
            endStoppedLoad();
        } else if (info.errorCode() == unsafeRedirectErrorCode) {
            m_load.redirectRefused = true;
            endStoppedLoad();
        } else {
            failLoad(info.errorString());
        }
        return;
    }
}

void WebPage::beginLoad(const QUrl &url, bool ofSlideAddress)
{
    // What the page shows now; a load under way shows its document once it
    // has arrived.
    WebLoadStatus shown = m_status;
    if (shown.state == WebLoadStatus::State::loading)
        shown = documentArrived() ? WebLoadStatus{WebLoadStatus::State::loaded, {}}
                                  : m_load.statusBefore;
    const bool own = !ofSlideAddress;
    m_load = {.number = m_load.number + 1,
              .target = ofSlideAddress ? url : QUrl(),
              .addresses = {url},
              .ofSlideAddress = ofSlideAddress,
              .given = own,
              .heard = own,
              .taken = own,
              .ended = false,
              .statusBefore = shown,
              .documentBefore = committedDocument()};
    m_downloadWait.stop();
    m_loadTimer.start();
}

bool WebPage::stopForNewLoad()
{
    // What the engine tells of a load under way, or of one it may yet begin,
    // would come after the next one was given. (A file to download, told of
    // after a load's end, goes to every page of the profile, a fresh one
    // too: the check of the download tells it apart.)
    const bool told = !loadUnderWay() && !m_untaken;
    if (isLoading())
        triggerAction(QWebEnginePage::Stop);
    // Stopped, the engine has told its end, unless the page's renderer has
    // yet to stop the document.
    return told && !isLoading();
}

void WebPage::giveLoad()
{
    // Stopped first, the engine tells of each load on its own; a renderer
    // still loading a document stops once it answers.
    if (isLoading())
        triggerAction(QWebEnginePage::Stop);
    if (!isLoading())
        sendLoad();
}

void WebPage::sendLoad()
{
    m_load.given = true;
    m_load.documentBefore = committedDocument();
    // What the engine told before now comes before the marker; whatever it
    // tells after it is of this load, or of what the page does after.
    m_refusedLoads.clear();
    m_ignoredSession = false;
    const quint64 number = m_load.number;
    postMarker([this, number] {
        if (m_load.number == number)
            onLoadHeard();
    });
    m_untaken = true;
    load(m_load.target);
}

void WebPage::postMarker(std::function<void()> marker)
{
    QTimer::singleShot(0, this, std::move(marker));
}

void WebPage::onLoadHeard()
{
    m_load.heard = true;
    // The page's address, as it was told up to now, may have reached the
    // load already.
    reachWithinDocument(url());
}

void WebPage::takeLoad(const QUrl &url)
{
    m_untaken = false;
    m_load.taken = true;
    m_load.started = true;
    if (!m_load.addresses.contains(url))
        m_load.addresses.append(url);
    // Whatever the engine tells after this is of the session the load went
    // in: one of its own, or one the document shown had begun, which the
    // load has joined. Its end, whenever told, comes after this. Run once
    // a later load is under way, it finds no session to skip: a load given
    // is heard only at its own marker, posted after this one, and the page's
    // own load is told in a session of its own, in which nothing else starts.
    postMarker([this] {
        if (loadUnderWay())
            m_ignoredSession = false;
    });
}

bool WebPage::loadUnderWay() const
{
    return m_status.state == WebLoadStatus::State::loading && !m_load.ended;
}

bool WebPage::documentArrived() const
{
    return m_load.given && committedDocument() != m_load.documentBefore;
}

void WebPage::endStoppedLoad()
{
    m_loadTimer.stop();
    // Stopped on purpose, it is no failure of the page: the page shows the
    // document it has, the new one or the one before.
    if (documentArrived()) {
        setStatus({WebLoadStatus::State::loaded, {}});
    } else if (m_load.statusBefore.state == WebLoadStatus::State::loaded) {
        setStatus(m_load.statusBefore);
    } else if (m_load.redirectRefused) {
        failLoad(tr("The server sent the page to an address a slide may not show."));
    } else {
        // The engine ends a load whose answer holds no page (no content, not
        // modified) as it ends one whose answer is a file to download, and
        // tells of the file only about then.
        m_downloadWait.start();
    }
}

void WebPage::loseConnections()
{
    m_connectionsLostAtLoad = m_load.number;
    if (m_status.state != WebLoadStatus::State::loading)
        return;
    const QString why = tr("The connection was closed when the session was cleared.");
    giveUpLoad(why, why);
}

void WebPage::endLostRequests()
{
    if (std::exchange(m_connectionsLostAtLoad, std::nullopt) == m_load.number)
        triggerAction(QWebEnginePage::Stop);
}

void WebPage::onLoadTimedOut()
{
    giveUpLoad(m_load.started ? tr("The request timed out.") : unrequestedAddressText(),
               tr("The server stopped sending the page."));
}

void WebPage::giveUpLoad(const QString &why, const QString &whyEmpty)
{
    m_loadTimer.stop();
    m_downloadWait.stop();
    if (documentArrived()) {
        // The engine makes the new document once the server's headers
        // arrive. A page showing some of it keeps it, shown as loaded, even
        // while some part of it still hangs; asked a second time (its
        // renderer never answered), it keeps what shows.
        if (!m_load.documentQuestion.isEmpty()) {
            setStatus({WebLoadStatus::State::loaded, {}});
            return;
        }
        // The renderer takes in what arrived of the document only when it
        // gets to it, which on a busy machine may be long after the engine
        // made the document: asked at once, it finds none of a page sent
        // whole. So it answers once it has nothing else to do, all that
        // arrived taken in; one that never gets there (a script looping
        // for ever) leaves the page as it stands. The answer comes as a
        // console message under a mark no script of the page can know.
        m_load.documentQuestion = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_load.whyEmpty = whyEmpty;
        runJavaScript(QStringLiteral("requestIdleCallback(() => console.info("
                                     "'%1 ' + (document.documentElement !== null)))")
                          .arg(m_load.documentQuestion),
                      QWebEngineScript::ApplicationWorld);
        const quint64 load = m_load.number;
        QTimer::singleShot(defaultLoadTimeout, this, [this, load] {
            if (m_load.number == load && m_status.state == WebLoadStatus::State::loading)
                giveUpLoad({}, {});
        });
        return;
    }
    stopLoad(why);
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                       int lineNumber, const QString &sourceID)
{
    const QString &question = m_load.documentQuestion;
    const QStringView said = QStringView(message).mid(question.size());
    const bool answer = !question.isEmpty() && message.startsWith(question) &&
                        (said == u" true" || said == u" false");
    if (!answer) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
        return;
    }
    if (m_status.state != WebLoadStatus::State::loading)
        return;
    if (said == u" true")
        setStatus({WebLoadStatus::State::loaded, {}});
    else
        stopLoad(m_load.whyEmpty);
}

void WebPage::stopLoad(const QString &why)
{
    failLoad(why);
    triggerAction(QWebEnginePage::Stop);
}

void WebPage::failLoad(const QString &why)
{
    m_loadTimer.stop();
    m_downloadWait.stop();
    setStatus({WebLoadStatus::State::failed, why});
}

void WebPage::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    // A slide shows pages and saves nothing: every file is refused before
    // the engine writes any of it. The engine's page of a download is never
    // asked: it crashes where that page is gone. Only the slide's own
    // address turning out to be a file is the slide's failure, a file the
    // engine tells of once it has ended the load it took up; a download a
    // page starts (an export button, a frame), of this page or another,
    // leaves the page as it is. The load it ended has told only that it
    // stopped.
    download->cancel();
    if (m_load.ofSlideAddress && m_load.taken && !isLoading() &&
        m_status.state == WebLoadStatus::State::loading && !documentArrived() &&
        m_load.addresses.contains(download->url()))
        failLoad(tr("The server sent a file to download, not a page."));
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
