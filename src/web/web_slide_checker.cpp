#include "web/web_slide_checker.h"

#include "web/place_in_package.h"
#include "web/web_page.h"
#include "web/web_profile_store.h"

#include "model/slide_functions.h"

#include <QCoreApplication>
#include <QWebEngineLoadingInfo>

#include <algorithm>
#include <array>
#include <utility>

namespace kestova {

namespace {

QString normalisedHost(const QUrl &url)
{
    // An address written without its two slashes has no host for QUrl, but
    // the engine reads one there and loads it.
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        host = hostIn(url.toString(QUrl::FullyEncoded)).toString().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

// The engine gives no reason phrase with an HTTP error, only a markup page
// of its own, so the standard phrases are kept here.
QString reasonPhrase(int statusCode)
{
    static const QHash<int, const char *> phrases = {
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    };
    if (const char *phrase = phrases.value(statusCode))
        return QCoreApplication::translate("kestova::WebSlideChecker", phrase);
    return statusCode < 500
               ? QCoreApplication::translate("kestova::WebSlideChecker", "client error")
               : QCoreApplication::translate("kestova::WebSlideChecker", "server error");
}

} // namespace

std::optional<QString> redirectVerdict(const QUrl &requested, const std::optional<QUrl> &final)
{
    if (!final)
        return std::nullopt;
    const bool newlyOnSignIn = looksLikeLoginPath(*final) && !looksLikeLoginPath(requested);
    if (normalisedHost(requested) == normalisedHost(*final) && !newlyOnSignIn)
        return std::nullopt;
    return QCoreApplication::translate("kestova::WebSlideChecker", "Redirected to ") +
           final->host(QUrl::FullyEncoded) + final->path(QUrl::FullyEncoded);
}

bool looksLikeLoginPath(const QUrl &url)
{
    static const std::array<QLatin1String, 5> markers = {
        QLatin1String("login"), QLatin1String("signin"), QLatin1String("sign-in"),
        QLatin1String("sso"), QLatin1String("auth")};
    const QString path = url.path(QUrl::FullyEncoded).toLower();
    return std::any_of(markers.cbegin(), markers.cend(),
                       [&path](QLatin1String marker) { return path.contains(marker); });
}

QString httpStatusText(int statusCode)
{
    return QStringLiteral("HTTP %1 \u2014 %2").arg(statusCode).arg(reasonPhrase(statusCode));
}

PageProbe::PageProbe(const PrefetchKey &key, WebProfileStore &store,
                     std::chrono::milliseconds watchdog, QObject *parent)
    : QObject(parent), m_key(key), m_store(store)
{
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(watchdog);
    connect(&m_watchdog, &QTimer::timeout, this, [this, watchdog] {
        // A page the engine never asked its server for did not time out.
        if (!m_requestSent) {
            finish(WebCheckOutcome::failed(unrequestedAddressText()));
            return;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(watchdog).count();
        finish(WebCheckOutcome::failed(tr("Timed out after %1 s").arg(seconds)));
    });
}

void PageProbe::start()
{
    if (!isLoadableAddress(m_key.url)) {
        // Never during the start of the run that started it.
        QTimer::singleShot(0, this,
                           [this] { finish(WebCheckOutcome::failed(unloadableAddressText())); });
        return;
    }
    m_page = m_store.createPage(m_key.profileId, this);
    // Every failure the page decides on itself (a network error, its own
    // time-out, connections cut by a clearing, an answer without a page, a
    // redirect where a slide may not go, a file to download in place of a
    // page) gets the words the slide shows for it. The page hears of
    // each load before the probe, and the verdict disconnects the probe, so
    // such a failure never reaches onLoadingChanged.
    connect(m_page, &WebPage::loadStatusChanged, this, [this](const WebLoadStatus &status) {
        if (status.state == WebLoadStatus::State::failed)
            finish(WebCheckOutcome::failed(status.message));
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &PageProbe::onLoadingChanged);
    m_watchdog.start();
    m_page->loadSlideAddress(m_key.url);
}

void PageProbe::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    // The page's own loads only: sub-frames and sub-resources never report
    // here, so their errors leave the verdict alone.
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_requestSent = true;
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (const auto verdict = redirectVerdict(m_key.url, m_page->shownAddress()))
            finish(WebCheckOutcome::redirected(*verdict));
        else
            finish(WebCheckOutcome::ok());
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
            info.errorCode() >= 400) {
            // The engine's error text for this is markup, never shown.
            finish(WebCheckOutcome::failed(httpStatusText(info.errorCode())));
            return;
        }
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // The engine stops a load whose answer holds no page, or is a file
        // to download, before the page tells of it, and one that another
        // load replaces. As on the slide, what follows decides: the page's
        // own notice, the next load, or the watchdog.
        return;
    }
    // Only what the page counts as no failure of its own gets here: an
    // aborted load, or an HTTP status below 400.
    const QString reason = info.errorString();
    finish(WebCheckOutcome::failed(reason.isEmpty() ? tr("The page stopped loading.") : reason));
}

void PageProbe::finish(const WebCheckOutcome &outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_watchdog.stop();
    if (m_page) {
        // This may run inside the page's own signal, so it goes on the next
        // turn; stopped now, it loads nothing more.
        m_page->disconnect(this);
        m_page->triggerAction(QWebEnginePage::Stop);
        m_page->deleteLater();
        m_page = nullptr;
    }
    emit finished(outcome);
}

// One run of the checker: its pages, the probes in flight and the profile of
// every slide. Cancelling abandons it: its probes stop at once and nothing it
// learns afterwards reaches the checker.
class WebSlideChecker::Run : public QObject
{
public:
    Run(WebSlideChecker &checker, QList<PrefetchKey> pages,
        QHash<QUuid, std::optional<QUuid>> profiles)
        : QObject(&checker), m_checker(checker), m_pages(std::move(pages)),
          m_profiles(std::move(profiles))
    {}

