#include "settings/SettingsCommands.h"

#include "model/BriselModel.h"
#include "model/SettingsTransfer.h"
#include "settings/ShortcutRecorder.h"

SettingsCommands::SettingsCommands(BriselModel& model, QObject* parent) : QObject(parent), model_(model) {}

SettingsCommands::~SettingsCommands() = default;

void SettingsCommands::startRecordingShortcut(QWidget* window, bool capture) {
    model_.setRecordingCapture(capture);
    // The hot keys follow: off while recording.
    model_.setRecordingShortcut(true);
    recorder_ = std::make_unique<ShortcutRecorder>(*this, window);
}

void SettingsCommands::stopRecordingShortcut() {
    // The recorder may be the key filter whose press ends the recording: it goes later.
    if (recorder_) recorder_.release()->deleteLater();
    model_.setRecordingShortcut(false);
}

void SettingsCommands::recordShortcutKey(bool escape, const std::optional<Shortcut>& combination) {
    if (!model_.recordingShortcut()) return;
    if (escape) {
        stopRecordingShortcut();
        return;
    }
    if (!combination) return;
    stopRecordingShortcut();
    // The setters store the shortcut; the hot keys follow the change.
    if (model_.recordingCapture())
        model_.setCaptureShortcut(*combination);
    else
        model_.setShortcut(*combination);
}

void SettingsCommands::setHookMessage(std::optional<QString> message) {
    model_.assign(BriselModel::Field::hookMessage, hookMessage_, std::move(message));
}

void SettingsCommands::hookOutcome(const Outcome& changed, const QString& success) {
    setHookMessage(!changed ? QStringLiteral("Could not change ~/.claude/settings.json: ") + changed.error()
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

const QStringList& SettingsCommands::exportedKeys() {
    return SettingsTransfer::exportedKeys();
}

void SettingsCommands::setTransferMessage(std::optional<QString> message) {
    model_.assign(BriselModel::Field::transferMessage, transferMessage_, std::move(message));
}

void SettingsCommands::clearTransferMessage() {
    setTransferMessage(std::nullopt);
}

QString SettingsCommands::exportSettings(const QString& path) {
    const QString message = SettingsTransfer::exportTo(*model_.services().settings, path);
    setTransferMessage(message);
    return message;
}

QString SettingsCommands::importSettings(const QString& path) {
    const Services& services = model_.services();
    const auto imported = SettingsTransfer::importFrom(*services.settings, path, services.clock->now());
    if (!imported.why.isEmpty())
        services.log->line(
            QStringLiteral("Brisel: settings not imported from %1: %2").arg(path, imported.why));
    else if (!imported.backup.isEmpty())
        services.log->line(QStringLiteral("Brisel: the settings an import replaced are kept in ") +
                           imported.backup);
    // Every setting is read again, and both hot keys registered again.
    if (imported.stored) model_.loadSettings();
    setTransferMessage(imported.message);
    return imported.message;
}
