/*
 * Runs a slide's demo action, either as an HTTP request or as a script in the slide's live browser
 * page, and records each outcome as a RunState keyed by action id. run() marks the action running
 * and then dispatches. runRequest builds the request with makeRequest and hands it to an
 * HttpExchange; runScript hands the script to a ScriptWatch. Each of those is a child of its
 * ActionRun and calls back once; the callback records the state and finishes the run, whose queued
 * deletion takes the exchange or watch with it. Cookies that servers set are kept in one
 * GatheredCookies jar per profile until WebProfileStore reports that the profile's session has
 * ended.
 */
#include "actions/action_runner.h"

#include "actions/action_text.h"
#include "model/bidi_text.h"
#include "model/slide_functions.h"
#include "web/live_web_view_registry.h"
#include "web/profile_cookies.h"
#include "web/web_profile_store.h"

#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>

namespace kestova {

using namespace Qt::StringLiterals;

namespace {

// A token of RFC 9110: what header names and methods are made of. Anything
// else could end a header line or rewrite the request line.
bool isToken(QStringView text)
{
    static constexpr QLatin1StringView punctuation("!#$%&'*+-.^_`|~");
    // An empty text fails, as does any character outside ASCII letters, digits and this
    // punctuation: "POST" passes, while "PO ST" and "POST\r\n" do not.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
               (u < 0x80 && punctuation.contains(QLatin1Char(char(u))));
    });
}

bool containsLineBreak(QStringView text)
{
    // A NUL is refused along with CR and LF.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\0'; });
}

bool sameName(QStringView a, QStringView b)
{
    // Header names match in any letter case, so "cookie" and "COOKIE" both name the Cookie header.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString cookieHeaderValue(const QList<QNetworkCookie> &cookies)
{
    QByteArrayList pairs;
    for (const QNetworkCookie &cookie : cookies)
        pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    // Only name=value pairs, joined into one header value such as "a=1; b=2".
    return QString::fromUtf8(pairs.join("; "));
}

// The path-match rule of RFC 6265, section 5.1.4; an empty path is "/".
bool pathMatches(QString requestPath, QString cookiePath)
{
    if (requestPath.isEmpty())
        requestPath = u"/"_s;
    if (cookiePath.isEmpty())
        cookiePath = u"/"_s;
    // "/api" matches "/api" and "/api/x" but not "/apix", while "/api/" matches "/api/x". When
    // startsWith holds and the paths differ, the request path is the longer one, so the at() index
    // is in range.
    return requestPath == cookiePath ||
           (requestPath.startsWith(cookiePath) &&
            (cookiePath.endsWith(u'/') || requestPath.at(cookiePath.size()) == u'/'));
}

// Whether one cookie domain is the other or lies below it; a leading dot
// makes no difference.
bool domainsOverlap(QStringView a, QStringView b)
{
    const auto bare = [](QStringView domain) {
        return domain.startsWith(u'.') ? domain.sliced(1) : domain;
    };
    a = bare(a);
    b = bare(b);
    const auto below = [](QStringView lower, QStringView upper) {
        // The character just before the shared suffix must be a dot: "a.example.com" lies below
        // "example.com", but "badexample.com" does not.
        return lower.size() > upper.size() && lower.endsWith(upper, Qt::CaseInsensitive) &&
               lower.at(lower.size() - upper.size() - 1) == u'.';
    };
    return a.compare(b, Qt::CaseInsensitive) == 0 || below(a, b) || below(b, a);
}

// What the servers of one profile set in answer to demo actions. As in
// browsers, an answer over plain http can neither set a Secure cookie nor
// replace or remove one: anyone on that path could plant a cookie for the
// profile's secure requests.
class GatheredCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

protected:
    bool validateCookie(const QNetworkCookie &cookie, const QUrl &url) const override
    {
        // The base jar's own checks come first; an https answer may then set anything they accept.
        if (!QNetworkCookieJar::validateCookie(cookie, url))
            return false;
        if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0)
            return true;
        if (cookie.isSecure())
            return false;
        // Over plain http, a non-secure cookie is also refused when a kept Secure cookie has the
        // same name, an overlapping domain, and a path that contains the new cookie's path.
        const QList<QNetworkCookie> kept = allCookies();
        return std::none_of(kept.begin(), kept.end(), [&cookie](const QNetworkCookie &secure) {
            return secure.isSecure() && secure.name() == cookie.name() &&
                   domainsOverlap(secure.domain(), cookie.domain()) &&
                   pathMatches(cookie.path(), secure.path());
        });
    }
};

