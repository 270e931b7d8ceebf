#pragma once

#include "model/deck.h"
#include "web/prefetch_key.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <optional>

class QWebEngineLoadingInfo;

namespace kestova {

class WebPage;
class WebProfileStore;

// The verdict of the check for one page.
struct WebCheckOutcome
{
    enum class Kind { ok, redirected, failed };

    Kind kind = Kind::ok;
    // What the presenter reads: "Redirected to …" or the reason of a failure;
    // empty for a page that loaded where it was asked to.
    QString text;

    static WebCheckOutcome ok() { return {}; }
    static WebCheckOutcome redirected(const QString &text) { return {Kind::redirected, text}; }
    static WebCheckOutcome failed(const QString &text) { return {Kind::failed, text}; }

    bool operator==(const WebCheckOutcome &) const = default;
};

// Nothing when a load that ended on `final` counts as having loaded where
// `requested` asked; otherwise "Redirected to " with the final host and path.
// A page counts as moved when it ended on another host (ignoring case and one
// leading "www.") or newly on a sign-in page.
std::optional<QString> redirectVerdict(const QUrl &requested, const std::optional<QUrl> &final);
// Whether the address's path looks like a sign-in page.
bool looksLikeLoginPath(const QUrl &url);
// "HTTP 404 — Not Found": the status with its standard reason phrase, or with
// "client error" / "server error" for codes without one.
QString httpStatusText(int statusCode);

// Loads one page off screen in its profile and turns what the engine reports
// into a verdict. It reports once, with the first of: the main frame's HTTP
// error status, the end of the load, its failure, or the watchdog.
class PageProbe : public QObject
{
    Q_OBJECT

public:
    PageProbe(const PrefetchKey &key, WebProfileStore &store, std::chrono::milliseconds watchdog,
              QObject *parent = nullptr);

    const QUrl &requested() const { return m_key.url; }
    // Makes the page, starts its load and arms the watchdog.
    void start();

signals:
    void finished(const kestova::WebCheckOutcome &outcome);

private:
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void finish(const WebCheckOutcome &outcome);

    PrefetchKey m_key;
    WebProfileStore &m_store;
    QPointer<WebPage> m_page;
    QTimer m_watchdog;
    // The engine told of the load's start: a request went out.
    bool m_requestSent = false;
    bool m_finished = false;
};

// The check of a deck's web slides before a talk: every web slide becomes an
// entry, every distinct page (address and profile) is probed once with a few
// probes at a time, and the verdicts fill in as they arrive. Main thread only.
class WebSlideChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    struct Entry
    {
        QUuid id;
        // The slide's position among all slides of the deck.
        qint64 index = 0;
        QString title;
        std::optional<QUrl> url;
        // None while the page is pending.
        std::optional<WebCheckOutcome> outcome;

        bool operator==(const Entry &) const = default;
    };

    static constexpr std::chrono::milliseconds defaultWatchdog{20'000};
    static constexpr int maxProbesInFlight = 3;

    explicit WebSlideChecker(WebProfileStore &store, QObject *parent = nullptr);

    const QList<Entry> &entries() const { return m_entries; }
    bool isRunning() const { return m_isRunning; }

    // How long a probe waits for its page before giving up; for the runs
    // started from now on.
    void setWatchdog(std::chrono::milliseconds watchdog) { m_watchdog = watchdog; }

    // Lists the web slides and checks their pages; a run in flight is
    // cancelled first.
    void run(const QList<Slide> &slides);
    // Stops the run in flight: no outcome is written after this, and pending
    // entries stay pending. Safe at any time.
    void cancel();

signals:
    // The list was replaced.
    void entriesChanged();
    // The outcome of the entry at `row` was set.
    void entryChanged(qsizetype row);
    void isRunningChanged();

private:
    class Run;

    void setRunning(bool running);
    void applyOutcome(const Run *run, const PrefetchKey &key, const WebCheckOutcome &outcome);
    void runEnded(Run *run);

    WebProfileStore &m_store;
    std::chrono::milliseconds m_watchdog = defaultWatchdog;
    QList<Entry> m_entries;
    bool m_isRunning = false;
    Run *m_run = nullptr;
};

} // namespace kestova
