/*
 * Serves HTTP/1.1 on the loopback address for tests. Each accepted socket is parented to the
 * server, and readyRead calls read. read gathers bytes per socket in m_buffers until the headers
 * and the Content-Length body have arrived, then parses a Request, records it, emits
 * requestReceived and calls answer. answer looks up the route by the path without its query and
 * sends the reply at once, after a delay, or later from m_heldAnswers when releaseAnswers runs.
 * With TLS on, SocketServer hands out QSslSocket objects, and read starts encryption on those
 * whose first byte opens a handshake.
 */
#include "local_http_server.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace kestova::test {

namespace {

// Codes not listed here get the phrase "Status"; clients read the number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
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

// The challenge and the check in signsIn share this realm and nonce, so a client that answers the
// challenge passes the check.
const QByteArray authRealm = "kestova";
const QByteArray digestNonce = "d1a9e5c0b7f3";

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The parameters of a Digest authorization, unquoted.
QHash<QByteArray, QByteArray> digestParameters(const QByteArray &authorization)
{
    QHash<QByteArray, QByteArray> parameters;
    static const QRegularExpression parameter(
        QString::fromLatin1(R"re((\w+)=(?:"([^"]*)"|([^\s,]+)))re"));
    // Skips the seven characters of "Digest ". Only one of captures 2 and 3 matches, quoted or
    // bare, so joining them gives the value: nc=00000001 yields "00000001". A name given twice
    // keeps its last value.
    auto matches = parameter.globalMatch(QString::fromLatin1(authorization.mid(7)));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        parameters.insert(match.captured(1).toLatin1(),
                          (match.captured(2) + match.captured(3)).toLatin1());
    }
    return parameters;
}

bool signsIn(LocalHttpServer::AuthScheme scheme, const LocalHttpServer::Request &request,
             const QByteArray &user, const QByteArray &password)
{
    const QByteArray authorization = request.header("Authorization");
    // An exact comparison: user "u" with password "p" must send "Basic dTpw".
    if (scheme == LocalHttpServer::AuthScheme::basic)
        return authorization == "Basic " + (user + ':' + password).toBase64();
    if (!authorization.startsWith("Digest "))
        return false;
    const QHash<QByteArray, QByteArray> given = digestParameters(authorization);
    // The Digest response with qop "auth": MD5 of the first hash, nonce, nc, cnonce, qop and the
    // hash of method and uri.
    const QByteArray known = md5Hex(user + ':' + authRealm + ':' + password);
    const QByteArray asked = md5Hex(request.method + ':' + given.value("uri"));
    const QByteArray expected =
        md5Hex(known + ':' + given.value("nonce") + ':' + given.value("nc") + ':' +
               given.value("cnonce") + ':' + given.value("qop") + ':' + asked);
    // The uri must equal the request target exactly, query included, and the nonce must be the
    // fixed one.
    return given.value("username") == user && given.value("realm") == authRealm &&
           given.value("nonce") == digestNonce && given.value("uri") == request.target &&
           given.value("qop") == "auth" && given.value("response") == expected;
}

} // namespace

void detail::SocketServer::incomingConnection(qintptr descriptor)
{
    // Without TLS, the base class makes a plain QTcpSocket. With TLS, the QSslSocket starts
    // unencrypted and read decides later whether to encrypt. The flag applies only to connections
    // accepted after enableTls.
    if (!tls)
        return QTcpServer::incomingConnection(descriptor);
    auto *socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    addPendingConnection(socket);
}

QByteArray LocalHttpServer::Request::header(const QByteArray &name) const
{
    // Linear search; the first header of that name wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalHttpServer::LocalHttpServer(QObject *parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // Parented so that sockets still open go away with the server; a disconnect drops the
            // socket's buffer and deletes it.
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
    // The path is appended as is, so it should start with "/".
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

QUrl LocalHttpServer::url(const QString &path, const QString &host) const
{
    QUrl onHost = url(path);
    // Keeps the port and path, so every host name reaches this server.
    onHost.setHost(host);
    return onHost;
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
    // Searches from the newest request, comparing only the part of the target before any '?'.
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
    // A second route for the same path replaces the first.
    m_routes.insert(path, std::move(responder));
}

LocalHttpServer::Responder LocalHttpServer::signInRequired(AuthScheme scheme,
                                                           const QByteArray &user,
                                                           const QByteArray &password,
                                                           const Response &inside)
{
    // Captures by value, so the responder keeps working after the caller's arguments are gone.
    return [=](const Request &request) {
        if (signsIn(scheme, request, user, password))
            return inside;
        const QByteArray challenge = scheme == AuthScheme::basic
                                         ? "Basic realm=\"" + authRealm + '"'
                                         : "Digest realm=\"" + authRealm + "\", nonce=\"" +
                                               digestNonce + "\", qop=\"auth\", algorithm=MD5";
        return Response{
            .status = 401,
            .headers = {{"WWW-Authenticate", challenge}, {"Content-Type", "text/plain"}},
            .body = "SIGN IN"};
    };
}

void LocalHttpServer::holdAnswers(const QByteArray &path)
{
    m_heldPaths.insert(path);
}

void LocalHttpServer::releaseAnswers()
{
    m_heldPaths.clear();
    // The list is swapped out before sending, so answers held during sending land in the new list.
    // Answers go out in the order they were held.
    for (const auto &[path, send] : std::exchange(m_heldAnswers, {}))
        send();
}

void LocalHttpServer::releaseAnswers(const QByteArray &path)
{
    m_heldPaths.remove(path);
    QList<std::pair<QByteArray, std::function<void()>>> sent;
    // Answers under `path`, whether held by path or by heldAs name, move to `sent`; the rest go
    // back in their order.
    for (auto &held : std::exchange(m_heldAnswers, {}))
        (held.first == path ? sent : m_heldAnswers).append(std::move(held));
    for (const auto &[heldPath, send] : sent)
        send();
}

void LocalHttpServer::setRoute(const QByteArray &path, const QByteArray &body,
                               const QByteArray &contentType)
{
    setRoute(path, Response{.headers = {{"Content-Type", contentType}}, .body = body});
}

void LocalHttpServer::read(QTcpSocket *socket)
{
    auto *tlsSocket = qobject_cast<QSslSocket *>(socket);
    // Looks only at the first bytes of an unencrypted socket. peek leaves the byte in place, so
    // the TLS layer reads the handshake whole. Once encryption has started, the mode changes and
    // later reads skip this check.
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
    // Lines split on '\n' and trimmed, which drops the '\r'. "GET /a?b=1 HTTP/1.1" gives method
    // "GET" and target "/a?b=1".
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        // The last Content-Length wins; without one the body is empty.
        if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = request.headers.last().second.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    // Waits for the rest of the body. The headers stay in the buffer and are parsed again on the
    // next readyRead. With the header end at 100, the body starts at 104, and a length of 10 needs
    // 114 bytes.
    if (buffer.size() - bodyStart < contentLength)
        return;
    request.body = buffer.mid(bodyStart, contentLength);
    request.encrypted = tlsSocket && tlsSocket->isEncrypted();
    // Any bytes past the body are dropped with the buffer.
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
    // Sends nothing and leaves the socket open.
    if (response.neverAnswer)
        return;

    QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                       reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        reply += name + ": " + value + "\r\n";
    // Always the full body's length, even for HEAD or a stalled answer that sends no body.
    reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    // A response's own heldAs name wins; otherwise the answer is held under its path when
    // holdAnswers holds that path.
    const QByteArray heldAs =
        response.heldAs.isEmpty() && m_heldPaths.contains(path) ? path : response.heldAs;
    const bool sendsBody = request.method != "HEAD" && !response.stallAfterHeaders;
    // bodyHeld matters only for a held answer: the headers go out now, and the later send writes
    // only the body.
    if (!heldAs.isEmpty() && response.bodyHeld) {
        socket->write(reply);
        reply = sendsBody ? response.body : QByteArray();
    } else if (sendsBody) {
        reply += response.body;
    }
    // The QPointer makes a delayed or held send do nothing once the socket has disconnected and
    // been deleted.
    const auto send = [socket = QPointer<QTcpSocket>(socket), reply,
                       stall = response.stallAfterHeaders] {
        if (!socket)
            return;
        socket->write(reply);
        // Closing after the write lets the client see the end of the body; a stalled answer stays
        // open.
        if (!stall)
            socket->disconnectFromHost();
    };
    // A held answer ignores answerDelay. The timer uses the socket as its context, so a deleted
    // socket cancels it.
    if (!heldAs.isEmpty())
        m_heldAnswers.append({heldAs, send});
    else if (response.answerDelay.count() > 0)
        QTimer::singleShot(response.answerDelay, socket, send);
    else
        send();
}

} // namespace kestova::test
