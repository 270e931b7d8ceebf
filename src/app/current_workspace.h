#pragma once

class QWidget;

namespace kestova {

// Asks the window manager to move `window` to the workspace the user is on,
// where it keeps the window on another one, so that it shows where the user
// looks. Does nothing where the desktop has no workspaces Kestova can tell
// of (outside X11, or a window manager that names none).
void moveToCurrentWorkspace(const QWidget *window);

} // namespace kestova
