#pragma once

namespace kestova {

class ProfileSessionClearing;
class WebPrefetcher;
class WebProfileStore;

// Clears the web session that web slides without a browser profile share,
// after dropping every page loaded ahead, so that none of them keeps what was
// cleared. Pages on screen keep running. Returns the clearing under way.
ProfileSessionClearing *clearSharedWebSession(WebProfileStore &store, WebPrefetcher &prefetcher);
// The same for the running application's store and prefetcher.
ProfileSessionClearing *clearSharedWebSession();

} // namespace kestova