QList<QNetworkCookie> matchingCookies(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    QList<QNetworkCookie> matching;
    // Keeps the store's order and tests each cookie with cookieMatches against this one URL.
    std::copy_if(
        cookies.begin(), cookies.end(), std::back_inserter(matching),
        [&url](const QNetworkCookie &cookie) { return ActionRunner::cookieMatches(cookie, url); });
    return matching;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == u"https"_s ? 443 : 80) ==
               b.port(b.scheme() == u"https"_s ? 443 : 80);
}

// The outcome of a request: an HTTP response, or why there is none.
struct Exchanged
{
    // Zero when `failure` is set; `body` is then empty too.
    int status = 0;
    QByteArray body;
    std::optional<QString> failure;
    // From the first request to the end of the last, redirects included.
    qint64 milliseconds = 0;
};

// Sends one action's request and follows its redirects by hand: the
// transport's own following would carry the typed credentials and the
// profile's cookies to whatever host a redirect names.
class HttpExchange : public QObject
{
public:
    // `gathered` keeps what the servers set for the slide's profile; it goes
    // with the request only when the action sends the profile's cookies.
    HttpExchange(QNetworkAccessManager *network, ActionRequest request,
                 QList<QNetworkCookie> cookies, bool typedCookie, bool profileCookies,
                 QNetworkCookieJar *gathered, std::function<void(const Exchanged &)> done,
                 QObject *parent)
        : QObject(parent), m_network(network), m_request(std::move(request)),
          m_origin(m_request.url), m_cookies(std::move(cookies)), m_typedCookie(typedCookie),
          m_profileCookies(profileCookies), m_gathered(gathered), m_done(std::move(done))
    {
        // Started once in start() and never restarted for a hop, so the limit covers all redirects
        // together.
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(ActionRunner::requestTimeoutMilliseconds);
        connect(&m_deadline, &QTimer::timeout, this, [this] { abort(Abort::timedOut); });
    }

    // Going with its run or runner: the transfer stops and reports nothing,
    // since there is nobody left to record it.
    ~HttpExchange() override
    {
        if (m_reply) {
            // Disconnecting first keeps the finished signal from the abort out of received(), so
            // nothing calls back during destruction.
            m_reply->disconnect(this);
            m_reply->abort();
        }
    }

    void start()
    {
        m_elapsed.start();
        m_deadline.start();
        send();
    }

    void cancel() { abort(Abort::cancelled); }

private:
    enum class Abort : quint8 { none, cancelled, timedOut };

