#pragma once
// Whether the X display named by DISPLAY opens. Qt's xcb platform aborts without one, so the
// tray application asks first and can say so in one line.

namespace DisplayCheck {
bool opens();
}
