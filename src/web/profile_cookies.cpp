/*
 * Keeps a readable copy of one browser profile's cookies. storedProfileCookies reads the
 * persistent, clear-text rows of the profile's SQLite cookie file once, and those rows seed
 * ProfileCookies. From then on the mirror follows the engine's cookie store, replacing entries by
 * identifier when a cookie is added and dropping them when one is removed. A sign-out takes a
 * snapshot of the current cookies, and the removal report that empties that snapshot emits
 * signedOut. A switch for tests can hold removal reports and replay them later.
 */
#include "web/profile_cookies.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QWebEngineCookieStore>

#include <utility>

namespace kestova {

namespace {

// The engine writes times as microseconds since 1601-01-01 UTC.
QDateTime fromEngineTime(qint64 microseconds)
{
    static const QDateTime epoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    // Integer division drops anything below a millisecond, so a stored 1500 microseconds becomes 1
    // millisecond after the epoch.
    return epoch.addMSecs(microseconds / 1000);
}

QNetworkCookie::SameSite sameSiteFromEngine(int value)
{
    // Any value other than the three shown maps to the Default policy.
    switch (value) {
    case 0:
        return QNetworkCookie::SameSite::None;
    case 1:
        return QNetworkCookie::SameSite::Lax;
    case 2:
        return QNetworkCookie::SameSite::Strict;
    default:
        return QNetworkCookie::SameSite::Default;
    }
}

QList<QNetworkCookie> readCookieDatabase(QSqlDatabase &database)
{
    QList<QNetworkCookie> cookies;
    // A file that cannot be opened, or a query that fails, gives an empty list rather than an
    // error.
    if (!database.open())
        return cookies;
    // Encrypted values cannot be read here; they are left to the engine.
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral(
            "SELECT host_key, name, value, path, expires_utc, is_secure, is_httponly, samesite "
            "FROM cookies WHERE is_persistent = 1 AND length(encrypted_value) = 0 "
            "ORDER BY creation_utc")))
        return cookies;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    while (query.next()) {
        // Column indexes follow the SELECT order, so 4 is expires_utc and 0 is host_key. Rows
        // already expired are skipped.
        const QDateTime expires = fromEngineTime(query.value(4).toLongLong());
        if (expires <= now)
            continue;
        QNetworkCookie cookie(query.value(1).toByteArray(), query.value(2).toByteArray());
        cookie.setDomain(query.value(0).toString());
        cookie.setPath(query.value(3).toString());
        cookie.setExpirationDate(expires);
        cookie.setSecure(query.value(5).toBool());
        cookie.setHttpOnly(query.value(6).toBool());
        cookie.setSameSitePolicy(sameSiteFromEngine(query.value(7).toInt()));
        cookies.append(cookie);
    }
    return cookies;
}

// For tests: whether the engine's reports of removed cookies are held, and
// those held, with their mirrors (see holdRemovalReportsForTesting).
bool g_removalReportsHeld = false;
QList<std::pair<QPointer<ProfileCookies>, QNetworkCookie>> g_heldRemovalReports;

} // namespace

QList<QNetworkCookie> storedProfileCookies(const QString &dataFolder)
{
    const QString path = QDir(dataFolder).filePath(QStringLiteral("Cookies"));
    if (!QFileInfo(path).isFile())
        return {};
    // A fresh name on every call keeps this read apart from any other connection Qt holds.
    const QString connectionName =
        QStringLiteral("profile-cookies-") + QUuid::createUuid().toString();
    QList<QNetworkCookie> cookies;
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        database.setDatabaseName(path);
        cookies = readCookieDatabase(database);
    }
    QSqlDatabase::removeDatabase(connectionName);
    return cookies;
}

ProfileCookies::ProfileCookies(QWebEngineCookieStore *store, const QList<QNetworkCookie> &stored,
                               QObject *parent)
    : QObject(parent)
{
    for (const QNetworkCookie &cookie : stored)
        add(cookie);
    // Additions are applied and announced at once; removals go through removalReported so that
    // tests can hold them.
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &cookie) {
        add(cookie);
        emit cookiesChanged();
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &ProfileCookies::removalReported);
}

void ProfileCookies::holdRemovalReportsForTesting(bool held)
{
    g_removalReportsHeld = held;
    if (!held) {
        // std::exchange empties the held list before the replay starts. A mirror destroyed while
        // its report was held is null and is skipped.
        for (const auto &[mirror, cookie] : std::exchange(g_heldRemovalReports, {})) {
            if (mirror)
                mirror->removalReported(cookie);
        }
    }
}

void ProfileCookies::removalReported(const QNetworkCookie &cookie)
{
    if (g_removalReportsHeld) {
        g_heldRemovalReports.append({this, cookie});
        return;
    }
    // The state is sampled before the removal, so signedOut fires only on the report that removes
    // the last outgoing cookie, and never for a removal outside a sign-out.
    const bool signingOut = isSigningOut();
    remove(cookie);
    emit cookiesChanged();
    if (signingOut && !isSigningOut())
        emit signedOut();
}

QList<QNetworkCookie> ProfileCookies::cookies() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> current;
    // A session cookie has no expiry date and always counts as current.
    for (const QNetworkCookie &cookie : m_cookies) {
        // The engine drops an expired cookie lazily; it is never sent.
        if (cookie.isSessionCookie() || cookie.expirationDate() > now)
            current.append(cookie);
    }
    return current;
}

void ProfileCookies::beginSignOut()
{
    // An expired cookie is never sent, whenever the engine drops it.
    m_outgoing = cookies();
}

void ProfileCookies::add(const QNetworkCookie &cookie)
{
    // An overwrite keeps the cookie's old place in the list, so the order stays by first arrival.
    for (QNetworkCookie &known : m_cookies) {
        if (known.hasSameIdentifier(cookie)) {
            known = cookie;
            return;
        }
    }
    m_cookies.append(cookie);
}

void ProfileCookies::remove(const QNetworkCookie &cookie)
{
    const auto same = [&cookie](const QNetworkCookie &known) {
        return known.hasSameIdentifier(cookie);
    };
    // Matching is by identifier alone, so a single report drops every entry with that name, domain
    // and path.
    m_cookies.removeIf(same);
    // Whatever value it had: an old cookie overwritten is gone too.
    m_outgoing.removeIf(same);
}

} // namespace kestova
