#pragma once

#include <QString>
#include <QUrl>

#include <memory>

#include <sys/types.h>

class QObject;
class QWebEngineProfile;

namespace kestova {

// The pages of a deck's package are not loaded as local files, which may
// read no other file, but from a site of the package's own: an address of
// this scheme whose host stands for the package. The page's own styles,
// pictures, scripts, frames and requests then come from its site, and every
// rule the engine keeps between sites keeps one package from another and
// from the web. The program registers the scheme as it starts, before the
// application object is made.
inline constexpr char packageSiteSchemeName[] = "kestova-package";
inline constexpr QLatin1String packageSiteScheme(packageSiteSchemeName);

// The host of the site of the package in `packageFolder` (a canonical path):
// the same for one folder every time the program runs, so that what its
// pages store stays theirs.
QString packageSiteHost(const QString &packageFolder);

// The site of one package folder, as a page of it found it when it loaded:
// the folder is held open, and every file is reached from it, one name at a
// time and following no link, so that nothing put at the package's path or
// at a folder's above it later is ever read. The site serves while the
// folder it holds still stands at its path, reached through no link; once it
// is moved away or replaced, or a link is put at any folder on its path (to
// the very folder moved away, too), it serves nothing. Pages hold their site
// for as long as they show what they loaded from it. Main thread only.
class PackageSite
{
public:
    // Opens the package folder at `packageFolder`, a canonical path; nothing
    // when there is no package folder (one holding a deck file) there. A site of that very folder
    // that a page still holds is shared. Another folder put at the path while a page still holds
    // the one that stood there gets a site of its own host meanwhile, so that neither page reads
    // the other's files.
    static std::shared_ptr<PackageSite> open(const QString &packageFolder);

    ~PackageSite();
    PackageSite(const PackageSite &) = delete;
    PackageSite &operator=(const PackageSite &) = delete;

    // The path the folder was opened at.
    const QString &folder() const { return m_folder; }
    const QString &host() const { return m_host; }
    // The address of the file at `pathInPackage` ('/' between the names, no
    // leading '/').
    QUrl url(const QString &pathInPackage) const;
    // Whether the site answers `url` with one of its files: a file, a folder
    // holding an `index.html` by an address ending in '/', or the same
    // folder without the '/', which the site takes there.
    bool serves(const QUrl &url) const;

    // What the site answers at `url`.
    struct Answer
    {
        enum class Kind { none, file, folder };
        Kind kind = Kind::none;
        // The file open for reading (Kind::file), its name, for its type.
        int descriptor = -1;
        QString fileName;
    };
    Answer answer(const QUrl &url) const;

private:
    PackageSite(int descriptor, const QString &folder, const QString &host);
    bool standsAtItsPath() const;

    int m_descriptor;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QString m_folder;
    QString m_host;
};

// Lets the pages of `profile` load from the sites of packages, through a
// handler owned by `owner`, which must outlive the profile. A site serves
// the files of its package to its own pages and to loads the program starts
// itself, and refuses every other request. Only regular files reached from
// the package folder without following a link are served, so a link inside
// a package leads nowhere.
void servePackageSites(QWebEngineProfile *profile, QObject *owner);

} // namespace kestova
