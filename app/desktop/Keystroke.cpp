/*
 * Passes key requests to the backend; without one, or for a count below 1, nothing is sent.
 */
#include "desktop/Keystroke.h"

void Keystroke::command(uint16_t macKeyCode) {
    if (backend_) backend_->command(macKeyCode);
}

void Keystroke::backspace(int count) {
    if (backend_ && count > 0) backend_->repeat(keyDelete, count);
}

void Keystroke::left(int count) {
    if (backend_ && count > 0) backend_->repeat(keyLeft, count);
}
