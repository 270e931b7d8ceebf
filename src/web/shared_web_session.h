#pragma once

namespace kestova {

// Empties the web session that web slides without a browser profile share.
// For now it leaves the session as it is.
void clearSharedWebSession();

} // namespace kestova
