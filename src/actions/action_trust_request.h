#pragma once

#include <QString>

namespace kestova {

// One demo action waiting for the presenter's trust decision.
struct ActionTrustRequest
{
    // The action's fingerprint: 64 lower-case hexadecimal digits.
    QString id;
    // One line describing the action in the trust review.
    QString summary;

    bool operator==(const ActionTrustRequest &) const = default;
};

} // namespace kestova
