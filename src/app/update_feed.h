#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <compare>
#include <optional>

namespace kestova {

// What the update feed says about the newest version. The feed is a JSON
// object: {"version": "1.3.0", "notes": "…", "url": "https://…"}; "notes" may
// be absent.
struct UpdateFeedEntry
{
    QString version;
    QString notes;
    // The release page, opened in the browser on request; always https.
    QUrl releasePage;

    bool operator==(const UpdateFeedEntry &) const = default;
};

// The entry of a feed document, or nothing when the document is not a feed
// of this form (not JSON, a field missing or of the wrong kind, a version
// that is not numbers separated by dots, a release page that is not an
// absolute https address).
std::optional<UpdateFeedEntry> parseUpdateFeed(const QByteArray &document);

// The numbers of a version such as "1.3.0", or nothing when it is not of
// that form.
std::optional<QList<quint32>> parseVersion(QStringView text);

// Orders two versions by their numbers; missing trailing numbers count as
// zero, so "1.3" equals "1.3.0".
std::strong_ordering compareVersions(const QList<quint32> &a, const QList<quint32> &b);

} // namespace kestova
