#include "web/live_web_view_registry.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

using namespace kestova;

namespace {

// Answers every request on 127.0.0.1 with a small page naming its path, and
// keeps the paths of the pages asked for.
class PageServer : public QObject
{
public:
    PageServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &PageServer::answer);
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    const QByteArrayList &pagePaths() const { return m_pagePaths; }

private:
    void answer()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                const QByteArray path = request.split(' ').value(1);
                if (path != "/favicon.ico")
                    m_pagePaths.append(path);
                const QByteArray body = "<html><body>" + path + "</body></html>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              body);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QByteArrayList m_pagePaths;
};

bool load(QWebEngineView &view, const QUrl &url)
{
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.load(url);
    return finished.wait(10'000) && finished.first().first().toBool();
}

Slide webSlide(std::optional<QUrl> url)
{
    Slide slide = newSlide(SlideLayout::web);
    slide.url = std::move(url);
    return slide;
}

} // namespace

TEST(LiveWebViewRegistry, HoldsViewsWeaklyAndKeepsNewerRegistrations)
{
    LiveWebViewRegistry registry;
    const QUuid slideId = QUuid::createUuid();
    auto older = std::make_unique<QWebEngineView>();
    auto newer = std::make_unique<QWebEngineView>();

    EXPECT_EQ(registry.webView(slideId), nullptr);
    registry.registerView(slideId, older.get());
    registry.registerView(slideId, newer.get());
    EXPECT_EQ(registry.webView(slideId), newer.get());

    // The older pane going away must not take the newer pane's entry with it.
    registry.unregister(older.get(), slideId);
    EXPECT_EQ(registry.webView(slideId), newer.get());
    registry.unregister(newer.get(), slideId);
    EXPECT_EQ(registry.webView(slideId), nullptr);

    registry.registerView(slideId, older.get());
    older.reset();
    EXPECT_EQ(registry.webView(slideId), nullptr);
}

TEST(LiveWebViewRegistry, ReloadReturnsTheLiveViewToTheSlideAddress)
{
    PageServer server;
    LiveWebViewRegistry registry;
    QWebEngineView view;
    const Slide slide = webSlide(server.url(QStringLiteral("/start")));
    registry.registerView(slide.id, &view);
    ASSERT_TRUE(load(view, *slide.url));
    ASSERT_TRUE(load(view, server.url(QStringLiteral("/elsewhere"))));

    // Neither a slide without an address nor one without a live view loads
    // anything.
    Slide withoutAddress = webSlide(std::nullopt);
    withoutAddress.id = slide.id;
    registry.reload(withoutAddress);
    registry.reload(webSlide(server.url(QStringLiteral("/other-slide"))));

    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    registry.reload(slide);
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(view.url(), *slide.url);
    EXPECT_EQ(server.pagePaths(), (QByteArrayList{"/start", "/elsewhere", "/start"}));
}
