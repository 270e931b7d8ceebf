#pragma once

// The fixture of the tests that show a page in a web pane: a local server
// with two pages, a profile store, a prefetcher and a registry, and panes
// that note each state they go through.

#include "web/live_web_view_registry.h"
#include "web/web_pane.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

#include "web_test_support.h"

#include <QLabel>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace kestova::test {

inline const QByteArray pageBody = "<html><body style='background:#fff'>page</body></html>";

class WebPaneTest : public WebProfileTest
{
protected:
    WebPaneTest()
    {
        for (const QByteArray path : {"/a", "/b"})
            m_server.setRoute(path, pageBody, "text/html");
    }

    ~WebPaneTest() override
    {
        m_panes.clear();
        m_prefetcher.reset();
    }

    WebPane *makePane(const char *path, std::optional<QUuid> windowId, qreal zoom = 1.0,
                      std::optional<QUuid> profileId = std::nullopt)
    {
        return makePane(m_server.url(QString::fromLatin1(path)), windowId, zoom, profileId);
    }

    WebPane *makePane(const QUrl &url, std::optional<QUuid> windowId, qreal zoom = 1.0,
                      std::optional<QUuid> profileId = std::nullopt)
    {
        auto pane = std::make_unique<WebPane>(url, profileId, m_slide, zoom,
                                              WebPaneWindow{windowId, &m_registry}, nullptr,
                                              WebPaneServices{&m_store, m_prefetcher.get()});
        pane->resize(400, 300);
        QObject::connect(pane.get(), &WebPane::statusChanged, pane.get(),
                         [this](const WebLoadStatus &status) { m_statuses.append(status.state); });
        m_panes.push_back(std::move(pane));
        return m_panes.back().get();
    }

    void closePane(WebPane *pane)
    {
        std::erase_if(m_panes, [pane](const auto &held) { return held.get() == pane; });
    }

    int requestsFor(const QByteArray &path) const { return int(pagePaths(m_server).count(path)); }

    static QLabel *label(WebPane *pane, const QString &text)
    {
        for (QLabel *label : pane->findChildren<QLabel *>()) {
            if (label->text() == text && label->isVisibleTo(pane))
                return label;
        }
        return nullptr;
    }

    LocalHttpServer m_server;
    WebProfileStore m_store;
    std::unique_ptr<WebPrefetcher> m_prefetcher = std::make_unique<WebPrefetcher>(m_store);
    LiveWebViewRegistry m_registry;
    const QUuid m_window = QUuid::createUuid();
    const QUuid m_slide = QUuid::createUuid();
    QList<WebLoadStatus::State> m_statuses;
    std::vector<std::unique_ptr<WebPane>> m_panes;
};

} // namespace kestova::test
