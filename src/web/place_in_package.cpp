/*
 * Maps local addresses onto a deck's package: placeInPackage climbs from the page's folder to the
 * nearest folder holding the deck file and splits the address there, while isLoadableAddress turns
 * away file addresses whose path is relative.
 */
#include "web/place_in_package.h"

#include "document/package_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kestova {

bool isLoadableAddress(const QUrl &url)
{
    return url.scheme().compare(u"file", Qt::CaseInsensitive) != 0 ||
           url.path().startsWith(QLatin1Char('/'));
}

std::optional<PlaceInPackage> placeInPackage(const QUrl &address)
{
    if (!address.isLocalFile() || !address.host().isEmpty())
        return std::nullopt;
    QString page = QDir::cleanPath(address.toLocalFile());
    if (!page.startsWith(QLatin1Char('/')))
        return std::nullopt;
    if (address.path().endsWith(QLatin1Char('/')) && !page.endsWith(QLatin1Char('/')))
        page += QLatin1Char('/');
    // Walks the slashes from the last one upward, and end > 0 means the root folder itself is
    // never tested. For /d/p/x.html with the deck file in /d, the folder /d/p fails, /d matches,
    // and the path is p/x.html.
    for (qsizetype end = page.lastIndexOf(QLatin1Char('/')); end > 0;
         end = page.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QString folder = page.left(end);
        if (!QFileInfo(folder + QLatin1Char('/') + deckFileName).isFile())
            continue;
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty())
            return std::nullopt;
        return PlaceInPackage{canonical, page.mid(end + 1)};
    }
    return std::nullopt;
}

} // namespace kestova
