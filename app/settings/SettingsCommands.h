#pragma once
// The commands only the settings and first-run windows (and the menu's hook item) give, with
// the messages those windows show of them, and the reads of the system they show (the
// keyring, the sign-in, the login item). The messages are observable fields announced
// through the live state, so the windows redraw on its one updated() per turn. Made by the
// composition root (shell/App); main thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "base/Result.h"
#include "desktop/Shortcut.h"

class Accessibility;
class BriselModel;
class ClaudeService;
class Clock;
class HookSetup;
class KeyNames;
class LiveState;
class Log;
class LoginItem;
class Pasteboard;
class QWidget;
class Secrets;
class SettingsStore;
class ShortcutRecorder;

class SettingsCommands : public QObject {
    Q_OBJECT
  public:
    // The settings they change, the live state they tell, and what they ask of the platform.
    struct Context {
        BriselModel& model;
        LiveState& live;
        // The settings file itself, for export and import.
        SettingsStore& store;
        // The keyring holding the API and Notion keys.
        Secrets& secrets;
        Clock& clock;
        Log& log;
        // Where a pasted key is taken from, and cleared afterwards.
        Pasteboard& pasteboard;
        ClaudeService& claude;
        HookSetup& hooks;
        LoginItem& loginItem;
        // What a refresh reads the trust from.
        Accessibility& accessibility;
        // Reads a key pressed in our own window while a shortcut is recorded.
        KeyNames& keyNames;
    };

    explicit SettingsCommands(Context context, QObject* parent = nullptr);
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

    // Reads the live state again: the trust, the hooks, the login item and (without waiting)
    // the API key; then tells the components through refreshed().
    void refresh();
    // Asks the keyring once at the start whether each key is stored, without waiting; the AI
    // provider's default waits for that answer.
    void readKeysAtStart();

    // The Claude page and the first-run window. Each shows what came of it in its message.
    void testAI();
    const std::optional<QString>& aiTest() const { return aiTest_; }
    // Takes the API key from the clipboard into the keyring, clearing the clipboard and the
    // history's copies of it; removeAPIKey deletes it. hasAPIKey then says what the keyring
    // holds afterwards.
    void pasteAPIKey();
    void removeAPIKey();
    const std::optional<QString>& keyMessage() const { return keyMessage_; }
    // Asks the Claude Code tool whether it is signed in (claudeLooking meanwhile); starts its
    // browser sign-in, saying in claudeMessage whether it started.
    void checkClaude();
    bool claudeLooking() const { return claudeLooking_; }
    void signInToClaude();
    const std::optional<QString>& claudeMessage() const { return claudeMessage_; }
    // The Notion integration token, as the API key.
    void pasteNotionKey();
    void removeNotionKey();
    const std::optional<QString>& notesMessage() const { return notesMessage_; }
    // Turns the login item on or off, then reads the live state again.
    void setOpensAtLogin(bool on);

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

  Q_SIGNALS:
    // refresh() has read the live state again: the components look again too (the sessions
    // of quit applications go, a key tap that could not start tries again).
    void refreshed();

  private:
    // What a message shown says, for the log's level.
    enum class Said { done, failed, waiting };
    void setAiTest(std::optional<QString> message);
    void setKeyMessage(std::optional<QString> message, Said said = Said::done);
    void setClaudeLooking(bool looking);
    void setClaudeMessage(std::optional<QString> message, Said said = Said::done);
    void setNotesMessage(std::optional<QString> message, Said said = Said::done);
    QCoro::Task<> runReadKeysAtStart();
    QCoro::Task<> recheckAPIKey();
    QCoro::Task<> runTestAI();
    QCoro::Task<> runPasteAPIKey();
    QCoro::Task<> runPasteNotionKey();
    QCoro::Task<> runCheckClaude();
    // Deletes a key's keyring entry, then shows what the keyring holds afterwards. Named by
    // an enum, not by member pointers: GCC 12 reads member-pointer parameters of a coroutine
    // from the wrong place in its frame.
    enum class KeyringKey { api, notion };
    QCoro::Task<> removeKey(KeyringKey key);
    // The clipboard text taken as a secret (trimmed), or nothing.
    QCoro::Task<QString> copiedSecret();
    // After a secret is saved: the clipboard is cleared and the history keeps no copy.
    void forgetCopiesOf(const QString& secret);
    void hookOutcome(const Outcome& changed, const QString& success);
    void logShown(const std::optional<QString>& message, const std::optional<QString>& shown, Said said);
    void setHookMessage(std::optional<QString> message, Said said = Said::done);
    void setTransferMessage(std::optional<QString> message, Said said = Said::done);

    Context c_;
    BriselModel& model_;
    LiveState& live_;
    std::optional<QString> hookMessage_;
    std::optional<QString> transferMessage_;
    std::optional<QString> aiTest_;
    std::optional<QString> keyMessage_;
    bool claudeLooking_ = false;
    std::optional<QString> claudeMessage_;
    std::optional<QString> notesMessage_;
    std::unique_ptr<ShortcutRecorder> recorder_;
};
