#pragma once

#include <QHashFunctions>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestova {

// One page in one browser profile (none: the shared session).
struct PrefetchKey
{
    QUrl url;
    std::optional<QUuid> profileId;

    bool operator==(const PrefetchKey &) const = default;
};

inline std::size_t qHash(const PrefetchKey &key, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.url, key.profileId.has_value(), key.profileId.value_or(QUuid()));
}

} // namespace kestova
