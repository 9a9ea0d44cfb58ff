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
class SettingsCommands;
class Updates;

struct Parts {
    BarController* barPart = nullptr;
    ClaudeSessions* sessionsPart = nullptr;
    ClipboardHistory* historyPart = nullptr;
    // Null where none was made: the capture hot key then only logs, no update check runs.
    ScreenCapture* screenCapture = nullptr;
    Updates* updates = nullptr;
    FeedbackForm* feedbackForm = nullptr;
    // The settings and first-run windows' commands.
    SettingsCommands* settingsCommands = nullptr;

    BarController& bar() const { return *barPart; }
    ClaudeSessions& claudeSessions() const { return *sessionsPart; }
    ClipboardHistory& clipboardHistory() const { return *historyPart; }
};
