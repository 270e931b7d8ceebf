#pragma once

#include <QHashFunctions>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestova {

// One page in one browser profile: the identity of a live, prefetched or
// probed page. No profile means the shared browser session.
struct PrefetchKey
{
    QUrl url;
    std::optional<QUuid> profileId;

    bool operator==(const PrefetchKey &) const = default;
};

inline size_t qHash(const PrefetchKey &key, size_t seed = 0)
{
    // The profile's presence is hashed too, so that no profile and the nil
    // identifier stay apart.
    if (key.profileId)
        return qHashMulti(seed, key.url, 1, *key.profileId);
    return qHashMulti(seed, key.url, 0);
}

} // namespace kestova
