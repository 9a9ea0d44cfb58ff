#pragma once
// The commands only the settings and first-run windows (and the menu's hook item) give, with
// the messages those windows show of them. The messages are observable fields stored through
// the model's assign, so the windows redraw on the model's one updated() per turn. Made by
// the composition root (shell/App); main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "base/Result.h"
#include "desktop/Shortcut.h"

class BriselModel;
class LiveState;
class QWidget;
class ShortcutRecorder;

class SettingsCommands : public QObject {
    Q_OBJECT
  public:
    SettingsCommands(BriselModel& model, LiveState& live, QObject* parent = nullptr);
    ~SettingsCommands() override;

    // Recording a new shortcut (the capture one when `capture`) from keys sent to `window`:
    // both hot keys stay off until stopRecordingShortcut(), which also drops the key filter.
    void startRecordingShortcut(QWidget* window, bool capture);
    void stopRecordingShortcut();
    // A key pressed while recording: Escape ends the recording, a combination ends it and
    // is saved as the recorded shortcut, anything else changes nothing.
    void recordShortcutKey(bool escape, const std::optional<Shortcut>& combination);
    // The key filter of the recording running now, if any.
    const ShortcutRecorder* recorder() const { return recorder_.get(); }
    BriselModel& model() const { return model_; }

    // Claude Code's hooks: each shows its outcome in hookMessage and reads the status again.
    void installHooks();
    void removeHooks();
    void setOtherPermissionHooks(bool on);
    const std::optional<QString>& hookMessage() const { return hookMessage_; }

    // Moving settings between machines: each gives the message to show, and shows it in
    // transferMessage; an import reads every setting again. A page whose file dialog was
    // cancelled clears transferMessage.
    static const QStringList& exportedKeys();
    QString exportSettings(const QString& path);
    QString importSettings(const QString& path);
    void clearTransferMessage();
    const std::optional<QString>& transferMessage() const { return transferMessage_; }

  private:
    void hookOutcome(const Outcome& changed, const QString& success);
    void setHookMessage(std::optional<QString> message);
    void setTransferMessage(std::optional<QString> message);

    BriselModel& model_;
    LiveState& live_;
    std::optional<QString> hookMessage_;
    std::optional<QString> transferMessage_;
    std::unique_ptr<ShortcutRecorder> recorder_;
};
