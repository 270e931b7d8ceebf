#include "web/web_profile_store.h"

#include "web/package_site.h"
#include "web/profile_cookies.h"
#include "web/site_data_clearing.h"
#include "web/web_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

namespace kestova {

namespace {

const QString profilesFolderName = QStringLiteral("WebProfiles");
// Slides without a profile share this one; the engine's own default profile
// keeps nothing on disk.
const QString sharedStorageName = QStringLiteral("Shared");

ProfileFolders foldersForStorageName(const QString &storageName)
{
    const QString relative = QLatin1Char('/') + profilesFolderName + QLatin1Char('/') + storageName;
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + relative,
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + relative};
}

QString storageNameOf(const std::optional<QUuid> &profileId)
{
    return profileId ? profileStorageName(*profileId) : sharedStorageName;
}

// Beside the profiles' folders: which storage a cleared profile uses now.
QString storageRecordPath(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') +
           profilesFolderName + QLatin1Char('/') + name + QStringLiteral(".storage");
}

// A reported cookie as the engine takes it back: a host-only cookie comes
// without its domain and from its host, so that it stays host-only.
std::pair<QNetworkCookie, QUrl> cookieFromItsOrigin(QNetworkCookie cookie)
{
    const QString domain = cookie.domain();
    const bool hostOnly = !domain.startsWith(QLatin1Char('.'));
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(hostOnly ? domain : domain.mid(1));
    origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
    if (hostOnly)
        cookie.setDomain(QString());
    return {cookie, origin};
}

// Forgets which storage a clearing gave the profile, so that it starts again
// from its own folders.
void forgetStorageRecord(const QString &name)
{
    QFile::remove(storageRecordPath(name));
}

bool writeStorageRecord(const QString &name, const QString &storageName)
{
    const QString path = storageRecordPath(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile record(path);
    return record.open(QIODevice::WriteOnly) && record.write(storageName.toLatin1()) >= 0 &&
           record.commit();
}

// Notes whether a request of the storage's pages, frames or workers carried a
// user name or password in its address (a script's request given
// credentials, a link holding them): the engine then keeps the HTTP sign-in
// the server accepted and sends it with the site's later requests, and with
// its answers to the site's challenges. Pages have no other way to give the
// engine credentials here, since nobody answers its requests for them.
class HttpSignInWatch : public QWebEngineUrlRequestInterceptor
{
public:
    bool seen = false;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!info.requestUrl().userInfo().isEmpty())
            seen = true;
    }
};

} // namespace

QString profileStorageName(const QUuid &profileId)
{
    return profileId.toString(QUuid::WithoutBraces).toUpper();
}

ProfileFolders profileFolders(const QUuid &profileId)
{
    return foldersForStorageName(profileStorageName(profileId));
}

ProfileFolders storageFolders(const QString &storageName)
{
    return foldersForStorageName(storageName);
}

QString currentStorageName(const std::optional<QUuid> &profileId)
{
    const QString name = storageNameOf(profileId);
    QFile record(storageRecordPath(name));
    if (!record.open(QIODevice::ReadOnly))
        return name;
    // Only a storage identifier is taken, so that the record can never point
    // outside the profiles' folders.
    const QString recorded = QString::fromLatin1(record.read(64)).trimmed();
    const QUuid storage = QUuid::fromString(recorded);
    if (storage.isNull() || recorded != profileStorageName(storage))
        return name;
    return recorded;
}

std::optional<QString> givenUpSharedStorage()
{
    if (currentStorageName(std::nullopt) == sharedStorageName)
        return std::nullopt;
    return sharedStorageName;
}

// One engine profile with its cookie mirror and its pages. It deletes itself
// once it is released and its last page is gone, whoever lets go last.
class ProfileHolder : public QObject
{
public:
    explicit ProfileHolder(const QString &storageName)
        : m_storageName(storageName), m_profile(new QWebEngineProfile(storageName, this))
    {
        const ProfileFolders folders = foldersForStorageName(storageName);
        m_profile->setPersistentStoragePath(folders.data);
        m_profile->setCachePath(folders.cache);
        m_profile->setUrlRequestInterceptor(&m_httpSignIns);
        // Owned by the holder, so that it outlives the profile.
        servePackageSites(m_profile, this);
        // Before the mirror: the change that ends a sign-out in the mirror
        // is still the sign-out's own.
        forwardCookieChanges();
        m_cookies =
            new ProfileCookies(m_profile->cookieStore(), storedProfileCookies(folders.data), this);
    }

