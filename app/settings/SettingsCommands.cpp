#include "settings/SettingsCommands.h"

#include "model/BriselModel.h"

SettingsCommands::SettingsCommands(BriselModel& model, QObject* parent) : QObject(parent), model_(model) {}

void SettingsCommands::setHookMessage(std::optional<QString> message) {
    model_.assign("hookMessage", hookMessage_, std::move(message));
}

void SettingsCommands::hookOutcome(const std::optional<QString>& failure, const QString& success) {
    setHookMessage(failure ? QStringLiteral("Could not change ~/.claude/settings.json: ") + *failure
                           : success);
    model_.setHookStatus(model_.services().hooks->status());
}

void SettingsCommands::installHooks() {
    hookOutcome(
        model_.services().hooks->install(),
        QStringLiteral("Hooks added. Open Claude Code sessions pick them up after /hooks or a restart."));
}

void SettingsCommands::removeHooks() {
    hookOutcome(model_.services().hooks->remove(), QStringLiteral("Hooks removed."));
}

void SettingsCommands::setOtherPermissionHooks(bool on) {
    HookSetup& hooks = *model_.services().hooks;
    if (on)
        hookOutcome(hooks.restoreParkedPermissionHooks(),
                    QStringLiteral(
                        "The other permission hook is back. Restart open Claude Code sessions to use it."));
    else
        hookOutcome(
            hooks.parkOtherPermissionHooks(),
            QStringLiteral("The other permission hook is off; Brisel keeps a copy to turn it back on."));
}
