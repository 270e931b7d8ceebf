#pragma once

#include "model/deck.h"

#include <optional>

namespace kestova {

// Stand-in for the automatic runs of a slide's demo actions: scheduling them
// is not built yet, so both calls do nothing. The window's presentation state
// already owns one, so its callers need no change once the runs are built.
class AutoRunCoordinator
{
public:
    // Replaces the pending automatic runs by those of `slide` while `active`.
    void schedule(const std::optional<Slide> &, bool) {}
    void cancelAll() {}
};

} // namespace kestova
