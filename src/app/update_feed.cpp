/*
 * Reads the update feed and orders version numbers. parseUpdateFeed() checks the JSON fields and
 * the release page, and uses parseVersion() to turn away a version it cannot read.
 * compareVersions() orders two parsed versions.
 */
#include "update_feed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kestova {

std::optional<QList<quint32>> parseVersion(QStringView text)
{
    // More than nine digits would not fit the numbers; no real version has
    // them.
    static constexpr qsizetype maxDigits = 9;
    QList<quint32> numbers;
    // Each dot-separated part must be one to nine ASCII digits: "1.3.0" gives {1, 3, 0}, while
    // "1..3", "1.3a" and "" give nothing.
    for (QStringView part : text.split(u'.')) {
        const bool digitsOnly =
            std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (part.isEmpty() || part.size() > maxDigits || !digitsOnly)
            return std::nullopt;
        numbers.append(part.toUInt());
    }
    return numbers;
}

std::strong_ordering compareVersions(const QList<quint32> &a, const QList<quint32> &b)
{
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        // QList::value() gives 0 past the end, so comparing {1, 3} with {1, 3, 0} compares 0 with
        // 0 at index 2 and ends equal.
        if (const auto order = a.value(i, 0) <=> b.value(i, 0); order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

std::optional<UpdateFeedEntry> parseUpdateFeed(const QByteArray &document)
{
    // A document that is not JSON, or not an object, gives an empty object, and its missing fields
    // fail the checks below.
    const QJsonObject feed = QJsonDocument::fromJson(document).object();
    const QJsonValue version = feed.value(u"version");
    const QJsonValue notes = feed.value(u"notes");
    const QJsonValue url = feed.value(u"url");
    if (!version.isString() || !parseVersion(version.toString()))
        return std::nullopt;
    if (!(notes.isString() || notes.isUndefined()) || !url.isString())
        return std::nullopt;
    const QUrl releasePage(url.toString(), QUrl::StrictMode);
    // Only a secure web page is ever handed to the browser.
    if (!releasePage.isValid() || releasePage.scheme() != u"https" || releasePage.host().isEmpty())
        return std::nullopt;
    return UpdateFeedEntry{version.toString(), notes.toString(), releasePage};
}

} // namespace kestova
