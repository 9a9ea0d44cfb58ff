#pragma once
// Whether an X11 display can be opened, asked before Qt's xcb platform starts: that
// platform aborts without one, and the tray application wants to say so in one line.

namespace X11Display {

// True as well when Qt is told to use a platform other than xcb.
bool opens();

} // namespace X11Display
