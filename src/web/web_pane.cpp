#include "web/web_pane.h"

#include "model/slide_functions.h"
#include "resources/symbol_icons.h"
#include "ui/color_tokens.h"
#include "ui/font_tokens.h"
#include "ui/theme_style.h"
#include "web/live_web_view_registry.h"
#include "web/page_frame_watch.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace kestova {

namespace {

constexpr int failureSymbolSize = 24;

// Past it a page shows as it stands: longer than a page loaded ahead takes to
// draw its first frame on a busy machine, short enough that a step never
// seems lost.
std::chrono::milliseconds currentPaintWaitLimit{1500};

const QString greyScaleScriptName = QStringLiteral("kestova-grey-scale");
const QString greyScaleStyleId = QStringLiteral("kestova-grey-scale");

// On the root element the filter leaves fixed positioning of the page alone.
// At document creation there is no root element yet, so the style waits for
// it.
QString greyScaleSource()
{
    return QStringLiteral(
               "(function(){var id='%1';function add(){if(document.getElementById(id))return true;"
               "var root=document.documentElement;if(!root)return false;"
               "var s=document.createElement('style');s.id=id;"
               "s.textContent='html{filter:grayscale(1)!important}';"
               "(document.head||root).appendChild(s);return true;}"
               "if(!add()){var o=new MutationObserver(function(){if(add())o.disconnect();});"
               "o.observe(document,{childList:true,subtree:true});}})();")
        .arg(greyScaleStyleId);
}

QString removeGreyScaleSource()
{
    return QStringLiteral("(function(){var s=document.getElementById('%1');if(s)s.remove();})();")
        .arg(greyScaleStyleId);
}

// Whether a page's request for a new window takes the slide there: only when
// the user asked for it (a click or a key in the page or one of its frames,
// as a browser lets a page open pop-ups), and only where the slide's page
// may go by itself. An empty or blank window would replace the slide with
// nothing, and the engine itself never lets a page take its whole view to an
// inline document.
bool loadsInPlace(const QWebEngineNewWindowRequest &request, const WebPage &page)
{
    return request.isUserInitiated() && page.mayGoTo(request.requestedUrl());
}

QLabel *plainLabel(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor grey(const QColor &color, bool monochrome)
{
    if (!monochrome)
        return color;
    const int value = qGray(color.rgb());
    return QColor(value, value, value, color.alpha());
}

} // namespace

WebPaneServices WebPaneServices::shared()
{
    return {&WebProfileStore::shared(), &WebPrefetcher::shared()};
}

WebLoadingState::WebLoadingState(QWidget *parent)
    : QWidget(parent), m_spinner(new QProgressBar(this)),
      m_caption(plainLabel(monoCaptionFont(), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 6);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_caption);
    setMonochrome(false);
}

void WebLoadingState::setUrl(const QUrl &url)
{
    m_caption->setText(WebPane::loadingCaption(url));
}

void WebLoadingState::setMonochrome(bool monochrome)
{
    // In the colours of the white ground it shows on, whatever the widget
    // it was put in holds yet.
    QPalette spinnerPalette = m_spinner->palette();
    spinnerPalette.setColor(
        QPalette::Highlight,
        grey(WebPane::backdropPalette().color(QPalette::Highlight), monochrome));
    m_spinner->setPalette(spinnerPalette);
    setTextColor(m_caption, grey(secondaryTextColor().light(), monochrome));
}

QPalette WebPane::backdropPalette()
{
    QPalette backdrop = kitPalette(false);
    backdrop.setColor(QPalette::Window, Qt::white);
    return backdrop;
}

QString WebPane::loadingCaption(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    return host.isEmpty() ? addressWithoutPassword(url) : host;
}

