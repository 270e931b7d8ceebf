#pragma once

#include <QString>
#include <QUrl>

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

// The address of the file at `pathInPackage` ('/' between the names, no
// leading '/') of the package in `packageFolder`, which must be a folder's
// canonical path. From now on the package's site serves its files to its
// own pages, for as long as the program runs.
QUrl packageSiteUrl(const QString &packageFolder, const QString &pathInPackage);
// The host of the site of the package in `packageFolder`: the same for one
// folder every time the program runs, so that what its pages store stays
// theirs.
QString packageSiteHost(const QString &packageFolder);

// Whether the site that `url` names serves a file there.
bool isServedFile(const QUrl &url);

// Lets the pages of `profile` load from the sites of packages, through a
// handler owned by `owner`, which must outlive the profile. A site serves
// the files of its package to its own pages and to loads the program starts
// itself, and refuses every other request. Only regular files reached from
// the package folder without following a link are served, so a link inside
// a package leads nowhere.
void servePackageSites(QWebEngineProfile *profile, QObject *owner);

} // namespace kestova