    QNetworkRequest hopRequest() const
    {
        // Built afresh for each hop from its current URL, so every header decision is made again
        // on every hop.
        QNetworkRequest request(m_request.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // The manager's own jar knows no profiles: it would send what one
        // profile's server set with every later request, in place of the
        // cookies chosen here.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // Compared with the first request's address, not the previous hop's: a redirect away and
        // back to the origin carries the credentials again.
        const bool atOrigin = sameOrigin(m_request.url, m_origin);
        for (const auto &[name, value] : m_request.headers) {
            // A Cookie row present without a typed one was added by makeRequest from the profile's
            // cookies, which were matched to the first URL only.
            const bool isCookie = sameName(name, u"Cookie");
            // The profile's cookies are chosen anew for every address below.
            if (isCookie && !m_typedCookie)
                continue;
            if ((isCookie || sameName(name, u"Authorization")) && !atOrigin)
                continue;
            // Once a redirect has turned the request into a bodiless GET, the old Content-Type
            // describes nothing.
            if (m_bodyDropped && sameName(name, u"Content-Type"))
                continue;
            request.setRawHeader(name.toUtf8(), value.toUtf8());
        }
        // A hop sent once the profile's session has ended (a clearing, or
        // the deletion of its data) carries nothing of that session.
        const bool sessionGoing = !m_gathered.isNull();
        // Profile and gathered cookies go only to the first request's origin, only when the action
        // asked for them, and only when no typed Cookie header stands in their place.
        if (atOrigin && !m_typedCookie && m_profileCookies && sessionGoing) {
            QList<QNetworkCookie> cookies = matchingCookies(m_cookies, m_request.url);
            const QList<QNetworkCookie> gathered = m_gathered->cookiesForUrl(m_request.url);
            // The profile's own cookies win over those its servers set here.
            for (const QNetworkCookie &cookie : gathered) {
                // Names are compared exactly; a gathered cookie is added only when no store cookie
                // matched for this URL has its name.
                if (std::none_of(cookies.begin(), cookies.end(), [&cookie](const auto &kept) {
                        return kept.name() == cookie.name();
                    }))
                    cookies.append(cookie);
            }
            if (!cookies.isEmpty())
                request.setRawHeader("Cookie", cookieHeaderValue(cookies).toUtf8());
        }
        return request;
    }

    void send()
    {
        const QNetworkRequest request = hopRequest();
        if (m_request.method == "HEAD")
            m_reply = m_network->head(request);
        else if (m_request.body)
            m_reply = m_network->sendCustomRequest(request, m_request.method, *m_request.body);
        else if (m_request.method == "GET")
            m_reply = m_network->get(request);
        else
            m_reply = m_network->sendCustomRequest(request, m_request.method);
        // received() runs on finished for every outcome, errors and aborts included.
        connect(m_reply, &QNetworkReply::finished, this, &HttpExchange::received);
    }

    void abort(Abort reason)
    {
        // Once the reply has finished there is nothing left to abort.
        if (!m_reply || m_reply->isFinished())
            return;
        // Recorded before abort(), because received() tells the kinds of ending apart by this
        // reason.
        m_abort = reason;
        m_reply->abort();
    }

    void received()
    {
        QNetworkReply *reply = m_reply;
        // Cleared first, so a cancel or deadline arriving from now on finds no reply to abort;
        // deleteLater keeps the reply readable for the rest of this call.
        m_reply = nullptr;
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // There are two ways to time out: the deadline set here, or the manager's silence limit,
        // which ends with OperationCanceledError without any abort recorded here.
        if (m_abort == Abort::timedOut ||
            (m_abort == Abort::none && reply->error() == QNetworkReply::OperationCanceledError)) {
            // The transport's own silence limit ends a transfer as cancelled.
            return end({.failure = ActionRunner::tr("The request timed out")});
        }
        // No valid status means no HTTP response came at all, so the transport's error text is
        // reported.
        if (m_abort == Abort::cancelled || !status.isValid())
            return end({.failure = reply->errorString()});

        // Kept from every hop's answer, redirects included, under the URL that answered; skipped
        // once the session has ended and the jar is gone.
        if (m_gathered) {
            m_gathered->setCookiesFromUrl(
                reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>(),
                reply->url());
        }
        const int code = status.toInt();
        const QByteArray location = reply->rawHeader("Location");
        const bool redirects =
            code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
        // A 3xx without a Location header ends as an ordinary response with that status and body.
        if (!redirects || location.isEmpty())
            return end({.status = code, .body = reply->readAll()});

        // Incremented before the check, so with the limit at 20 the twenty-first redirect fails.
        if (++m_redirects > ActionRunner::maximumRedirects)
            return end({.failure = ActionRunner::tr("Too many redirects")});
        const QUrl next = reply->url().resolved(QUrl::fromEncoded(location));
        if (!next.isValid() || !webURL(next)) {
            return end(
                {.failure = ActionRunner::tr("The server redirected to \"%1\", which isn't an "
                                             "http(s) URL")
                                .arg(isolatedText(singleLine(QString::fromUtf8(location))))});
        }
        // 303 turns every method but HEAD into GET, while 301 and 302 do so only for POST. 307 and
        // 308 keep method and body, so a PUT redirected by 307 goes out again as a PUT with its
        // body.
        const bool toGet = (code == 303 && m_request.method != "HEAD") ||
                           ((code == 301 || code == 302) && m_request.method == "POST");
        if (toGet) {
            m_request.method = "GET";
            // Remembers across later hops that a body was dropped, since the request no longer
            // carries one.
            m_bodyDropped = m_bodyDropped || m_request.body.has_value();
            m_request.body.reset();
        }
        m_request.url = next;
        send();
    }

    void end(Exchanged exchanged)
    {
        m_deadline.stop();
        // Measured from start(), so every hop and all waiting count.
        exchanged.milliseconds = m_elapsed.elapsed();
        m_done(exchanged);
    }

    QNetworkAccessManager *m_network;
    ActionRequest m_request;
    // The first request's URL, against which every hop's origin is checked.
    const QUrl m_origin;
    // The profile store's cookies as matched to the first URL; each hop matches them again against
    // its own URL.
    const QList<QNetworkCookie> m_cookies;
    // Set when the action's typed headers name a Cookie; the typed value then goes to the origin,
    // and the profile's cookies never go.
    const bool m_typedCookie;
    const bool m_profileCookies;
    // Gone once the end of the session has forgotten what the servers set:
    // nothing an answer sets from then on is kept, and no later hop sends
    // anything of that session, the profile's cookies included.
    QPointer<QNetworkCookieJar> m_gathered;
    std::function<void(const Exchanged &)> m_done;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    QElapsedTimer m_elapsed;
    Abort m_abort = Abort::none;
    // Redirects followed so far, checked against maximumRedirects.
    int m_redirects = 0;
    bool m_bodyDropped = false;
};

// Page scripts run in the page's own world inside an async function whose
// outcome lands in a window property named by a random token. The engine
// neither awaits a promise nor tells a throw from `undefined`, so the outcome
// is fetched by polling that property.
QString wrappedScript(const QString &slot, const QString &script)
{
    // The outer function returns the slot synchronously, so the value runJavaScript reports equals
    // the slot only when the whole text ran. The typed script becomes the body of the inner async
    // function, so `await` and `return` work in it. The outcome holds null text for undefined, a
    // string as it is, and JSON or String() for anything else.
    return uR"JS((() => { const slot = '%1';
const ok = (v) => { let text = null;
  if (typeof v === 'string') text = v;
  else if (v !== undefined) { try { text = JSON.stringify(v) ?? String(v); } catch (e) { text = String(v); } }
  window[slot] = {ok: true, text}; };
const fail = (e) => { let text;
  try { text = e instanceof Error && e.message ? e.message : String(e); } catch (x) { text = 'Error'; }
  window[slot] = {ok: false, text}; };
(async () => {
%2
})().then(ok, fail); return slot; })())JS"_s.arg(slot, script);
}

