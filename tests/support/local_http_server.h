#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

#include <chrono>
#include <functional>
#include <utility>

namespace kestova::test {

namespace detail {

// Gives each connection a socket that can turn to TLS while `tls` is on.
class SocketServer : public QTcpServer
{
public:
    bool tls = false;

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace detail

// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers with a
// fixed response, and every request that arrives is recorded. Every answer
// closes its connection.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Keeps the connection open without ever answering, like a server
        // that hangs.
        bool neverAnswer = false;
        // Answers only after this long, like a slow server.
        std::chrono::milliseconds answerDelay{0};
        // Sends the status line and headers, then nothing more on an open
        // connection, like a server that hangs in the middle of its answer.
        bool stallAfterHeaders = false;
        // Holds this answer under that name until releaseAnswers(name), as
        // holdAnswers() holds the answers to a path: two requests to one
        // path can then be answered in the order a test needs.
        QByteArray heldAs;
        // Of an answer held (by its path or its name): sends the status line
        // and headers at once and holds only the body, like a server that
        // sends its page long after its headers.
        bool bodyHeld = false;
    };

    struct Request
    {
        QByteArray method;
        // The path with its query, as sent.
        QByteArray target;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Whether it came over TLS.
        bool encrypted = false;

        // The value of the first header of that name (case-insensitive), or
        // an empty array.
        QByteArray header(const QByteArray &name) const;
    };

    // Starts listening on a free port of 127.0.0.1.
    explicit LocalHttpServer(QObject *parent = nullptr);

    bool isListening() const { return m_server.isListening(); }
    // Takes no more connections, like a server that went down; answers under
    // way still go out.
    void stop() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port><path>".
    QUrl url(const QString &path) const;
    // "http://<host>:<port><path>": with a host below "localhost", which the
    // engine takes to the loopback address, a site of its own.
    QUrl url(const QString &path, const QString &host) const;
    // "https://127.0.0.1:<port><path>".
    QUrl secureUrl(const QString &path) const;
    // Answers TLS too, on the same port and with the same routes: a
    // connection that opens with a TLS handshake gets one with this
    // certificate, any other is served in plain text as before.
    void enableTls(const QSslCertificate &certificate, const QSslKey &key);

    // What `path` (without its query) answers; paths without a route answer
    // 404.
    void setRoute(const QByteArray &path, const Response &response);
    // A 200 answer with that body and content type.
    void setRoute(const QByteArray &path, const QByteArray &body, const QByteArray &contentType);
    // An answer made for each request, like a server that reads its
    // requests' headers.
    using Responder = std::function<Response(const Request &request)>;
    void setRoute(const QByteArray &path, Responder responder);

    // HTTP authentication a route may ask for: Basic, or Digest (MD5,
    // "auth" quality of protection).
    enum class AuthScheme { basic, digest };
    // Answers `inside` to a request that signs in as `user` with `password`
    // by `scheme`, and 401 with that scheme's challenge (realm "kestova") and
    // the body "SIGN IN" to any other.
    static Responder signInRequired(AuthScheme scheme, const QByteArray &user,
                                    const QByteArray &password, const Response &inside);

    // Holds the answers to requests for `path` (without its query) until
    // releaseAnswers(), like a server slow to answer for as long as a test
    // needs.
    void holdAnswers(const QByteArray &path);
    // Sends the answers held, and holds none from now on.
    void releaseAnswers();
    // Sends the answers held for `path`, or under that name (see
    // Response::heldAs), and holds none for that path from now on.
    void releaseAnswers(const QByteArray &path);

    const QList<Request> &requests() const { return m_requests; }
    // Drops the requests recorded so far, so that a long run does not grow
    // with them; `requestReceived` still reports each new one.
    void forgetRequests() { m_requests.clear(); }
    // The newest request for `path` (without its query), or an empty one. A
    // page's own requests (its icon) may come after the one a test awaits.
    Request lastRequestTo(const QByteArray &path) const;

signals:
    void requestReceived(const kestova::test::LocalHttpServer::Request &request);

private:
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    detail::SocketServer m_server;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QByteArray, Responder> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    QSet<QByteArray> m_heldPaths;
    // Each with the path it answers, or the name it is held under.
    QList<std::pair<QByteArray, std::function<void()>>> m_heldAnswers;
};

} // namespace kestova::test