    void start()
    {
        while (m_inFlight < maxProbesInFlight && m_next < m_pages.size())
            startProbe(m_pages.at(m_next++));
    }

    const QHash<QUuid, std::optional<QUuid>> &profiles() const { return m_profiles; }

    void abandon()
    {
        m_abandoned = true;
        // Deleting a probe deletes its page, which stops its load.
        const QList<PageProbe *> probes = findChildren<PageProbe *>(Qt::FindDirectChildrenOnly);
        for (PageProbe *probe : probes)
            delete probe;
        deleteLater();
    }

private:
    void startProbe(const PrefetchKey &key)
    {
        auto *probe = new PageProbe(key, m_checker.m_store, m_checker.m_watchdog, this);
        ++m_inFlight;
        // Queued, so that results are handled on a turn of their own, never
        // inside the page's signal that produced them.
        connect(
            probe, &PageProbe::finished, this,
            [this, probe, key](const WebCheckOutcome &outcome) { onFinished(probe, key, outcome); },
            Qt::QueuedConnection);
        probe->start();
    }

    void onFinished(PageProbe *probe, const PrefetchKey &key, const WebCheckOutcome &outcome)
    {
        // An abandoned run has already deleted its probes.
        if (m_abandoned)
            return;
        delete probe;
        --m_inFlight;
        m_checker.applyOutcome(this, key, outcome);
        // Whoever was told may have cancelled this run or started another.
        if (m_abandoned)
            return;
        start();
        if (m_inFlight == 0)
            m_checker.runEnded(this);
    }

    WebSlideChecker &m_checker;
    QList<PrefetchKey> m_pages;
    QHash<QUuid, std::optional<QUuid>> m_profiles;
    qsizetype m_next = 0;
    int m_inFlight = 0;
    bool m_abandoned = false;
};

WebSlideChecker::WebSlideChecker(WebProfileStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{}

void WebSlideChecker::run(const QList<Slide> &slides)
{
    cancel();

    QList<Entry> entries;
    QList<PrefetchKey> pages;
    QHash<QUuid, std::optional<QUuid>> profiles;
    for (qsizetype index = 0; index < slides.size(); ++index) {
        const Slide &slide = slides.at(index);
        profiles.insert(slide.id, slide.browserProfileId);
        if (slide.layout != SlideLayout::web)
            continue;
        Entry entry{slide.id, index, slide.title, slide.url, std::nullopt};
        if (slide.url) {
            const PrefetchKey key{*slide.url, slide.browserProfileId};
            if (!pages.contains(key))
                pages.append(key);
        } else {
            entry.outcome = WebCheckOutcome::failed(tr("No URL set"));
        }
        entries.append(entry);
    }
    m_entries = entries;
    emit entriesChanged();

    setRunning(!pages.isEmpty());
    if (pages.isEmpty())
        return;
    m_run = new Run(*this, pages, profiles);
    m_run->start();
}

void WebSlideChecker::cancel()
{
    if (m_run)
        std::exchange(m_run, nullptr)->abandon();
    setRunning(false);
}

void WebSlideChecker::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void WebSlideChecker::applyOutcome(const Run *run, const PrefetchKey &key,
                                   const WebCheckOutcome &outcome)
{
    const QHash<QUuid, std::optional<QUuid>> &profiles = run->profiles();
    for (qsizetype row = 0; row < m_entries.size(); ++row) {
        Entry &entry = m_entries[row];
        const auto profile = profiles.constFind(entry.id);
        if (entry.url != key.url || profile == profiles.cend() || *profile != key.profileId)
            continue;
        entry.outcome = outcome;
        emit entryChanged(row);
        // A listener may have cancelled the run or started another one.
        if (m_run != run)
            return;
    }
}

void WebSlideChecker::runEnded(Run *run)
{
    if (run != m_run)
        return;
    m_run = nullptr;
    run->deleteLater();
    setRunning(false);
}

} // namespace kestova
