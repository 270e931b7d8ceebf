#pragma once

#include "web/prefetch_key.h"
#include "web/web_page.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QProgressBar;
class QTimer;
class QWebEngineView;

namespace kestova {

class LiveWebViewRegistry;
class WebPrefetcher;
class WebProfileStore;

// Where a pane gets its page from and where it gives it back.
struct WebPaneServices
{
    WebProfileStore *store = nullptr;
    WebPrefetcher *prefetcher = nullptr;

    // The application's shared store and prefetcher.
    static WebPaneServices shared();

    bool operator==(const WebPaneServices &) const = default;
};

// What a pane needs of the deck window it is shown in; empty outside one.
struct WebPaneWindow
{
    std::optional<QUuid> windowId;
    LiveWebViewRegistry *liveWebViews = nullptr;

    bool operator==(const WebPaneWindow &) const = default;
};

// What shows while a page loads: a spinner over the host the page comes
// from (see WebPane::loadingCaption), in the colours of the pane's white
// ground.
class WebLoadingState : public QWidget
{
    Q_OBJECT

public:
    explicit WebLoadingState(QWidget *parent = nullptr);

    void setUrl(const QUrl &url);
    // Grey, as the page is in the monochrome theme.
    void setMonochrome(bool monochrome);

private:
    QProgressBar *m_spinner;
    QLabel *m_caption;
};

// Shows one web slide's live page on a white backdrop, with a small overlay
// for loading and failure. The pane owns its page while it is on screen: it
// takes it over from the prefetcher when the page was loaded ahead, or makes
// it in the slide's browser profile, and on destruction offers it back or
// stops and deletes it. A change of address or zoom updates the pane in place;
// a change of profile needs a new pane. It tells when it has drawn its page,
// so that what it replaces can stay on screen until then.
class WebPane : public QWidget
{
    Q_OBJECT

public:
    WebPane(const QUrl &url, const std::optional<QUuid> &profileId,
            const std::optional<QUuid> &slideId, qreal zoom, const WebPaneWindow &window,
            QWidget *parent = nullptr, const WebPaneServices &services = WebPaneServices::shared());
    ~WebPane() override;

    // Loads the new address into the same page; the same address again does
    // nothing.
    void setUrl(const QUrl &url);
    void setZoom(qreal zoom);
    // Draws the page and the overlay in grey.
    void setMonochrome(bool monochrome);
    // How long a load may go without its document beginning to arrive.
    void setLoadTimeout(std::chrono::milliseconds timeout);

    // Whether the pane has drawn its page: a frame of the page is on screen,
    // or the pane shows why there is none, or it has been shown for
    // `paintWaitLimit` without one, and shows the page as it stands.
    bool isPainted() const { return m_painted; }
    static std::chrono::milliseconds paintWaitLimit();
    static void setPaintWaitLimit(std::chrono::milliseconds limit);

    const QUrl &url() const { return m_url; }
    const std::optional<QUuid> &profileId() const { return m_profileId; }
    WebLoadStatus status() const { return m_status; }
    QWebEngineView *view() const { return m_view; }
    WebPage *page() const { return m_page; }
    QWidget *overlay() const { return m_overlay; }
    // The text shown under the spinner while the page loads.
    static QString loadingCaption(const QUrl &url);
    // The page's ground, white in every theme: what shows over it is drawn
    // in the light appearance, on a dark deck's slide too.
    static QPalette backdropPalette();

signals:
    void statusChanged(const kestova::WebLoadStatus &status);
    // Once, when the pane has drawn its page.
    void painted();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WebPage *makePage();
    void followPage();
    // Loads the pane's address, or shows at once why it cannot.
    void load();
    // Makes `url` in a new page of the profile's current storage, in place
    // of the page that a clearing left in the old one.
    void moveToCurrentStorage(const QUrl &url);
    void postStatus(const WebLoadStatus &status);
    // Shows the page's state, on a later turn.
    void followPageStatus();
    void applyStatus(const WebLoadStatus &status);
    void onPageStatusChanged(const WebLoadStatus &status);
    void onRenderProcessTerminated();
    void releasePrefetchClaim();
    void applyGreyScale();
    void removeGreyScale();
    void placeOverlay();
    void markPainted();

    QUrl m_url;
    std::optional<QUuid> m_profileId;
    std::optional<QUuid> m_slideId;
    qreal m_zoom;
    WebPaneWindow m_window;
    WebPaneServices m_services;
    std::optional<PrefetchKey> m_prefetchKey;
    QPointer<LiveWebViewRegistry> m_registry;
    bool m_monochrome = false;
    // A reload after the renderer died is under way; dying again fails.
    bool m_recovering = false;
    WebLoadStatus m_status;
    QWebEngineView *m_view;
    WebPage *m_page;
    QWidget *m_overlay;
    WebLoadingState *m_loadingBox;
    QWidget *m_failureBox;
    QLabel *m_failureIcon;
    QLabel *m_failureHeadline;
    QLabel *m_failureMessage;
    QLabel *m_failureAddress;
    QTimer *m_paintWait;
    bool m_painted = false;
};

} // namespace kestova