WebPane::WebPane(const QUrl &url, const std::optional<QUuid> &profileId,
                 const std::optional<QUuid> &slideId, qreal zoom, const WebPaneWindow &window,
                 QWidget *parent, const WebPaneServices &services)
    : QWidget(parent), m_url(url), m_profileId(profileId), m_slideId(slideId), m_zoom(zoom),
      m_window(window), m_services(services), m_registry(window.liveWebViews),
      m_view(new QWebEngineView(this)), m_overlay(new QWidget(this))
{
    setAutoFillBackground(true);
    setPalette(backdropPalette());

    m_page = makePage();
    m_view->setPage(m_page);
    m_page->setZoomFactor(zoom);
    followPage();
    if (m_slideId && m_registry)
        m_registry->registerView(*m_slideId, m_view);

    auto *frameWatch = new PageFrameWatch(m_view);
    connect(frameWatch, &PageFrameWatch::pageShown, this, &WebPane::markPainted);
    connect(this, &WebPane::painted, frameWatch, &QObject::deleteLater);
    m_paintWait = new QTimer(this);
    m_paintWait->setSingleShot(true);
    connect(m_paintWait, &QTimer::timeout, this, &WebPane::markPainted);
    // The failure notice takes the page's place at once.
    connect(this, &WebPane::statusChanged, this, [this](const WebLoadStatus &status) {
        if (status.state == WebLoadStatus::State::failed)
            markPainted();
    });

    auto *overlayLayout = new QVBoxLayout(m_overlay);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    m_loadingBox = new WebLoadingState(m_overlay);
    overlayLayout->addWidget(m_loadingBox);

    m_failureBox = new QWidget(m_overlay);
    auto *failureLayout = new QVBoxLayout(m_failureBox);
    failureLayout->setContentsMargins(24, 24, 24, 24);
    failureLayout->setSpacing(8);
    m_failureIcon = new QLabel(m_failureBox);
    m_failureIcon->setAlignment(Qt::AlignCenter);
    failureLayout->addWidget(m_failureIcon);
    m_failureHeadline = plainLabel(headingFont(), m_failureBox);
    m_failureHeadline->setText(tr("Couldn’t load page"));
    failureLayout->addWidget(m_failureHeadline);
    m_failureMessage = plainLabel(captionFont(), m_failureBox);
    m_failureMessage->setWordWrap(true);
    failureLayout->addWidget(m_failureMessage);
    m_failureAddress = plainLabel(monoCaptionFont(), m_failureBox);
    failureLayout->addWidget(m_failureAddress);
    overlayLayout->addWidget(m_failureBox);

    setMonochrome(false);
    applyStatus(m_status);

    // A page the prefetcher loaded is shown as it is; one that is still
    // loading keeps loading. Anything else (fresh, or a failed load ahead)
    // loads now.
    const WebLoadStatus::State adoptedState = m_page->loadStatus().state;
    if (adoptedState == WebLoadStatus::State::loading ||
        adoptedState == WebLoadStatus::State::loaded) {
        followPageStatus();
    } else {
        load();
    }
}

void WebPane::load()
{
    m_page->loadSlideAddress(m_url);
    followPageStatus();
}

WebPane::~WebPane()
{
    if (m_slideId && m_registry)
        m_registry->unregister(m_view, *m_slideId);
    m_page->disconnect(this);
    removeGreyScale();
    // The view lets go of the page before anyone else takes it.
    delete m_view;
    m_view = nullptr;
    bool kept = false;
    if (m_prefetchKey && m_window.windowId)
        kept = m_services.prefetcher->giveBack(m_page, *std::exchange(m_prefetchKey, {}),
                                               *m_window.windowId);
    if (!kept) {
        m_page->triggerAction(QWebEnginePage::Stop);
        delete m_page;
    }
}

void WebPane::followPage()
{
    connect(m_page, &WebPage::loadStatusChanged, this, &WebPane::onPageStatusChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            &WebPane::onRenderProcessTerminated);
    // A request for a new window opens none: the page goes there itself, or
    // nowhere.
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                if (loadsInPlace(request, *m_page))
                    m_page->load(request.requestedUrl());
            });
    // Never inside the page's own call.
    connect(m_page, &WebPage::navigationMovedOut, this, &WebPane::moveToCurrentStorage,
            Qt::QueuedConnection);
}

void WebPane::moveToCurrentStorage(const QUrl &url)
{
    WebPage *left = std::exchange(m_page, m_services.store->createPage(m_profileId, this));
    left->disconnect(this);
    m_page->setZoomFactor(m_zoom);
    followPage();
    m_view->setPage(m_page);
    if (m_monochrome)
        applyGreyScale();
    left->triggerAction(QWebEnginePage::Stop);
    delete left;
    m_recovering = false;
    m_page->loadSlideAddress(m_url, url);
    followPageStatus();
}

WebPage *WebPane::makePage()
{
    if (m_window.windowId) {
        const PrefetchKey key{m_url, m_profileId};
        WebPage *adopted = m_services.prefetcher->adopt(key, *m_window.windowId);
        m_prefetchKey = key;
        if (adopted) {
            adopted->setParent(this);
            return adopted;
        }
    }
    return m_services.store->createPage(m_profileId, this);
}

void WebPane::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    releasePrefetchClaim();
    m_recovering = false;
    load();
}

void WebPane::setZoom(qreal zoom)
{
    // The engine reads its factor back through a zoom level, not exactly as
    // set, so the pane compares with what it set last.
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    m_page->setZoomFactor(zoom);
}