QString takeOutcomeScript(const QString &slot)
{
    // Reads and deletes in one step, so an outcome is taken at most once; null means none has
    // arrived yet.
    return uR"JS((() => { const r = window['%1']; if (r === undefined) return null;
delete window['%1']; return r; })())JS"_s.arg(slot);
}

// Watches one page script until its outcome arrives or its page goes.
class ScriptWatch : public QObject
{
public:
    // The slot is a prefix plus a 32-digit hex UUID, so two watches on one page use different
    // properties.
    ScriptWatch(QWebEnginePage *page, QString script,
                std::function<void(const ActionRunner::RunState &)> done, QObject *parent)
        : QObject(parent), m_page(page),
          m_slot(u"__kestovaAction_"_s + QUuid::createUuid().toString(QUuid::Id128)),
          m_done(std::move(done))
    {
        m_poll.setInterval(ActionRunner::scriptPollMilliseconds);
        connect(&m_poll, &QTimer::timeout, this, &ScriptWatch::poll);
        // A new load may mean the script navigated away; leaving() takes the outcome one last
        // time.
        connect(page, &QWebEnginePage::loadStarted, this, &ScriptWatch::leaving);
        connect(page, &QObject::destroyed, this, &ScriptWatch::wentAway);
        // If the watch is deleted with its run before runJavaScript answers, the QPointer turns
        // the callback into nothing.
        const QPointer<ScriptWatch> self(this);
        page->runJavaScript(wrappedScript(m_slot, script), QWebEngineScript::MainWorld,
                            [self](const QVariant &result) {
                                if (self)
                                    self->started(result);
                            });
    }

private:
    void started(const QVariant &result)
    {
        // leaving() or the page's destruction may already have ended the watch before the start is
        // confirmed.
        if (m_ended)
            return;
        // Any result other than the slot means the wrapper did not run as a whole, which is
        // reported as a parse failure.
        if (result.toString() != m_slot)
            return end(ActionRunner::RunState::failure(
                ActionRunner::tr("The script could not be parsed")));
        m_poll.start();
    }

