/*
 * Drops the prefetched pages first, so that none keeps what is being cleared, and then starts
 * clearing the shared store, returning that clearing to the caller.
 */
#include "shared_web_session.h"

#include "web/profile_store_maintenance.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

namespace kestova {

ProfileSessionClearing *clearSharedWebSession(WebProfileStore &store, WebPrefetcher &prefetcher)
{
    prefetcher.teardownAll();
    return new ProfileSessionClearing(std::nullopt, store, nullptr, &store);
}

ProfileSessionClearing *clearSharedWebSession()
{
    return clearSharedWebSession(WebProfileStore::shared(), WebPrefetcher::shared());
}

} // namespace kestova
