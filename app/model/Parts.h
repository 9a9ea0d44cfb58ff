#pragma once
// The components that still call one another, each by pointer. The composition root
// (shell/App) makes them in dependency order and sets each pointer as it makes it, before
// anything runs; every component is handed this one struct instead of reaching the others
// through the model. Names only: this folder includes none of them.

class BarController;
class ClaudeSessions;
class ClipboardHistory;
class FeedbackForm;
class ScreenCapture;
class SelectionRoads;
class SessionsBar;
class Updates;

struct Parts {
    BarController* barPart = nullptr;
    SelectionRoads* roadsPart = nullptr;
    ClaudeSessions* sessionsPart = nullptr;
    // The bar as the sessions use it (the bar itself), so they need not include it.
    SessionsBar* sessionsBarPart = nullptr;
    ClipboardHistory* historyPart = nullptr;
    // Null where none was made: the capture hot key then only logs, no update check runs.
    ScreenCapture* screenCapture = nullptr;
    Updates* updates = nullptr;
    FeedbackForm* feedbackForm = nullptr;

    BarController& bar() const { return *barPart; }
    SelectionRoads& roads() const { return *roadsPart; }
    ClaudeSessions& claudeSessions() const { return *sessionsPart; }
    ClipboardHistory& clipboardHistory() const { return *historyPart; }
};
