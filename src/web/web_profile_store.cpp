#include "web/web_profile_store.h"

#include "web/profile_cookies.h"
#include "web/web_page.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QWebEngineProfile>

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

} // namespace

QString profileStorageName(const QUuid &profileId)
{
    return profileId.toString(QUuid::WithoutBraces).toUpper();
}

ProfileFolders profileFolders(const QUuid &profileId)
{
    return foldersForStorageName(profileStorageName(profileId));
}

// One engine profile with its cookie mirror and the count of its pages. It
// deletes itself once it is released and its last page is gone, whoever
// lets go last.
class ProfileHolder : public QObject
{
public:
    explicit ProfileHolder(const QString &storageName)
        : m_profile(new QWebEngineProfile(storageName, this))
    {
        const ProfileFolders folders = foldersForStorageName(storageName);
        m_profile->setPersistentStoragePath(folders.data);
        m_profile->setCachePath(folders.cache);
        m_cookies =
            new ProfileCookies(m_profile->cookieStore(), storedProfileCookies(folders.data), this);
    }

    ~ProfileHolder() override
    {
        // The mirror follows the profile's cookie store, so it goes first.
        delete m_cookies;
        delete m_profile;
    }

    QWebEngineProfile *profile() const { return m_profile; }
    ProfileCookies *cookies() const { return m_cookies; }
    int livePageCount() const { return m_livePages; }

    WebPage *createPage(QObject *owner)
    {
        auto *page = new WebPage(m_profile, owner);
        ++m_livePages;
        connect(page, &QObject::destroyed, this, [this] {
            --m_livePages;
            deleteWhenUnused();
        });
        return page;
    }

    void release()
    {
        m_released = true;
        deleteWhenUnused();
    }

private:
    void deleteWhenUnused()
    {
        if (m_released && m_livePages == 0)
            delete this;
    }

    QWebEngineProfile *m_profile;
    ProfileCookies *m_cookies = nullptr;
    int m_livePages = 0;
    bool m_released = false;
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

bool WebProfileStore::hasProfile(const QUuid &profileId) const
{
    return !m_holders.value(profileStorageName(profileId)).isNull();
}

bool WebProfileStore::forgetProfile(const QUuid &profileId)
{
    const QString storageName = profileStorageName(profileId);
    const QPointer<ProfileHolder> existing = m_holders.value(storageName);
    if (existing)
        existing->release();
    // A profile that still has pages stays listed, so that it keeps serving
    // instead of a second object over the same files.
    if (!existing)
        m_holders.remove(storageName);
    return existing.isNull();
}

ProfileHolder *WebProfileStore::holder(const std::optional<QUuid> &profileId)
{
    const QString storageName = storageNameOf(profileId);
    QPointer<ProfileHolder> &entry = m_holders[storageName];
    if (!entry)
        entry = new ProfileHolder(storageName);
    return entry;
}

void WebProfileStore::forgetAll()
{
    for (const QPointer<ProfileHolder> &entry : std::as_const(m_holders)) {
        if (entry)
            entry->release();
    }
}

} // namespace kestova
