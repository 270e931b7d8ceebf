#include "web/web_profile_store.h"

#include "web/profile_cookies.h"
#include "web/web_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

// Beside the profiles' folders: which storage a cleared profile uses now.
QString storageRecordPath(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') +
           profilesFolderName + QLatin1Char('/') + name + QStringLiteral(".storage");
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

bool forgetStorageRecord(const QUuid &profileId)
{
    const QString path = storageRecordPath(profileStorageName(profileId));
    return QFile::remove(path) || !QFileInfo::exists(path);
}

// One engine profile with its cookie mirror and the count of its pages. It
// deletes itself once it is released and its last page is gone, whoever
// lets go last.
class ProfileHolder : public QObject
{
public:
    explicit ProfileHolder(const QString &storageName)
        : m_storageName(storageName), m_profile(new QWebEngineProfile(storageName, this))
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

    QString storageName() const { return m_storageName; }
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

    const QString m_storageName;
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

bool WebProfileStore::hasProfile(const std::optional<QUuid> &profileId) const
{
    return !m_holders.value(storageNameOf(profileId)).isNull();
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

std::optional<QString> WebProfileStore::renewStorage(const std::optional<QUuid> &profileId)
{
    const QString name = storageNameOf(profileId);
    const QString previous = currentStorageName(profileId);
    if (!writeStorageRecord(name, profileStorageName(QUuid::createUuid())))
        return std::nullopt;
    const QPointer<ProfileHolder> existing = m_holders.take(name);
    if (existing) {
        m_retired.append(existing);
        existing->release();
    }
    return previous;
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

ProfileHolder *WebProfileStore::makeHolder(const QString &storageName)
{
    auto *made = new ProfileHolder(storageName);
    connect(made, &QObject::destroyed, this, [this, storageName] {
        m_retired.removeIf([](const QPointer<ProfileHolder> &holder) { return holder.isNull(); });
        if (!usesStorage(storageName))
            emit storageReleased(storageName);
    });
    return made;
}

void WebProfileStore::forgetAll()
{
    for (const QPointer<ProfileHolder> &entry : std::as_const(m_holders)) {
        if (entry)
            entry->release();
    }
}

} // namespace kestova
