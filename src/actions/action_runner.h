#pragma once

#include "model/deck.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <variant>

class QNetworkCookieJar;

namespace kestova {

class LiveWebViewRegistry;

// One run of a demo action, as its caller sees it. The run deletes itself
// once `finished` has been delivered.
class ActionRun : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isFinished() const { return m_finished; }
    // Aborts an HTTP transfer in progress, which then records a failure.
    // Nothing else of a run is interrupted: a script already sent to a page
    // runs to its end.
    void cancel();

    // For whoever performs the run: what cancel() aborts, and the end of the
    // run. `finished` always arrives on a later turn of the event loop, so a
    // caller can connect to it after the run has been handed back.
    void setCanceller(std::function<void()> canceller) { m_canceller = std::move(canceller); }
    void finish();

signals:
    void finished();

private:
    std::function<void()> m_canceller;
    bool m_finished = false;
};

// The request an API action sends, before its transport adds anything.
struct ActionRequest
{
    QUrl url;
    QByteArray method;
    // Names as typed; a later row of the same name replaced the earlier value.
    QList<std::pair<QString, QString>> headers;
    // Absent for GET and HEAD and for an empty typed body.
    std::optional<QByteArray> body;

    // The value of the header of that name in any letter case.
    std::optional<QString> header(QStringView name) const;

    bool operator==(const ActionRequest &) const = default;
};

// Why an action's request could not be built; the text is shown as it is.
struct ActionRequestError
{
    QString text;

    bool operator==(const ActionRequestError &) const = default;
};

// Runs the demo actions of slides and records each action's last outcome.
// Every outcome, good or bad, ends as a recorded state; nothing is thrown.
class ActionRunner : public QObject
{
    Q_OBJECT

public:
    struct RunState
    {
        enum class Kind : quint8 { success, failure, idle, running };

        Kind kind = Kind::idle;
        // What happened, for success and failure.
        QString text;

        static RunState success(QString text) { return {Kind::success, std::move(text)}; }
        static RunState failure(QString text) { return {Kind::failure, std::move(text)}; }
        static RunState running() { return {Kind::running, {}}; }

        bool operator==(const RunState &) const = default;
    };

    // The cookies of a browser profile's store (the shared session's when no
    // profile is given).
    using CookieSource = std::function<QList<QNetworkCookie>(const std::optional<QUuid> &profile)>;

    // Redirects followed before a request counts as failed.
    static constexpr int maximumRedirects = 20;
    // The longest a whole request may take, redirects included.
    static constexpr int requestTimeoutMilliseconds = 60'000;
    // The longest a transfer may stay silent.
    static constexpr int transferTimeoutMilliseconds = 15'000;
    // How often a page script's outcome is looked for.
    static constexpr int scriptPollMilliseconds = 50;
    // How long a page that began to leave may take to give a script's
    // outcome.
    static constexpr int scriptLeaveMilliseconds = 5'000;

    // The cookies of the application's browser profiles.
    static QList<QNetworkCookie> profileStoreCookies(const std::optional<QUuid> &profile);

    // Without a cookie source, the application's browser profiles give them.
    explicit ActionRunner(CookieSource cookies = {}, QObject *parent = nullptr);
    ~ActionRunner() override;

    // The last recorded state of the action; idle when it never ran here.
    RunState state(const QUuid &actionId) const;

    // Runs `action` of `slide`, whose live view is looked up in `registry`.
    // The state turns running at once; the run records exactly one outcome.
    ActionRun *run(const SlideAction &action, const Slide &slide, LiveWebViewRegistry *registry);

    // Records a final state.
    void finish(const QUuid &actionId, const RunState &state);

    static std::variant<ActionRequest, ActionRequestError>
    makeRequest(const APIRequestSpec &spec, const QList<QNetworkCookie> &cookies);
    // Whether the cookie belongs on a request to `url`.
    static bool cookieMatches(const QNetworkCookie &cookie, const QUrl &url);
    // The first 300 characters of a response body on one line, or nothing.
    static std::optional<QString> responsePreview(const QByteArray &body);

signals:
    void stateChanged(const QUuid &actionId);

private:
    void setState(const QUuid &actionId, const RunState &state);
    void runRequest(const SlideAction &action, const Slide &slide,
                    const QPointer<LiveWebViewRegistry> &registry, ActionRun *run);
    void runScript(const SlideAction &action, const Slide &slide,
                   const QPointer<LiveWebViewRegistry> &registry, ActionRun *run);

    // The cookies that servers set in answer to this runner's requests, kept
    // in memory for the profile (none: the shared session) of the slide whose
    // action was sent, until that profile's session ends (a clearing, or the
    // deletion of its data).
    QNetworkCookieJar *gatheredCookies(const std::optional<QUuid> &profile);
    void forgetGatheredCookies(const std::optional<QUuid> &profile);

    CookieSource m_cookies;
    QNetworkAccessManager m_network;
    std::map<std::optional<QUuid>, QNetworkCookieJar *> m_gathered;
    QHash<QUuid, RunState> m_states;
};

} // namespace kestova
