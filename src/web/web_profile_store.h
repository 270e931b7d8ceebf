#pragma once

#include <QString>
#include <QUuid>

namespace kestova {

// Where one browser profile keeps its data on disk: cookies, local storage
// and the like under `data`, the HTTP cache under `cache`.
struct ProfileFolders
{
    QString data;
    QString cache;

    bool operator==(const ProfileFolders &) const = default;
};

// The engine's storage name of a browser profile: its identifier, upper
// case, without braces.
QString profileStorageName(const QUuid &profileId);
// The folders of the profile with that identifier, under the user's
// application data and cache locations. Everything that stores or deletes a
// profile's data takes its folders from here.
ProfileFolders profileFolders(const QUuid &profileId);

} // namespace kestova