void WebPane::setMonochrome(bool monochrome)
{
    const bool changed = monochrome != m_monochrome;
    m_monochrome = monochrome;
    m_loadingBox->setMonochrome(monochrome);
    m_failureIcon->setPixmap(symbolPixmap(u"exclamationmark.triangle.fill", failureSymbolSize,
                                          grey(QColor(255, 149, 0), monochrome),
                                          devicePixelRatioF()));
    setTextColor(m_failureHeadline, grey(primaryTextColor().light(), monochrome));
    setTextColor(m_failureMessage, grey(secondaryTextColor().light(), monochrome));
    setTextColor(m_failureAddress, grey(tertiaryTextColor().light(), monochrome));
    if (!changed)
        return;
    if (monochrome)
        applyGreyScale();
    else
        removeGreyScale();
}

void WebPane::setLoadTimeout(std::chrono::milliseconds timeout)
{
    m_page->setLoadTimeout(timeout);
}

std::chrono::milliseconds WebPane::paintWaitLimit()
{
    return currentPaintWaitLimit;
}

void WebPane::setPaintWaitLimit(std::chrono::milliseconds limit)
{
    currentPaintWaitLimit = limit;
}

void WebPane::markPainted()
{
    if (m_painted)
        return;
    m_painted = true;
    m_paintWait->stop();
    emit painted();
}

void WebPane::postStatus(const WebLoadStatus &status)
{
    // Never during the change that caused it.
    QTimer::singleShot(0, this, [this, status] { applyStatus(status); });
}

void WebPane::followPageStatus()
{
    // The page's state when it shows, not when it was told: a state of a
    // load the page has left since never shows under the pane's address.
    QTimer::singleShot(0, this, [this] { applyStatus(m_page->loadStatus()); });
}

void WebPane::applyStatus(const WebLoadStatus &status)
{
    const bool changed = status != m_status;
    m_status = status;
    const bool failed = status.state == WebLoadStatus::State::failed;
    const bool loading =
        status.state == WebLoadStatus::State::idle || status.state == WebLoadStatus::State::loading;
    m_loadingBox->setUrl(m_url);
    m_failureMessage->setText(status.message);
    m_failureAddress->setText(addressWithoutPassword(m_url));
    // A failed load shows its notice in place of the page it was to replace,
    // until a load succeeds again.
    if (failed || status.state == WebLoadStatus::State::loaded)
        m_view->setVisible(!failed);
    m_loadingBox->setVisible(loading);
    m_failureBox->setVisible(failed);
    m_overlay->setVisible(loading || failed);
    placeOverlay();
    if (changed)
        emit statusChanged(m_status);
}

void WebPane::onPageStatusChanged(const WebLoadStatus &status)
{
    if (status.state == WebLoadStatus::State::loaded)
        m_recovering = false;
    followPageStatus();
}

void WebPane::onRenderProcessTerminated()
{
    // A page that kills its renderer on every load would otherwise be
    // reloaded for ever.
    if (m_recovering) {
        m_recovering = false;
        postStatus({WebLoadStatus::State::failed, tr("The page stopped responding.")});
        return;
    }
    m_recovering = true;
    m_page->triggerAction(QWebEnginePage::Reload);
}

void WebPane::releasePrefetchClaim()
{
    if (m_prefetchKey && m_window.windowId)
        m_services.prefetcher->noteLeftStage(*std::exchange(m_prefetchKey, {}), *m_window.windowId);
}

void WebPane::applyGreyScale()
{
    QWebEngineScript script;
    script.setName(greyScaleScriptName);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(greyScaleSource());
    m_page->scripts().insert(script);
    m_page->runJavaScript(greyScaleSource(), QWebEngineScript::ApplicationWorld);
}

void WebPane::removeGreyScale()
{
    const QList<QWebEngineScript> scripts = m_page->scripts().find(greyScaleScriptName);
    if (scripts.isEmpty())
        return;
    for (const QWebEngineScript &script : scripts)
        m_page->scripts().remove(script);
    m_page->runJavaScript(removeGreyScaleSource(), QWebEngineScript::ApplicationWorld);
}

void WebPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The engine draws nothing of a page before its view is shown.
    if (!m_painted && !m_paintWait->isActive())
        m_paintWait->start(currentPaintWaitLimit);
}

void WebPane::resizeEvent(QResizeEvent *)
{
    m_view->setGeometry(rect());
    placeOverlay();
}

void WebPane::placeOverlay()
{
    const QSize size = m_overlay->sizeHint().boundedTo(this->size());
    m_overlay->setGeometry(
        QRect(QPoint(0, 0), size).translated(rect().center() - QRect(QPoint(0, 0), size).center()));
    m_overlay->raise();
}

} // namespace kestova