    void poll()
    {
        // m_polling keeps at most one read in flight, even when the page answers slower than the
        // 50 ms interval. After leaving() only that method's own last read goes out.
        if (m_polling || m_leaving || !m_page)
            return;
        m_polling = true;
        const QPointer<ScriptWatch> self(this);
        m_page->runJavaScript(takeOutcomeScript(m_slot), QWebEngineScript::MainWorld,
                              [self](const QVariant &result) {
                                  if (self)
                                      self->polled(result);
                              });
    }

    void polled(const QVariant &result)
    {
        m_polling = false;
        // Anything but a map, such as null before the outcome is set, means not yet; the next poll
        // asks again.
        if (m_ended || result.typeId() != QMetaType::QVariantMap)
            return;
        const QVariantMap outcome = result.toMap();
        const QVariant text = outcome.value(u"text"_s);
        if (!outcome.value(u"ok"_s).toBool())
            return end(ActionRunner::RunState::failure(isolatedText(text.toString())));
        // A null text, from a script that returned undefined, becomes "Done".
        const bool none = !text.isValid() || text.isNull();
        end(ActionRunner::RunState::success(none ? ActionRunner::tr("Done")
                                                 : isolatedText(text.toString())));
    }

    // A script that clicks a link, submits a form or sets the location has
    // done its work once it returns, and its outcome is in place before the
    // engine announces the new load. The old document still answers until
    // the new one arrives, so its outcome is taken one last time.
    void leaving()
    {
        if (m_ended || m_leaving || !m_page)
            return;
        m_leaving = true;
        m_poll.stop();
        // Should the old document be gone already, no answer comes.
        QTimer::singleShot(ActionRunner::scriptLeaveMilliseconds, this, &ScriptWatch::wentAway);
        const QPointer<ScriptWatch> self(this);
        m_page->runJavaScript(takeOutcomeScript(m_slot), QWebEngineScript::MainWorld,
                              [self](const QVariant &result) {
                                  if (!self)
                                      return;
                                  // When polled() ends the watch with the outcome, wentAway() does
                                  // nothing, because end() acts once; otherwise wentAway() records
                                  // that the page went away.
                                  self->polled(result);
                                  self->wentAway();
                              });
    }

    void wentAway()
    {
        end(ActionRunner::RunState::failure(
            ActionRunner::tr("The page went away before the script finished")));
    }

