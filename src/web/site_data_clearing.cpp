#include "web/site_data_clearing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>

namespace kestova {

using namespace Qt::StringLiterals;

namespace {

// The only document the frontend page loads. Qt binds the DevTools
// frontend's connection to the engine only to this address.
const QUrl frontendDocument(u"devtools://devtools/bundled/inspector.html"_s);

// The frontend page's console lines that carry an answer start so.
const QString answerMark = u"kestova-devtools-answer "_s;

// The storage kinds of `Storage.clearDataForOrigin` that sites keep data
// in, cookies aside; given without an origin, every origin is cleared.
const QString storedKinds = u"local_storage,indexeddb,cache_storage,service_workers,websql,"
                            "file_systems"_s;

// Empties the HTTP cache (without the network-context reset that
// QWebEngineProfile::clearHttpCache does, which would cut the loads of the
// pages on screen); the engine does it on its network thread.
const QString clearHttpCache = u"Network.clearBrowserCache"_s;

// What each clearing asks of the engine: every site's stored data, and the
// HTTP cache.
const QList<std::pair<QString, QJsonObject>> &commands()
{
    static const QList<std::pair<QString, QJsonObject>> list{
        {u"Storage.clearDataForOrigin"_s,
         QJsonObject{{u"origin"_s, QString()}, {u"storageTypes"_s, storedKinds}}},
        {clearHttpCache, QJsonObject{}},
    };
    return list;
}

// Run in the frontend's document, where the engine's DevTools bindings
// define InspectorFrontendHost: sends one protocol message, and reports
// every answer with an identifier on the console (the frontend's own
// scripts, which would take the answers, never load).
QString sendScript(int id, const QString &method, const QJsonObject &params)
{
    const QJsonObject message{{u"id"_s, id}, {u"method"_s, method}, {u"params"_s, params}};
    return uR"JS((() => {
if (!window.__kestovaAnswers) {
  window.__kestovaAnswers = true;
  const report = (text) => {
    let answer = null;
    try { answer = typeof text === 'string' ? JSON.parse(text) : text; } catch (e) { return; }
    if (answer && typeof answer.id === 'number')
      console.log('%1' + answer.id + (answer.error ? ' error' : ' ok'));
  };
  let pending = '', expected = 0;
  const handlers = {
    dispatchMessage: (text) => report(text),
    dispatchMessageChunk: (chunk, size) => {
      if (size) { pending = ''; expected = size; }
      pending += chunk;
      if (pending.length >= expected) { const text = pending; pending = ''; report(text); }
    },
  };
  window.InspectorFrontendAPI = new Proxy(handlers, {get: (all, name) => all[name] || (() => {})});
}
InspectorFrontendHost.sendMessageToBackend(JSON.stringify(%2));
})())JS"_s.arg(answerMark,
               QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// The frontend page loads its document and nothing else: none of the
// frontend's own scripts, and nothing from the network.
class FrontendDocumentOnly : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl() != frontendDocument)
            info.block(true);
    }
};

std::function<SiteDataEraser::TestAnswer(const QString &)> g_testAnswers;

SiteDataEraser::TestAnswer testAnswer(const QString &method)
{
    return g_testAnswers ? g_testAnswers(method) : SiteDataEraser::TestAnswer::given;
}

} // namespace

class SiteDataEraser::FrontendPage : public QWebEnginePage
{
public:
    FrontendPage(QWebEngineProfile *profile, SiteDataEraser *eraser)
        : QWebEnginePage(profile), m_eraser(eraser)
    {
        setUrlRequestInterceptor(&m_interceptor);
    }

    ~FrontendPage() override { setUrlRequestInterceptor(nullptr); }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        if (!message.startsWith(answerMark))
            return;
        const QStringList parts = message.mid(answerMark.size()).split(u' ');
        bool isNumber = false;
        const int id = parts.value(0).toInt(&isNumber);
        if (isNumber)
            m_eraser->answered(id, parts.value(1) == u"ok");
    }

private:
    SiteDataEraser *m_eraser;
    FrontendDocumentOnly m_interceptor;
};

SiteDataClearing::SiteDataClearing(QWebEnginePage *inspected, std::function<bool()> cutConnections,
                                   QObject *parent)
    : QObject(parent), m_inspected(inspected), m_cutConnections(std::move(cutConnections))
{}

SiteDataClearing::~SiteDataClearing()
{
    delete m_inspected;
}

void SiteDataClearing::finish(bool cleared)
{
    if (m_finished)
        return;
    m_finished = true;
    m_cleared = cleared;
    delete m_inspected;
    // Never inside the call that ended it.
    QTimer::singleShot(0, this, [this] {
        emit finished(m_cleared);
        deleteLater();
    });
}

