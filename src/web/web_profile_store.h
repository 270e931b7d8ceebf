#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class QWebEngineProfile;

namespace kestova {

class ProfileCookies;
class SiteDataClearing;
class SiteDataEraser;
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
// The folders named by that identifier, under the user's application data and
// cache locations: a profile's own until its first clearing, and each storage
// a clearing gives a profile afterwards. Everything that stores or deletes a
// profile's data takes its folders from here.
ProfileFolders profileFolders(const QUuid &profileId);
// The folders of a storage name: a profile's identifier, a storage's
// identifier, or the shared session's name.
ProfileFolders storageFolders(const QString &storageName);
// The storage name under which the profile (none: the shared session) keeps
// its data now: its own name, or the storage a clearing gave it, as recorded
// beside the profiles' folders.
QString currentStorageName(const std::optional<QUuid> &profileId);
// The shared session's first storage once a clearing has given the session
// another: it is named, not numbered, so no list of pending deletions can
// hold it, and nothing uses it again.
std::optional<QString> givenUpSharedStorage();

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
    // Whether an object of that profile (none: the shared session) exists:
    // requested and not yet forgotten, or forgotten but still serving its
    // pages. Objects given up by a renewal do not count.
    bool hasProfile(const std::optional<QUuid> &profileId) const;

    // Lets go of the profile so that the next request makes it anew. Its
    // object still serves until its last page is gone and is deleted then.
    // True when no object of that profile exists any more.
    bool forgetProfile(const QUuid &profileId);

    // Deletes the cookies and visited links of every object of the profile
    // (none: the shared session) that serves pages: its current one and those
    // that renewals gave up, whose pages may still be on screen. None is
    // made for it. Returns the cookie mirrors that are signing out (see
    // ProfileCookies::beginSignOut): until a mirror has seen its cookies go,
    // nothing its object's pages receive or lose is carried over; then it is
    // carried over again as below.
    QList<QPointer<ProfileCookies>> signOut(const std::optional<QUuid> &profileId);
    // Empties, for every site, what is stored in each storage that renewals
    // of the profile (none: the shared session) gave up and that still
    // serves pages (see SiteDataEraser): the pages on screen, none of them
    // reloaded, find nothing their sites stored before, whether or not a
    // frame of the site is there. Once a storage is emptied, whether or not
    // the engine did it all, the engine also forgets the HTTP sign-ins
    // (credentials that a request of its pages carried in its address) it
    // kept there, before anyone awaiting the clearing hears that it
    // finished: from then on no request of the pages on screen or their
    // frames carries one. A storage where pages signed in so loses the
    // connections of what its pages had loaded: they stay on screen, but
    // their own requests fail until they go to another page, those under way
    // too (none is left waiting for ever), before the clearing finishes.
    // Storages where none was seen keep theirs. Returns the clearings under
    // way.
    QList<QPointer<SiteDataClearing>> clearGivenUpStorages(const std::optional<QUuid> &profileId);

    // Gives the profile (none: the shared session) a new, empty storage for
    // everything it loads from now on. Its current object, if any, keeps
    // serving the pages it has until the last of them is gone; those a pane
    // shows make their next navigations in the current storage, and every
    // cookie the pages receive or lose is set or deleted in the current
    // storage too, so that a sign-in made there is kept. Signed out before,
    // the object carries nothing over until its old cookies are gone.
    // Returns the storage name given up, or nothing when the new storage
    // could not be recorded (then nothing has changed).
    std::optional<QString> renewStorage(const std::optional<QUuid> &profileId);
    // Lets go of the profile whose data is about to be deleted for good: it
    // is signed out and forgotten, and so is the storage a clearing gave it,
    // so that should it come back it starts from its own, empty folders.
    // While a page of it still lives, and with it its storage, the profile
    // is given a new, empty storage instead, for a comeback, and its storages
    // that serve pages are emptied (clearGivenUpStorages); nothing those
    // pages receive later is carried anywhere. Returns the storage it kept
    // its data in.
    QString discardProfile(const QUuid &profileId);
    // Whether an object of this store keeps its data in that storage.
    bool usesStorage(const QString &storageName) const;

signals:
    // The last object keeping its data in that storage is gone.
    void storageReleased(const QString &storageName);
    // The profile's (none: the shared session's) session is over: a clearing
    // gave it a new, empty storage, or its data is being deleted. Whatever
    // was kept elsewhere of that session goes too.
    void sessionEnded(const std::optional<QUuid> &profileId);

private:
    // Whether a renewal announces the end of the session itself.
    enum class SessionEnd { announced, silent };
    std::optional<QString> renewStorage(const std::optional<QUuid> &profileId, SessionEnd end);
    ProfileHolder *holder(const std::optional<QUuid> &profileId);
    // Its current object, if any, then those renewals gave up that still
    // serve pages.
    QList<ProfileHolder *> liveHolders(const std::optional<QUuid> &profileId) const;
    // The objects the profile's renewals gave up carry nothing over any more.
    void stopForwardingRetired(const QString &storageName);
    void forgetAll();

    ProfileHolder *makeHolder(const QString &storageName);

    // By the name of the profile or the shared session.
    QHash<QString, QPointer<ProfileHolder>> m_holders;
    // Objects given up by a renewal that still serve their pages, by the
    // name of the profile or the shared session.
    QMultiHash<QString, QPointer<ProfileHolder>> m_retired;
    // Made at the first clearing of site data.
    QPointer<SiteDataEraser> m_eraser;
};

} // namespace kestova
