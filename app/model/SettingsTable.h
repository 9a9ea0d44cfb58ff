#pragma once
// Every stored setting, one row each, in the order loadSettings() reads them back:
//   X(type, field, Field, key, stored form, default, what an assignment triggers)
// The model expands it into its fields, their initial values, the loader and the setters;
// SettingKeys.h into the keys for the modules that read the store directly. The stored
// forms are in SettingForms.h. A default written BRISEL_UNTIL_LOADED(start, fallback)
// starts as `start` and falls back to `fallback` when nothing is stored, so that building
// the model asks nothing of the system for it.

// clang-format off
#define BRISEL_SETTINGS(X)                                                                                      \
    X(bool, automatic, Automatic, "automatic", Flag, true, noFollowUp)                                         \
    X(bool, claudeAlerts, ClaudeAlerts, "claudeAlerts", Flag, true, noFollowUp)                                \
    X(bool, approveFromAlert, ApproveFromAlert, "approveFromAlert", Flag, true, noFollowUp)                    \
    X(SearchEngine, searchEngine, SearchEngine, "searchEngine", EngineId, SearchEngine::google, noFollowUp)    \
    X(QStringList, excludedApps, ExcludedApps, "excludedApps", TextList, QStringList(), noFollowUp)            \
    X(AppHidden, appHidden, AppHidden, "appHidden", AppHiddenJson, AppHidden(), noFollowUp)                    \
    X(std::vector<CustomAction>, customActions, CustomActions, "customActions", CustomActionsJson,             \
      CustomAction::examples(), noFollowUp)                                                                    \
    X(std::vector<Snippet>, snippets, Snippets, "snippets", SnippetsJson, defaultSnippets(), noFollowUp)       \
    X(bool, snippetsOn, SnippetsOn, "snippetsOn", Flag, true, noFollowUp)                                      \
    X(bool, keepClipboardHistory, KeepClipboardHistory, "keepClipboardHistory", Flag, true,                    \
      keepOnlyPinsWithoutHistory)                                                                              \
    /* Notes go to a Markdown file unless chosen otherwise; "appleNotes" still reads. */                       \
    X(NotesTarget, notesTarget, NotesTarget, "notesTarget", Named<NotesTarget>, NotesTarget::markdown,         \
      noFollowUp)                                                                                              \
    X(bool, numberKeys, NumberKeys, "numberKeys", Flag, true, noFollowUp)                                      \
    X(BarTheme, barTheme, BarTheme, "barTheme", Named<BarTheme>, BarTheme::dark, noFollowUp)                   \
    X(ButtonLabels, buttonLabels, ButtonLabels, "buttonLabels", Named<ButtonLabels>, ButtonLabels::icons,      \
      noFollowUp)                                                                                              \
    X(AccentChoice, accent, Accent, "accent", Named<AccentChoice>, AccentChoice::blue, noFollowUp)             \
    X(bool, keyboardSelections, KeyboardSelections, "keyboardSelections", Flag, true, noFollowUp)              \
    X(bool, ignoreCodeWords, IgnoreCodeWords, "ignoreCodeWords", Flag, false, noFollowUp)                      \
    X(bool, learnFavourites, LearnFavourites, "learnFavourites", Flag, true, noFollowUp)                       \
    X(bool, sounds, Sounds, "sounds", Flag, false, noFollowUp)                                                 \
    X(Shortcut, shortcut, Shortcut, "shortcut", ShortcutJson, defaultShortcut(), noFollowUp)                   \
    X(AIProvider, aiProvider, AiProvider, "aiProvider", Named<AIProvider>,                                     \
      BRISEL_UNTIL_LOADED(AIProvider::claudeCode, providerRule()), noFollowUp)                               \
    X(QString, settingsPage, SettingsPage, "settingsPage", Text, QStringLiteral("general"), noFollowUp)        \
    X(std::optional<QString>, lastAI, LastAI, "lastAI", OptionalText, std::nullopt, noFollowUp)                \
    X(AppCounts, appCounts, AppCounts, "appCounts", AppCountsJson, AppCounts(), noFollowUp)                    \
    X(bool, onboarded, Onboarded, "onboarded", Flag, false, noFollowUp)                                        \
    X(Model, quickModel, QuickModel, "quickModel", ModelAlias, Model::haiku, noFollowUp)                       \
    X(Model, writeModel, WriteModel, "writeModel", ModelAlias, Model::opus, noFollowUp)                        \
    X(bool, redactSecrets, RedactSecrets, "redactSecrets", Flag, true, noFollowUp)                             \
    X(bool, redactPersonal, RedactPersonal, "redactPersonal", Flag, false, noFollowUp)                         \
    X(QStringList, aiBlockedApps, AiBlockedApps, "aiBlockedApps", TextList, defaultAIBlockedApps(), noFollowUp)\
    X(Shortcut, captureShortcut, CaptureShortcut, "captureShortcut", ShortcutJson, defaultCaptureShortcut(),   \
      noFollowUp)                                                                                              \
    X(TaskTarget, taskTarget, TaskTarget, "taskTarget", Named<TaskTarget>, TaskTarget::reminders, noFollowUp)  \
    X(QString, obsidianVault, ObsidianVault, "obsidianVault", Text, QString(), noFollowUp)                     \
    X(QString, notionPage, NotionPage, "notionPage", Text, QString(), noFollowUp)                              \
    X(bool, autoUpdate, AutoUpdate, "autoUpdate", Flag, true, noFollowUp)                                      \
    X(QStringList, smartOff, SmartOff, "smartOff", TextList, QStringList(), noFollowUp)                        \
    X(bool, showSuggestion, ShowSuggestion, "showSuggestion", Flag, true, noFollowUp)                          \
    X(QString, updateRepo, UpdateRepo, "updateRepo", Text, defaultUpdateRepo, noFollowUp)                      \
    /* The whole history gives way to the stored pinned clips; an unreadable list stays */                     \
    /* stored until the pinned clips next change. */                                                           \
    X(std::vector<Clip>, clips, Clips, "pinnedClips", PinnedClips, std::vector<Clip>(), noFollowUp)            \
    X(Usage, usage, Usage, "usage", UsageJson, Usage(), noFollowUp)                                           \
    /* Where reports from the feedback form go; no default host, so none leaves unasked. */                    \
    X(QString, feedbackBaseURL, FeedbackBaseURL, "feedbackBaseURL", Text, QString(), noFollowUp)               \
    X(QString, feedbackAppId, FeedbackAppId, "feedbackAppId", Text, QString(), noFollowUp)
// clang-format on