SiteDataEraser::SiteDataEraser(QObject *parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        // A frontend that did not answer may be broken: the next clearing
        // makes a new one.
        dropFrontend();
        finishCurrent(false);
    });
    // Should a message reach the engine before the frontend is connected to
    // it, it is lost: unanswered commands are sent again.
    m_resend.setInterval(1'000);
    connect(&m_resend, &QTimer::timeout, this, &SiteDataEraser::send);
}

SiteDataEraser::~SiteDataEraser()
{
    if (m_frontend)
        m_frontend->setInspectedPage(nullptr);
    delete m_frontend;
    delete m_profile;
}

SiteDataClearing *SiteDataEraser::clear(QWebEnginePage *inspected,
                                        std::function<bool()> cutConnections)
{
    auto *clearing = new SiteDataClearing(inspected, std::move(cutConnections), this);
    m_queue.append(clearing);
    QTimer::singleShot(0, this, &SiteDataEraser::startNext);
    return clearing;
}

void SiteDataEraser::setAnswersForTesting(std::function<TestAnswer(const QString &)> answer)
{
    g_testAnswers = std::move(answer);
}

void SiteDataEraser::startNext()
{
    if (m_current)
        return;
    while (!m_queue.isEmpty() && !m_current)
        m_current = m_queue.takeFirst();
    if (!m_current)
        return;
    if (!m_current->m_inspected) {
        finishCurrent(false);
        return;
    }
    if (!m_frontend) {
        // Off the record: the frontend keeps nothing on disk.
        m_profile = new QWebEngineProfile(this);
        m_frontend = new FrontendPage(m_profile, this);
        connect(m_frontend, &QWebEnginePage::loadFinished, this, &SiteDataEraser::frontendLoaded);
    }
    m_frontendReady = false;
    m_sent.clear();
    m_pending.clear();
    for (const auto &[method, params] : commands())
        m_pending.insert(method);
    m_limit.start(frontendTimeout);
    // The frontend loads its document again for each page it inspects.
    m_frontend->setInspectedPage(m_current->m_inspected);
}

void SiteDataEraser::frontendLoaded(bool ok)
{
    if (!m_current || m_frontendReady)
        return;
    if (!ok || m_frontend->url() != frontendDocument) {
        dropFrontend();
        finishCurrent(false);
        return;
    }
    m_frontendReady = true;
    m_limit.start(answerTimeout);
    send();
    m_resend.start();
}

void SiteDataEraser::send()
{
    if (!m_current || !m_frontendReady)
        return;
    for (const auto &[method, params] : commands()) {
        if (!m_pending.contains(method))
            continue;
        const int id = m_nextId++;
        m_sent.insert(id, method);
        const bool refused = testAnswer(method) == TestAnswer::refused;
        m_frontend->runJavaScript(sendScript(id, refused ? method + u"Refused"_s : method, params),
                                  QWebEngineScript::MainWorld);
    }
}

void SiteDataEraser::answered(int id, bool ok)
{
    if (!m_current || !m_sent.contains(id))
        return;
    const QString method = m_sent.value(id);
    if (testAnswer(method) == TestAnswer::never)
        return;
    if (!ok) {
        m_pending.clear();
        m_sent.clear();
        // Never inside the frontend page's own call.
        QTimer::singleShot(0, this, [this] { finishCurrent(false); });
        return;
    }
    m_pending.remove(method);
    if (m_pending.isEmpty()) {
        m_sent.clear();
        QTimer::singleShot(0, this, [this, clearing = m_current] {
            if (m_current == clearing)
                emptied();
        });
    }
}

void SiteDataEraser::emptied()
{
    const std::function<bool()> cut = std::exchange(m_current->m_cutConnections, {});
    if (!cut || !cut()) {
        finishCurrent(true);
        return;
    }
    // Taken up on the engine's network thread after it has let go of the
    // connections cut (see clear()); the cache is empty already.
    m_pending.insert(clearHttpCache);
    m_limit.start(answerTimeout);
    send();
}

void SiteDataEraser::finishCurrent(bool cleared)
{
    m_limit.stop();
    m_resend.stop();
    m_frontendReady = false;
    SiteDataClearing *clearing = std::exchange(m_current, nullptr);
    if (m_frontend)
        m_frontend->setInspectedPage(nullptr);
    if (clearing) {
        if (const std::function<bool()> cut = std::exchange(clearing->m_cutConnections, {}))
            cut();
        clearing->finish(cleared);
    }
    QTimer::singleShot(0, this, &SiteDataEraser::startNext);
}

void SiteDataEraser::dropFrontend()
{
    FrontendPage *page = std::exchange(m_frontend, nullptr);
    QWebEngineProfile *profile = std::exchange(m_profile, nullptr);
    if (!page)
        return;
    page->disconnect(this);
    page->setInspectedPage(nullptr);
    // The profile goes after its page, and neither inside the page's own
    // call.
    connect(page, &QObject::destroyed, profile, &QObject::deleteLater);
    page->deleteLater();
}

} // namespace kestova