    ~ProfileHolder() override
    {
        // The engine does its pending work while the profile goes, and
        // reports cookie changes then: with the mirror gone, nothing could
        // tell a sign-out's own from others, so nothing is carried.
        m_successor = nullptr;
        // The mirror follows the profile's cookie store, so it goes first.
        delete m_cookies;
        delete m_profile;
    }

    QString storageName() const { return m_storageName; }
    QWebEngineProfile *profile() const { return m_profile; }
    ProfileCookies *cookies() const { return m_cookies; }
    int livePageCount() const { return int(m_pages.size()); }

    WebPage *createPage(QObject *owner)
    {
        auto *page = new WebPage(m_profile, owner);
        m_pages.append(page);
        connect(page, &QObject::destroyed, this, [this, page] {
            m_pages.removeOne(page);
            deleteWhenUnused();
        });
        connect(page, &QWebEnginePage::loadStarted, this, [this] { m_cookieStoreAwake = true; });
        return page;
    }

    // The engine's cookie store comes alive with the first load of one of
    // the profile's pages; until then it only queues what it is told, and
    // reports nothing.
    QWebEngineCookieStore *awakeCookieStore()
    {
        if (!m_cookieStoreAwake) {
            m_cookieStoreAwake = true;
            // Not a child: should the holder go with this page, as its last,
            // it would delete the page a second time.
            WebPage *waker = createPage(nullptr);
            connect(waker, &QWebEnginePage::loadFinished, waker, &QObject::deleteLater);
            waker->load(QUrl(QStringLiteral("about:blank")));
        }
        return m_profile->cookieStore();
    }

    void release()
    {
        m_released = true;
        deleteWhenUnused();
    }

    // Deletes the cookies and the visited links of the pages it serves.
    // Until its cookies are gone, what changes in its cookie store is the
    // sign-out's own and is not carried over.
    void signOut()
    {
        m_profile->cookieStore()->deleteAllCookies();
        m_profile->clearAllVisitedLinks();
        m_cookies->beginSignOut();
    }

    // Makes the engine forget every HTTP sign-in that the storage's pages
    // made, and tells whether there was one. Qt offers no way to do that but
    // a new network context, which it makes whenever the HTTP cache's size
    // limit changes; the limit of a storage given up, whose cache was just
    // emptied, matters little. The old context takes along the connections
    // of the pages already shown: they stay on screen, but their own
    // requests fail from now on, which is what keeps them from sending the
    // sign-in again, and what they were loading never arrives (the engine
    // leaves it unanswered: see endLostRequests); whatever they load anew, a
    // frame or another page, goes out through the new context. So it is
    // done only where a sign-in was seen.
    bool endHttpSignIns()
    {
        if (!std::exchange(m_httpSignIns.seen, false))
            return false;
        m_profile->setHttpCacheMaximumSize(m_profile->httpCacheMaximumSize() == 0 ? 1 : 0);
        for (WebPage *page : std::as_const(m_pages))
            page->loseConnections();
        return true;
    }

    // The engine has let go of the connections endHttpSignIns cut: every
    // request its pages still await on them ends.
    void endLostRequests()
    {
        for (WebPage *page : std::as_const(m_pages))
            page->endLostRequests();
    }

    // Its storage was given up; `successor` gives the object of the one in
    // use now, into which every cookie its pages receive or lose is carried.
    void retire(std::function<ProfileHolder *()> successor)
    {
        for (WebPage *page : std::as_const(m_pages))
            page->leaveGivenUpStorage();
        m_successor = std::move(successor);
        release();
    }

    // The profile is gone: nothing is carried over any more.
    void stopForwarding() { m_successor = nullptr; }

private:
    void deleteWhenUnused()
    {
        if (m_released && m_pages.isEmpty())
            delete this;
    }

