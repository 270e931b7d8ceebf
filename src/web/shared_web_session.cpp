#include "shared_web_session.h"

namespace kestova {

void clearSharedWebSession()
{}

} // namespace kestova
