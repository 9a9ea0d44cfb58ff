#include "desktop/Keystroke.h"

namespace {
// Main thread only, like every other caller of the desktop layer.
KeystrokeBackend* current = nullptr;
} // namespace

namespace Keystroke {

void setBackend(KeystrokeBackend* backend) {
    current = backend;
}
KeystrokeBackend* backend() {
    return current;
}

void command(uint16_t macKeyCode) {
    if (current) current->command(macKeyCode);
}

void backspace(int count) {
    if (current && count > 0) current->repeat(keyDelete, count);
}

void left(int count) {
    if (current && count > 0) current->repeat(keyLeft, count);
}

} // namespace Keystroke
