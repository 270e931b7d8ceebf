#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>

class QString;
class QWebEngineCookieStore;

namespace kestova {

// The cookies a profile keeps on disk in its data folder: persistent,
// unexpired and stored in clear. The engine loads them without reporting
// them, so the mirror starts from these. Read-only; nothing when the profile
// has no cookie file yet or it cannot be read.
QList<QNetworkCookie> storedProfileCookies(const QString &dataFolder);

// The cookies of one browser profile as the engine reports them, readable at
// once: demo actions send them along with their requests. A cookie is
// identified by its name, domain and path; the engine reports an overwrite
// as a removal followed by an addition.
class ProfileCookies : public QObject
{
    Q_OBJECT

public:
    // Follows the store from now on; `stored` are the cookies the profile
    // already holds on disk, which the engine does not report.
    ProfileCookies(QWebEngineCookieStore *store, const QList<QNetworkCookie> &stored,
                   QObject *parent = nullptr);

    // The profile's unexpired cookies, oldest first.
    QList<QNetworkCookie> cookies() const;

    // The engine is deleting every cookie of the store: from now until each
    // cookie the mirror holds at this moment has been reported removed, the
    // mirror is signing out, and its changes are the sign-out's own. Without
    // a cookie it is not signing out at all.
    void beginSignOut();
    bool isSigningOut() const { return !m_outgoing.isEmpty(); }

    // For tests: while held, the engine's reports of removed cookies wait,
    // as if it were slow to delete them; once released, they come in order.
    static void holdRemovalReportsForTesting(bool held);

signals:
    void cookiesChanged();
    // The last of the cookies held when the sign-out began was removed.
    void signedOut();

private:
    void add(const QNetworkCookie &cookie);
    void remove(const QNetworkCookie &cookie);
    void removalReported(const QNetworkCookie &cookie);

    QList<QNetworkCookie> m_cookies;
    // Those of the sign-out under way not yet reported removed.
    QList<QNetworkCookie> m_outgoing;
};

} // namespace kestova
