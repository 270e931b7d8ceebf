#pragma once

namespace kestova {

class WebPrefetcher;
class WebProfileStore;

// Signs the web session that web slides without a browser profile share out,
// after dropping every page loaded ahead, so that none of them keeps what was
// cleared. Pages on screen keep running.
void clearSharedWebSession(WebProfileStore &store, WebPrefetcher &prefetcher);
// The same for the running application's store and prefetcher.
void clearSharedWebSession();

} // namespace kestova
