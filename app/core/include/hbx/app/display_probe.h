// Whether the program's window can be shown at all, asked before the application object is made:
// Qt's window platforms end the process when they find no display, so a run without one (an ssh
// session, a service) must choose the offscreen platform first.
#pragma once

namespace hbx::app {

// An X display that takes a connection ($DISPLAY, through the X connection library the window
// platform uses), or a Wayland display whose socket takes one ($WAYLAND_DISPLAY, in
// $XDG_RUNTIME_DIR unless a path).
bool DisplayUsable();

} // namespace hbx::app