    void end(const ActionRunner::RunState &state)
    {
        // end() is reached from polls, from leaving, from the timer and from the page's
        // destruction; the flag makes m_done run at most once.
        if (m_ended)
            return;
        m_ended = true;
        m_poll.stop();
        m_done(state);
    }

    QPointer<QWebEnginePage> m_page;
    const QString m_slot;
    std::function<void(const ActionRunner::RunState &)> m_done;
    QTimer m_poll;
    bool m_polling = false;
    bool m_leaving = false;
    bool m_ended = false;
};

// The suffix of a success that asked for a reload, which happens here.
QString reloadLiveView(const QPointer<LiveWebViewRegistry> &registry, const QUuid &slideId)
{
    // The registry may be gone by the time a run ends, which the QPointer reports as null; a
    // reloaded view adds no suffix.
    if (QWebEngineView *view = registry ? registry->webView(slideId) : nullptr) {
        view->reload();
        return {};
    }
    return ActionRunner::tr(" · no live view to reload");
}

} // namespace

void ActionRun::cancel()
{
    // Does nothing after the run has finished, or when no canceller was set, as for script runs.
    if (!m_finished && m_canceller)
        m_canceller();
}

void ActionRun::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Drops the captured exchange, so once the run has finished nothing reaches the exchange
    // through it.
    m_canceller = nullptr;
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit finished();
            // Deleting the run also deletes its HttpExchange or ScriptWatch child.
            deleteLater();
        },
        Qt::QueuedConnection);
}

std::optional<QString> ActionRequest::header(QStringView name) const
{
    // The first row whose name matches in any letter case wins.
    for (const auto &[headerName, value] : headers) {
        if (sameName(headerName, name))
            return value;
    }
    return std::nullopt;
}

QList<QNetworkCookie> ActionRunner::profileStoreCookies(const std::optional<QUuid> &profile)
{
    return WebProfileStore::shared().cookies(profile)->cookies();
}

ActionRunner::ActionRunner(CookieSource cookies, QObject *parent)
    : QObject(parent), m_cookies(cookies ? std::move(cookies) : &profileStoreCookies)
{
    // This silence limit applies to every reply of this manager; HttpExchange reads the
    // OperationCanceledError it causes as a timeout.
    m_network.setTransferTimeout(transferTimeoutMilliseconds);
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // When a session ends, that profile's jar is deleted, and running exchanges see their QPointer
    // turn null.
    connect(&WebProfileStore::shared(), &WebProfileStore::sessionEnded, this,
            &ActionRunner::forgetGatheredCookies);
}

ActionRunner::~ActionRunner()
{
    // Runs reach into the network manager, which goes before the children.
    qDeleteAll(findChildren<ActionRun *>(Qt::FindDirectChildrenOnly));
}

QNetworkCookieJar *ActionRunner::gatheredCookies(const std::optional<QUuid> &profile)
{
    // operator[] inserts a null entry for a new profile, which the next line fills. The key
    // nullopt stands for the shared session, and the jar, a child of the runner, lives until it is
    // forgotten.
    QNetworkCookieJar *&jar = m_gathered[profile];
    if (!jar)
        jar = new GatheredCookies(this);
    return jar;
}

void ActionRunner::forgetGatheredCookies(const std::optional<QUuid> &profile)
{
    const auto found = m_gathered.find(profile);
    if (found == m_gathered.end())
        return;
    // HttpExchange holds the jar through a QPointer, so deleting it here tells running exchanges
    // that the session has ended.
    delete found->second;
    m_gathered.erase(found);
}

ActionRunner::RunState ActionRunner::state(const QUuid &actionId) const
{
    // A missing entry gives a default RunState: idle, with empty text.
    return m_states.value(actionId);
}

void ActionRunner::finish(const QUuid &actionId, const RunState &state)
{
    setState(actionId, state);
}

void ActionRunner::setState(const QUuid &actionId, const RunState &state)
{
    m_states.insert(actionId, state);
    emit stateChanged(actionId);
}

