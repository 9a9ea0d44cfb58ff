#pragma once
// The application's own command hooks in the user's Claude Code settings file
// (~/.claude/settings.json): installing, removing, the state they are in, and parking the
// permission-request hooks of other tools. Each change is one read, back up, edit and
// write cycle that keeps everything in the file that is not ours.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Services.h"
#include "model/SettingKeys.h"

class SettingsStore;

class ClaudeHookSetup final : public HookSetup {
  public:
    // The events registered, in this order.
    static const std::vector<std::string>& events();
    // The settings file's largest size read: far past any real one.
    static constexpr qint64 kMaxFileBytes = qint64(4) << 20;
    // The settings key of the parked groups.
    static inline const QString parkedKey = SettingKeys::of(SettingKeys::parkedPermissionHooks);

    // `home` holds .claude/; `ownPath` is the command written for this copy, or why there
    // is none (every change then fails with that sentence).
    struct OwnPath {
        std::optional<QString> path;
        QString refusal;
    };
    ClaudeHookSetup(SettingsStore& store, QString home, OwnPath own);

    Status status() override;
    Outcome install() override;
    Outcome remove() override;
    Outcome parkOtherPermissionHooks() override;
    Outcome restoreParkedPermissionHooks() override;
    std::vector<QString> otherPermissionHooks() override;
    bool hasParked() override;

    // This executable: the AppImage when run from one, else /proc/self/exe; checked.
    static OwnPath runningExecutable();
    // Whether `path` can be written as a hook command, else why not: it must exist, be an
    // executable file, and hold no character a command line could split or expand.
    static Outcome refusal(const QString& path);
    // Entries of any copy of the application count as ours.
    bool isOwn(std::string_view command) const;

    // Runs after the new file is written and before the changed-meanwhile check: tests
    // play Claude Code writing the file there.
    void setBeforeCheck(std::function<void()> run) { beforeCheck_ = std::move(run); }

    QString settingsPath() const;
    QString backupPath() const;

  private:
    using Edit = std::function<void(nlohmann::json& hooks)>;
    // Runs just before the new file replaces the old; a failure stops the change.
    using BeforeCommit = std::function<Outcome()>;
    Outcome change(const Edit& edit, const BeforeCommit& beforeCommit = {});
    // The "hooks" object of the file; none when it cannot be read.
    std::optional<nlohmann::json> readHooks() const;
    std::vector<std::string> hookCommands(const nlohmann::json& hooks, const std::string& event) const;
    nlohmann::json strip(const nlohmann::json& groups) const;
    nlohmann::json ownGroup(const std::string& event) const;

    SettingsStore& store_;
    QString home_;
    OwnPath own_;
    std::function<void()> beforeCheck_;
};
