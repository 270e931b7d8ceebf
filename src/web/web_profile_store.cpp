#include "web/web_profile_store.h"

#include <QStandardPaths>

namespace kestova {

namespace {

const QString profilesFolderName = QStringLiteral("WebProfiles");

ProfileFolders foldersForStorageName(const QString &storageName)
{
    const QString relative = QLatin1Char('/') + profilesFolderName + QLatin1Char('/') + storageName;
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + relative,
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + relative};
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

} // namespace kestova
