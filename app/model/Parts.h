#pragma once
// The components the bar's parts call, each by pointer. The composition root (shell/App)
// makes them in dependency order and sets each pointer as it makes it, before anything runs.
// Names only: this folder includes none of them.

class BarController;
class ClaudeSessions;
class ClipboardHistory;
class ScreenCapture;

struct Parts {
    BarController* barPart = nullptr;
    ClaudeSessions* sessionsPart = nullptr;
    ClipboardHistory* historyPart = nullptr;
    // Null where none was made: the capture hot key then only logs.
    ScreenCapture* screenCapture = nullptr;

    BarController& bar() const { return *barPart; }
    ClaudeSessions& claudeSessions() const { return *sessionsPart; }
    ClipboardHistory& clipboardHistory() const { return *historyPart; }
};
