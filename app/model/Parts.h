#pragma once
// The components that still call one another, each by pointer. The composition root
// (shell/App) makes them in dependency order and sets each pointer as it makes it, before
// anything runs; every component is handed this one struct instead of reaching the others
// through the model. Names only: this folder includes none of them.

class BarController;
class FeedbackForm;
class SettingsCommands;
class Updates;

struct Parts {
    BarController* barPart = nullptr;
    // Null where none was made: no update check runs.
    Updates* updates = nullptr;
    FeedbackForm* feedbackForm = nullptr;
    // The settings and first-run windows' commands.
    SettingsCommands* settingsCommands = nullptr;

    BarController& bar() const { return *barPart; }
};
