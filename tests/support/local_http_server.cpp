#include "local_http_server.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace kestova::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The first byte of a TLS handshake record; no HTTP request starts with it.
constexpr char tlsHandshake = 0x16;

} // namespace

void detail::SocketServer::incomingConnection(qintptr descriptor)
{
    if (!tls)
        return QTcpServer::incomingConnection(descriptor);
    auto *socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    addPendingConnection(socket);
}

QByteArray LocalHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QUrl LocalHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

QUrl LocalHttpServer::secureUrl(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LocalHttpServer::enableTls(const QSslCertificate &certificate, const QSslKey &key)
{
    m_certificate = certificate;
    m_key = key;
    m_server.tls = true;
}

LocalHttpServer::Request LocalHttpServer::lastRequestTo(const QByteArray &path) const
{
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->target.split('?').first() == path)
            return *it;
    }
    return {};
}

void LocalHttpServer::setRoute(const QByteArray &path, const Response &response)
{
    setRoute(path, [response](const Request &) { return response; });
}

void LocalHttpServer::setRoute(const QByteArray &path, Responder responder)
{
    m_routes.insert(path, std::move(responder));
}

void LocalHttpServer::setRoute(const QByteArray &path, const QByteArray &body,
                               const QByteArray &contentType)
{
    setRoute(path, Response{.headers = {{"Content-Type", contentType}}, .body = body});
}

void LocalHttpServer::read(QTcpSocket *socket)
{
    auto *tlsSocket = qobject_cast<QSslSocket *>(socket);
    if (tlsSocket && tlsSocket->mode() == QSslSocket::UnencryptedMode &&
        m_buffers.value(socket).isEmpty()) {
        char first = 0;
        if (tlsSocket->peek(&first, 1) == 1 && first == tlsHandshake) {
            tlsSocket->setLocalCertificate(m_certificate);
            tlsSocket->setPrivateKey(m_key);
            tlsSocket->startServerEncryption();
            return;
        }
    }
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = request.headers.last().second.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer.size() - bodyStart < contentLength)
        return;
    request.body = buffer.mid(bodyStart, contentLength);
    request.encrypted = tlsSocket && tlsSocket->isEncrypted();
    buffer.clear();

    m_requests.append(request);
    emit requestReceived(request);
    answer(socket, request);
}

void LocalHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    const qsizetype query = request.target.indexOf('?');
    const QByteArray path = query < 0 ? request.target : request.target.left(query);
    const auto route = m_routes.constFind(path);
    const Response response =
        route != m_routes.cend() ? (*route)(request) : Response{.status = 404};
    if (response.neverAnswer)
        return;

    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                       reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        reply += name + ": " + value + "\r\n";
    reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    if (request.method != "HEAD")
        reply += response.body;
    const auto send = [socket, reply] {
        socket->write(reply);
        socket->disconnectFromHost();
    };
    if (response.answerDelay.count() > 0)
        QTimer::singleShot(response.answerDelay, socket, send);
    else
        send();
}

} // namespace kestova::test