    void forwardCookieChanges()
    {
        QWebEngineCookieStore *own = m_profile->cookieStore();
        connect(own, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &c) {
            if (m_successor && !m_cookies->isSigningOut()) {
                const auto [cookie, origin] = cookieFromItsOrigin(c);
                m_successor()->awakeCookieStore()->setCookie(cookie, origin);
            }
        });
        connect(own, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &c) {
            if (m_successor && !m_cookies->isSigningOut()) {
                const auto [cookie, origin] = cookieFromItsOrigin(c);
                m_successor()->awakeCookieStore()->deleteCookie(cookie, origin);
            }
        });
    }

    const QString m_storageName;
    // The profile's request interceptor: it outlives the profile, which the
    // destructor deletes.
    HttpSignInWatch m_httpSignIns;
    QWebEngineProfile *m_profile;
    ProfileCookies *m_cookies = nullptr;
    QList<WebPage *> m_pages;
    bool m_released = false;
    bool m_cookieStoreAwake = false;
    std::function<ProfileHolder *()> m_successor;
};

WebProfileStore &WebProfileStore::shared()
{
    // Never deleted: pages may outlive it during shutdown, and the profiles
    // follow their pages on their own.
    static WebProfileStore *const store = [] {
        auto *made = new WebProfileStore;
        connect(qApp, &QCoreApplication::aboutToQuit, made, &WebProfileStore::forgetAll);
        return made;
    }();
    return *store;
}

WebProfileStore::WebProfileStore(QObject *parent) : QObject(parent)
{}

WebProfileStore::~WebProfileStore()
{
    forgetAll();
}

QWebEngineProfile *WebProfileStore::profile(const std::optional<QUuid> &profileId)
{
    return holder(profileId)->profile();
}

ProfileCookies *WebProfileStore::cookies(const std::optional<QUuid> &profileId)
{
    return holder(profileId)->cookies();
}

WebPage *WebProfileStore::createPage(const std::optional<QUuid> &profileId, QObject *owner)
{
    return holder(profileId)->createPage(owner);
}

int WebProfileStore::livePageCount(const std::optional<QUuid> &profileId) const
{
    const ProfileHolder *existing = m_holders.value(storageNameOf(profileId));
    return existing ? existing->livePageCount() : 0;
}

bool WebProfileStore::hasProfile(const std::optional<QUuid> &profileId) const
{
    return !m_holders.value(storageNameOf(profileId)).isNull();
}

bool WebProfileStore::forgetProfile(const QUuid &profileId)
{
    const QString storageName = profileStorageName(profileId);
    stopForwardingRetired(storageName);
    const QPointer<ProfileHolder> existing = m_holders.value(storageName);
    if (existing)
        existing->release();
    // A profile that still has pages stays listed, so that it keeps serving
    // instead of a second object over the same files.
    if (!existing)
        m_holders.remove(storageName);
    return existing.isNull();
}

QList<QPointer<ProfileCookies>> WebProfileStore::signOut(const std::optional<QUuid> &profileId)
{
    QList<QPointer<ProfileCookies>> signingOut;
    for (ProfileHolder *holder : liveHolders(profileId)) {
        holder->signOut();
        if (holder->cookies()->isSigningOut())
            signingOut.append(holder->cookies());
    }
    return signingOut;
}

QList<QPointer<SiteDataClearing>>
WebProfileStore::clearGivenUpStorages(const std::optional<QUuid> &profileId)
{
    QList<QPointer<SiteDataClearing>> clearings;
    for (const QPointer<ProfileHolder> &retired : m_retired.values(storageNameOf(profileId))) {
        if (!retired || retired->livePageCount() == 0)
            continue;
        if (!m_eraser)
            m_eraser = new SiteDataEraser(this);
        // A page that shows nothing gives the eraser the storage; once it is
        // emptied, the HTTP sign-ins made in it end too.
        SiteDataClearing *clearing = m_eraser->clear(retired->createPage(nullptr), [retired] {
            return retired && retired->endHttpSignIns();
        });
        // Heard before anyone awaiting the storage: whoever decides on the
        // whole clearing meanwhile (ProfileSessionClearing) announces it on
        // a later turn, after this.
        connect(clearing, &SiteDataClearing::finished, retired,
                [holder = retired.data()] { holder->endLostRequests(); });
        clearings.append(clearing);
    }
    return clearings;
}