ActionRun *ActionRunner::run(const SlideAction &action, const Slide &slide,
                             LiveWebViewRegistry *registry)
{
    auto *run = new ActionRun(this);
    // Set before dispatch, because a request that cannot be built records its failure inside this
    // call, and that failure must come after running.
    setState(action.id, RunState::running());
    if (action.kindCase == SlideActionKindCase::apiRequest)
        runRequest(action, slide, registry, run);
    else
        runScript(action, slide, registry, run);
    return run;
}

void ActionRunner::runRequest(const SlideAction &action, const Slide &slide,
                              const QPointer<LiveWebViewRegistry> &registry, ActionRun *run)
{
    const APIRequestSpec &spec = action.request;
    QList<QNetworkCookie> cookies;
    if (spec.useProfileCookies) {
        // A URL that does not parse leaves the list empty, and makeRequest then reports the error.
        if (const auto url = parseAddress(spec.urlString.trimmed()))
            cookies = matchingCookies(m_cookies(slide.browserProfileId), *url);
    }
    auto built = makeRequest(spec, cookies);
    if (const auto *error = std::get_if<ActionRequestError>(&built)) {
        finish(action.id, RunState::failure(error->text));
        return run->finish();
    }
    // Taken from the typed rows, not the built request, whose Cookie row may be the profile's.
    const bool typedCookie =
        std::any_of(spec.headers.begin(), spec.headers.end(),
                    [](const HTTPHeaderField &header) { return sameName(header.name, u"Cookie"); });
    // Copied for the callback, since the action and slide are references that need not outlive
    // this call.
    const QUuid actionId = action.id;
    const QUuid slideId = slide.id;
    const bool reloads = action.reloadsLiveView;
    auto *exchange = new HttpExchange(
        &m_network, std::get<ActionRequest>(std::move(built)), std::move(cookies), typedCookie,
        spec.useProfileCookies, gatheredCookies(slide.browserProfileId),
        [this, run, registry, actionId, slideId, reloads](const Exchanged &exchanged) {
            if (exchanged.failure) {
                finish(actionId, RunState::failure(*exchanged.failure));
                return run->finish();
            }
            QString text = tr("HTTP %1 · %2 ms").arg(exchanged.status).arg(exchanged.milliseconds);
            if (const auto preview = responsePreview(exchanged.body);
                preview && !preview->isEmpty())
                text += u'\n' + isolatedText(*preview);
            // Any status from 400 up is a failure with the same text, such as "HTTP 404 · 120 ms"
            // followed by the body's preview.
            if (exchanged.status > 399) {
                finish(actionId, RunState::failure(text));
                return run->finish();
            }
            // Only a success reloads the live view.
            if (reloads)
                text += reloadLiveView(registry, slideId);
            finish(actionId, RunState::success(text));
            run->finish();
        },
        run);
    run->setCanceller([exchange] { exchange->cancel(); });
    exchange->start();
}

void ActionRunner::runScript(const SlideAction &action, const Slide &slide,
                             const QPointer<LiveWebViewRegistry> &registry, ActionRun *run)
{
    // Looked up when the action runs; a slide without an open live view fails at once.
    QWebEngineView *view = registry ? registry->webView(slide.id) : nullptr;
    if (!view) {
        finish(action.id, RunState::failure(tr("No live browser view for this slide")));
        return run->finish();
    }
    const QUuid actionId = action.id;
    const QUuid slideId = slide.id;
    const bool reloads = action.reloadsLiveView;
    // Owned by run as its parent. No canceller is set, so cancel() leaves the script running.
    new ScriptWatch(
        view->page(), action.script,
        [this, run, registry, actionId, slideId, reloads](RunState state) {
            // The state is taken by value so the reload suffix can be added to its text.
            if (state.kind == RunState::Kind::success && reloads)
                state.text += reloadLiveView(registry, slideId);
            finish(actionId, state);
            run->finish();
        },
        run);
}

