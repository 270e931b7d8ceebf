#pragma once

#include <QPalette>

namespace kestova {

// The application's windows are drawn in the light appearance whatever the
// desktop's: every widget in them, the standard ones included, gets this
// palette built from the kit's light colours.
QPalette lightPalette();

} // namespace kestova
