#pragma once
// Every stored setting, one row each, in the order loadSettings() reads them back:
//   X(type, field, Field, key, exported or local, stored form, default,
//     what an assignment triggers)
// What an assignment triggers: `noFollowUp`, nothing (each reader reads the setting again at
// its next use); `observed`, a component that subscribes to settingChanged (or
// settingWillChange), named in the comment above the row; or a member of the model that
// the setter runs (`keepOnlyPinsWithoutHistory`).
// The model expands it into its fields, their initial values, the loader and the setters;
// Setting.h into `enum class Setting`, which the change notices carry; SettingKeys.h into
// the keys for the modules that read the store directly. An exported setting moves with
// export and import, a local one stays on this machine. The stored forms are in
// SettingForms.h. A default written BRISEL_UNTIL_LOADED(start, fallback)
// starts as `start` and falls back to `fallback` when nothing is stored, so that building
// the model asks nothing of the system for it.
// Each row's getter `field()` and setter `setField()` are declared by BRISEL_SETTING_FIELD
// (model/BriselModel.h) and defined by BRISEL_SETTER (model/BriselModelSettings.cpp); a reader
// without the model reads a row with BriselModel::read<Setting::field> (model/SettingRead.h).

// clang-format off
#define BRISEL_SETTINGS(X)                                                                                           \
    X(bool, automatic, Automatic, "automatic", exported, Flag, true, noFollowUp)                                     \
    X(bool, claudeAlerts, ClaudeAlerts, "claudeAlerts", exported, Flag, true, noFollowUp)                            \
    X(bool, approveFromAlert, ApproveFromAlert, "approveFromAlert", exported, Flag, true, noFollowUp)                \
    X(SearchEngine, searchEngine, SearchEngine, "searchEngine", exported, EngineId, SearchEngine::google,            \
      noFollowUp)                                                                                                    \
    X(QStringList, excludedApps, ExcludedApps, "excludedApps", exported, TextList, QStringList(), noFollowUp)        \
    X(AppHidden, appHidden, AppHidden, "appHidden", exported, AppHiddenJson, AppHidden(), noFollowUp)                \
    X(std::vector<CustomAction>, customActions, CustomActions, "customActions", exported, CustomActionsJson,         \
      CustomAction::examples(), noFollowUp)                                                                          \
    /* Followed by features/SnippetExpander, which matches against the new list. */                                  \
    X(std::vector<Snippet>, snippets, Snippets, "snippets", exported, SnippetsJson, defaultSnippets(), observed)     \
    X(bool, snippetsOn, SnippetsOn, "snippetsOn", exported, Flag, true, noFollowUp)                                  \
    X(bool, keepClipboardHistory, KeepClipboardHistory, "keepClipboardHistory", exported, Flag, true,                \
      keepOnlyPinsWithoutHistory)                                                                                    \
    /* Notes go to a Markdown file unless chosen otherwise; "appleNotes" still reads. */                             \
    X(NotesTarget, notesTarget, NotesTarget, "notesTarget", exported, Named<NotesTarget>, NotesTarget::markdown,     \
      noFollowUp)                                                                                                    \
    /* Followed by bar/BarController, which grabs the number keys or lets them go. */                                \
    X(bool, numberKeys, NumberKeys, "numberKeys", exported, Flag, true, observed)                                    \
    /* Followed by look/IconStyle::follow: the tray icon takes the theme. */                                         \
    X(BarTheme, barTheme, BarTheme, "barTheme", exported, Named<BarTheme>, BarTheme::dark, observed)                 \
    X(ButtonLabels, buttonLabels, ButtonLabels, "buttonLabels", exported, Named<ButtonLabels>, ButtonLabels::icons,  \
      noFollowUp)                                                                                                    \
    X(AccentChoice, accent, Accent, "accent", exported, Named<AccentChoice>, AccentChoice::blue, noFollowUp)         \
    X(bool, keyboardSelections, KeyboardSelections, "keyboardSelections", exported, Flag, true, noFollowUp)          \
    X(bool, ignoreCodeWords, IgnoreCodeWords, "ignoreCodeWords", exported, Flag, false, noFollowUp)                  \
    X(bool, learnFavourites, LearnFavourites, "learnFavourites", exported, Flag, true, noFollowUp)                   \
    X(bool, sounds, Sounds, "sounds", exported, Flag, false, noFollowUp)                                             \
    /* Followed by roads/ShortcutKeys, which registers both hot keys again. */                                       \
    X(Shortcut, shortcut, Shortcut, "shortcut", exported, ShortcutJson, defaultShortcut(), observed)                 \
    /* Followed by settings/ClaudePage, which looks for the tools again, and, before the change, */                  \
    /* settings/SettingsCommands, which drops the last test's answer. */                                             \
    X(AIProvider, aiProvider, AiProvider, "aiProvider", exported, Named<AIProvider>,                                 \
      BRISEL_UNTIL_LOADED(AIProvider::claudeCode, providerRule()), observed)                                         \
    X(QString, settingsPage, SettingsPage, "settingsPage", local, Text, QStringLiteral("general"), noFollowUp)       \
    X(std::optional<QString>, lastAI, LastAI, "lastAI", local, OptionalText, std::nullopt, noFollowUp)               \
    X(AppCounts, appCounts, AppCounts, "appCounts", local, AppCountsJson, AppCounts(), noFollowUp)                   \
    X(bool, onboarded, Onboarded, "onboarded", local, Flag, false, noFollowUp)                                       \
    X(Model, quickModel, QuickModel, "quickModel", local, ModelAlias, Model::haiku, noFollowUp)                      \
    X(Model, writeModel, WriteModel, "writeModel", local, ModelAlias, Model::opus, noFollowUp)                       \
    X(bool, redactSecrets, RedactSecrets, "redactSecrets", local, Flag, true, noFollowUp)                            \
    X(bool, redactPersonal, RedactPersonal, "redactPersonal", local, Flag, false, noFollowUp)                        \
    X(QStringList, aiBlockedApps, AiBlockedApps, "aiBlockedApps", local, TextList, defaultAIBlockedApps(),           \
      noFollowUp)                                                                                                    \
    /* Followed by roads/ShortcutKeys, which registers both hot keys again. */                                       \
    X(Shortcut, captureShortcut, CaptureShortcut, "captureShortcut", local, ShortcutJson, defaultCaptureShortcut(),  \
      observed)                                                                                                      \
    X(TaskTarget, taskTarget, TaskTarget, "taskTarget", local, Named<TaskTarget>, TaskTarget::reminders, noFollowUp) \
    X(QString, obsidianVault, ObsidianVault, "obsidianVault", local, Text, QString(), noFollowUp)                    \
    X(QString, notionPage, NotionPage, "notionPage", local, Text, QString(), noFollowUp)                             \
    X(bool, autoUpdate, AutoUpdate, "autoUpdate", local, Flag, true, noFollowUp)                                     \
    X(QStringList, smartOff, SmartOff, "smartOff", local, TextList, QStringList(), noFollowUp)                       \
    X(bool, showSuggestion, ShowSuggestion, "showSuggestion", local, Flag, true, noFollowUp)                         \
    X(QString, updateRepo, UpdateRepo, "updateRepo", local, Text, defaultUpdateRepo, noFollowUp)                     \
    /* The whole history gives way to the stored pinned clips; an unreadable list stays */                           \
    /* stored until the pinned clips next change. */                                                                 \
    X(std::vector<Clip>, clips, Clips, "pinnedClips", local, PinnedClips, std::vector<Clip>(), noFollowUp)           \
    X(Usage, usage, Usage, "usage", local, UsageJson, Usage(), noFollowUp)                                           \
    /* Where reports from the feedback form go; no default host, so none leaves unasked. */                          \
    X(QString, feedbackBaseURL, FeedbackBaseURL, "feedbackBaseURL", local, Text, QString(), noFollowUp)              \
    X(QString, feedbackAppId, FeedbackAppId, "feedbackAppId", local, Text, QString(), noFollowUp)
// clang-format on

// The keys of the same store that the model holds no field for: each is read straight from
// the store at every use by the module named (the hosts point at local stand-ins in tests),
// which also knows what its absence means; none is exported or written by loadSettings():
//   STORE_ONLY(field, key)
// clang-format off
#define BRISEL_STORE_ONLY_KEYS(STORE_ONLY)                                                                           \
    /* claude/ClaudeClient: the Messages API host. */                                                                \
    STORE_ONLY(messagesHost, "messagesHost")                                                                         \
    /* features/Places: the geocoder. */                                                                             \
    STORE_ONLY(geocoderHost, "geocoderHost")                                                                         \
    /* features/Notes: the Notion API host. */                                                                       \
    STORE_ONLY(notionHost, "notionHost")                                                                             \
    /* features/Updates: the releases' host and the key their signatures are checked with. */                        \
    STORE_ONLY(updateHost, "updateHost")                                                                             \
    STORE_ONLY(updatePublicKey, "updatePublicKey")                                                                   \
    /* claude/HookSetup writes it: another tool's permission hooks while they are parked. */                         \
    STORE_ONLY(parkedPermissionHooks, "parkedPermissionHooks")
// clang-format on
