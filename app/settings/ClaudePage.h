#pragma once
// The Claude page: how AI requests reach Claude and its connection, a test request, the
// models, the privacy switches, the applications whose text is never sent and the user's
// own actions.

#include <QString>
#include <QTimer>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "claude/ClaudeClient.h"
#include "records/CustomAction.h"
#include "settings/SettingsPage.h"

class AppIndex;
class LiveState;
class SettingsCommands;
class ChainEditor;
class QLabel;
namespace Kit {
class Card;
class DarkField;
class Note;
class Pill;
class Row;
class RowText;
class Segmented;
class Switch;
} // namespace Kit

class ClaudeService;

class ClaudePage : public SettingsPage {
    Q_OBJECT
  public:
    ClaudePage(BriselModel& model, const LiveState& live, SettingsCommands& commands, AppIndex& apps,
               ClaudeService& claude, QWidget* parent = nullptr);
    ~ClaudePage() override;
    void refresh() override;

    // The one-line status of a provider, given whether the Claude Code tool was found and
    // whether its sign-in is being checked.
    static QString state(AIProvider provider, bool toolFound, bool looking, const LiveState& live);
    // Whether a provider can be used now.
    static bool ready(AIProvider provider, const LiveState& live);

    // Looks for the Claude Code and ant tools again; the page shows what it found last.
    void recheck();
    // Stores the custom action edits not stored yet.
    void flush();
    // The custom action rows shown, by id, in order.
    std::vector<std::string> actionRows() const { return actionOrder_; }
    // The blocked application rows shown, in order.
    QStringList blockedRows() const { return blockedOrder_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct ActionRow {
        Kit::Row* row;
        Kit::DarkField* name;
        Kit::DarkField* prompt;
        ChainEditor* editor;
    };
    class ProviderCard;
    const std::vector<CustomAction>& actions() const;
    void edit(const CustomAction& changed);
    void editText(const std::string& id, bool name, const QString& value);
    ActionRow makeActionRow(const CustomAction& custom);
    Kit::Row* makeBlockedRow(const QString& app);
    void chooseBlockedApp();

    AppIndex& apps_;
    std::map<AIProvider, ProviderCard*> cards_;
    QLabel* connectHeading_;
    Kit::Row* signInRow_;
    Kit::RowText* signInText_;
    Kit::Pill* signIn_;
    Kit::Row* keyRow_;
    Kit::RowText* keyText_;
    Kit::Pill* paste_;
    Kit::Pill* removeKey_;
    Kit::Row* modelRow_;
    Kit::RowText* tryText_;
    Kit::Pill* test_;
    Kit::Note* message_;
    Kit::Note* where_;
    Kit::Segmented* quick_;
    Kit::Segmented* write_;
    Kit::Switch* secrets_;
    Kit::Switch* personal_;
    Kit::Card* privacy_;
    std::map<QString, Kit::Row*> blocked_;
    QStringList blockedOrder_;
    Kit::Card* actionsCard_;
    std::map<std::string, ActionRow> actionRows_;
    std::vector<std::string> actionOrder_;

    // Found on show, on "Check again", on a provider change and when the key comes or goes:
    // never a disk search per redraw. Whether a key is stored is the live state's hasAPIKey.
    const LiveState& live_;
    SettingsCommands& commands_;
    ClaudeService& claude_;
    bool toolFound_ = false;
    bool antFound_ = false;
    // Typing waits for a pause before the settings file is written.
    std::optional<std::vector<CustomAction>> edited_;
    QTimer pause_;
};