std::variant<ActionRequest, ActionRequestError>
ActionRunner::makeRequest(const APIRequestSpec &spec, const QList<QNetworkCookie> &cookies)
{
    const QString addressText = spec.urlString.trimmed();
    if (addressText.isEmpty())
        return ActionRequestError{tr("URL is empty")};
    // addressWithoutPassword keeps a typed password out of the error text.
    const auto url = webURL(parseAddress(addressText));
    if (!url)
        return ActionRequestError{tr("\"%1\" isn't a valid http(s) URL")
                                      .arg(isolatedText(addressWithoutPassword(addressText)))};

    ActionRequest request;
    request.url = *url;
    // Upper-cased before the check, so "post" goes out as "POST".
    const QString method = spec.method.toUpper();
    if (!isToken(method))
        return ActionRequestError{
            tr("\"%1\" isn't a valid HTTP method").arg(isolatedText(singleLine(spec.method)))};
    request.method = method.toLatin1();

    for (const HTTPHeaderField &field : spec.headers) {
        // Rows with an empty name are skipped rather than refused.
        if (field.name.isEmpty())
            continue;
        if (!isToken(field.name))
            return ActionRequestError{
                tr("\"%1\" isn't a valid header name").arg(isolatedText(singleLine(field.name)))};
        if (containsLineBreak(field.value))
            return ActionRequestError{
                tr("The value of \"%1\" contains a line break").arg(field.name)};
        // Only a row whose name matches in the same letter case replaces the earlier value;
        // "Accept" and "accept" stay two rows.
        const auto same =
            std::find_if(request.headers.begin(), request.headers.end(),
                         [&field](const auto &entry) { return entry.first == field.name; });
        if (same != request.headers.end())
            same->second = field.value;
        else
            request.headers.append({field.name, field.value});
    }

    // A typed Cookie header wins over the profile's cookies; the two are never
    // merged.
    if (!cookies.isEmpty() && !request.header(u"Cookie"))
        request.headers.append({u"Cookie"_s, cookieHeaderValue(cookies)});

    // A body is sent only with methods other than GET and HEAD, and only when one was typed. It
    // defaults to JSON unless a Content-Type was typed in any case.
    if (request.method != "GET" && request.method != "HEAD" && !spec.body.isEmpty()) {
        if (!request.header(u"Content-Type"))
            request.headers.append({u"Content-Type"_s, u"application/json"_s});
        request.body = spec.body.toUtf8();
    }
    return request;
}

bool ActionRunner::cookieMatches(const QNetworkCookie &cookie, const QUrl &url)
{
    // A URL without a host matches no cookie.
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return false;
    const QString domain = cookie.domain().toLower();
    // Both sides are lower-cased. ".example.com" matches "example.com" and "api.example.com" but
    // not "badexample.com"; a domain without a leading dot matches only that exact host.
    const bool domainMatches = domain.startsWith(u'.')
                                   ? host == QStringView(domain).sliced(1) || host.endsWith(domain)
                                   : host == domain;
    if (!domainMatches)
        return false;

    if (!pathMatches(url.path(QUrl::FullyDecoded), cookie.path()))
        return false;

    // Secure cookies go only to https URLs.
    return !cookie.isSecure() || url.scheme().toLower() == u"https"_s;
}

std::optional<QString> ActionRunner::responsePreview(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(body);
    // Invalid UTF-8 is read again as Latin-1, which gives every byte a character.
    if (utf8.hasError())
        text = QString::fromLatin1(body);
    text = leadingGraphemes(text, 300);
    // Each whitespace character, newlines and tabs included, becomes one space; runs are not
    // merged, only trimmed at both ends below.
    for (QChar &c : text) {
        if (c.isSpace())
            c = u' ';
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    // A body of nothing but whitespace gives an empty string rather than nullopt, and runRequest
    // checks for both.
    return text.sliced(begin, end - begin);
}

} // namespace kestova
