#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestova {

// A short promise to users: a heading and a sentence or two under it.
struct AboutStatement
{
    QString title;
    QString detail;

    bool operator==(const AboutStatement &) const = default;
};

// What the build says about itself. Empty texts stand for entries the build
// did not provide.
struct BuildInfo
{
    QString shortVersion;
    QString buildNumber;
    QString rightsText;
    // Where the updater looks for new versions; empty when this build never
    // checks.
    QUrl updateFeedUrl;

    // This program's own values.
    static BuildInfo current();

    bool operator==(const BuildInfo &) const = default;
};

// The feed address of a build setting: kept only when it is an absolute web
// address; anything else leaves the build without update checks.
QUrl updateFeedUrlFromSetting(const QString &setting);

// The version and build number, or an en dash for an absent one.
QString shortVersion(const BuildInfo &build = BuildInfo::current());
QString buildNumber(const BuildInfo &build = BuildInfo::current());

// A 0.x version is an alpha.
bool isAlphaBuild(const BuildInfo &build = BuildInfo::current());

std::optional<AboutStatement> alphaNotice(const BuildInfo &build = BuildInfo::current());
QList<AboutStatement> privacyStatements(const BuildInfo &build = BuildInfo::current());
QList<AboutStatement> disclaimerStatements(const BuildInfo &build = BuildInfo::current());

// "1.2 (30)", or "0.4 (17) · Alpha" for an alpha.
QString versionText(const BuildInfo &build = BuildInfo::current());
QString rightsText(const BuildInfo &build = BuildInfo::current());

// The product's page and the maker's contact address ("mailto:").
const QUrl &websiteURL();
const QUrl &contactURL();

// The tagline under the product name in the About dialog.
QString aboutTagline();

} // namespace kestova
