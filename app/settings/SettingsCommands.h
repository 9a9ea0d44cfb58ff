#pragma once
// The commands only the settings and first-run windows (and the menu's hook item) give, with
// the messages those windows show of them. The messages are observable fields stored through
// the model's assign, so the windows redraw on the model's one updated() per turn. Made by
// the composition root (shell/App); main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class BriselModel;

class SettingsCommands : public QObject {
    Q_OBJECT
  public:
    explicit SettingsCommands(BriselModel& model, QObject* parent = nullptr);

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
    void hookOutcome(const std::optional<QString>& failure, const QString& success);
    void setHookMessage(std::optional<QString> message);
    void setTransferMessage(std::optional<QString> message);

    BriselModel& model_;
    std::optional<QString> hookMessage_;
    std::optional<QString> transferMessage_;
};