std::optional<QString> WebProfileStore::renewStorage(const std::optional<QUuid> &profileId)
{
    return renewStorage(profileId, SessionEnd::announced);
}

std::optional<QString> WebProfileStore::renewStorage(const std::optional<QUuid> &profileId,
                                                     SessionEnd end)
{
    const QString name = storageNameOf(profileId);
    const QString previous = currentStorageName(profileId);
    if (!writeStorageRecord(name, profileStorageName(QUuid::createUuid())))
        return std::nullopt;
    const QPointer<ProfileHolder> existing = m_holders.take(name);
    if (existing) {
        m_retired.insert(name, existing);
        existing->retire([this, profileId] { return holder(profileId); });
    }
    if (end == SessionEnd::announced)
        emit sessionEnded(profileId);
    return previous;
}

QString WebProfileStore::discardProfile(const QUuid &profileId)
{
    signOut(profileId);
    const QList<ProfileHolder *> holders = liveHolders(profileId);
    const bool pagesLive = std::any_of(holders.begin(), holders.end(), [](ProfileHolder *holder) {
        return holder->livePageCount() > 0;
    });
    const QString storage = currentStorageName(profileId);
    // A page of the profile still lives, and with it the storage: should the
    // profile come back, it starts in another, empty one; what the pages'
    // sites stored is emptied now, and nothing they receive later is
    // carried anywhere.
    if (pagesLive && renewStorage(profileId, SessionEnd::silent)) {
        stopForwardingRetired(profileStorageName(profileId));
        clearGivenUpStorages(profileId);
    } else {
        forgetProfile(profileId);
        forgetStorageRecord(profileStorageName(profileId));
    }
    emit sessionEnded(profileId);
    return storage;
}

bool WebProfileStore::usesStorage(const QString &storageName) const
{
    const auto uses = [&storageName](const QPointer<ProfileHolder> &holder) {
        return holder && holder->storageName() == storageName;
    };
    return std::any_of(m_holders.begin(), m_holders.end(), uses) ||
           std::any_of(m_retired.begin(), m_retired.end(), uses);
}

ProfileHolder *WebProfileStore::holder(const std::optional<QUuid> &profileId)
{
    QPointer<ProfileHolder> &entry = m_holders[storageNameOf(profileId)];
    if (!entry)
        entry = makeHolder(currentStorageName(profileId));
    return entry;
}

QList<ProfileHolder *> WebProfileStore::liveHolders(const std::optional<QUuid> &profileId) const
{
    const QString name = storageNameOf(profileId);
    QList<ProfileHolder *> holders;
    if (ProfileHolder *current = m_holders.value(name))
        holders.append(current);
    for (const QPointer<ProfileHolder> &retired : m_retired.values(name)) {
        if (retired)
            holders.append(retired);
    }
    return holders;
}

void WebProfileStore::stopForwardingRetired(const QString &storageName)
{
    for (const QPointer<ProfileHolder> &retired : m_retired.values(storageName)) {
        if (retired)
            retired->stopForwarding();
    }
}

ProfileHolder *WebProfileStore::makeHolder(const QString &storageName)
{
    auto *made = new ProfileHolder(storageName);
    connect(made, &QObject::destroyed, this, [this, storageName] {
        m_retired.removeIf([](std::pair<const QString &, QPointer<ProfileHolder> &> entry) {
            return entry.second.isNull();
        });
        if (!usesStorage(storageName))
            emit storageReleased(storageName);
    });
    return made;
}

void WebProfileStore::forgetAll()
{
    // Clearings under way end with it: their pages go before the profiles.
    delete m_eraser.data();
    for (const QPointer<ProfileHolder> &entry : std::as_const(m_retired)) {
        if (entry)
            entry->stopForwarding();
    }
    for (const QPointer<ProfileHolder> &entry : std::as_const(m_holders)) {
        if (entry)
            entry->release();
    }
}

} // namespace kestova
