#include "shared_web_session.h"

#include "web/profile_store_maintenance.h"
#include "web/web_prefetcher.h"
#include "web/web_profile_store.h"

namespace kestova {

void clearSharedWebSession(WebProfileStore &store, WebPrefetcher &prefetcher)
{
    prefetcher.teardownAll();
    clearProfileSession(store, std::nullopt);
}

void clearSharedWebSession()
{
    clearSharedWebSession(WebProfileStore::shared(), WebPrefetcher::shared());
}

} // namespace kestova
