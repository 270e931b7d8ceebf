#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class QWebEngineProfile;

namespace kestova {

class ProfileCookies;
class WebPage;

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

class ProfileHolder;

// The persistent engine profile of each browser profile, and of the shared
// browser session that slides without a profile use. Main thread only.
//
// The engine allows one profile object per storage name at a time (a second
// one would keep cookies of its own over the same files), and a profile must
// outlive every page made in it. So a profile object is made once, serves
// until it is forgotten, and is deleted only after its last page.
class WebProfileStore : public QObject
{
    Q_OBJECT

public:
    // The store of the running application, made on first use. When the
    // application quits it forgets every profile.
    static WebProfileStore &shared();

    explicit WebProfileStore(QObject *parent = nullptr);
    // Profiles that still have pages are deleted after their last page.
    ~WebProfileStore() override;

    // The profile of that identifier, or the shared session without one; the
    // same object for as long as it is not forgotten.
    QWebEngineProfile *profile(const std::optional<QUuid> &profileId);
    // The cookies of that profile, kept in step with its cookie store.
    ProfileCookies *cookies(const std::optional<QUuid> &profileId);
    // A new page of slide content in that profile, owned by `owner`.
    WebPage *createPage(const std::optional<QUuid> &profileId, QObject *owner);
    // How many pages made by `createPage` in that profile still exist.
    int livePageCount(const std::optional<QUuid> &profileId) const;
    // Whether an object of that profile exists: requested and not yet
    // forgotten, or forgotten but still serving its pages.
    bool hasProfile(const QUuid &profileId) const;

    // Lets go of the profile so that the next request makes it anew. Its
    // object still serves until its last page is gone and is deleted then.
    // True when no object of that profile exists any more.
    bool forgetProfile(const QUuid &profileId);

private:
    ProfileHolder *holder(const std::optional<QUuid> &profileId);
    void forgetAll();

    QHash<QString, QPointer<ProfileHolder>> m_holders;
};

} // namespace kestova
