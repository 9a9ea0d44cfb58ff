#pragma once
// The Clipboard page: the clipboard history, the snippets and their editor, where notes
// and to-dos go.

#include <QString>
#include <QTimer>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Clip.h"
#include "records/Snippet.h"
#include "settings/SettingsPage.h"

class LiveState;
class SettingsCommands;
namespace Kit {
class Card;
class DarkField;
class Pill;
class Row;
class RowText;
class Segmented;
class Switch;
} // namespace Kit

class ClipboardPage : public SettingsPage {
    Q_OBJECT
  public:
    ClipboardPage(BriselModel& model, const LiveState& live, SettingsCommands& commands,
                  QWidget* parent = nullptr);
    ~ClipboardPage() override;
    void refresh() override;

    // "12 copies, 2 pinned".
    static QString countLine(const std::vector<Clip>& clips);
    // "Last: " and the newest clip's first 60 characters, line feeds shown as " ⏎ ".
    static QString lastLine(const Clip& newest);

    // Stores the snippet edits not stored yet.
    void flush();
    // The snippet rows shown, by id, in order.
    std::vector<std::string> snippetRows() const;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    const LiveState& live_;
    SettingsCommands& commands_;
    struct SnippetRow {
        Kit::Row* row;
        Kit::DarkField* trigger;
        Kit::DarkField* text;
    };
    const std::vector<Snippet>& snippets() const;
    void edit(const std::string& id, bool trigger, const QString& value);
    SnippetRow makeRow(const std::string& id);

    Kit::Switch* history_;
    Kit::Row* count_;
    Kit::RowText* countText_;
    Kit::Pill* unpin_;
    Kit::Switch* snippetsOn_;
    Kit::Card* snippetCard_;
    std::map<std::string, SnippetRow> rows_;
    std::vector<std::string> order_;
    Kit::RowText* notesText_;
    Kit::Segmented* notes_;
    Kit::Row* vaultRow_;
    Kit::DarkField* vault_;
    Kit::Row* tokenRow_;
    Kit::RowText* tokenText_;
    Kit::Pill* paste_;
    Kit::Pill* removeToken_;
    Kit::Row* pageRow_;
    Kit::DarkField* notionPage_;
    Kit::Segmented* tasks_;
    // Snippet edits wait for a pause in the typing, so the settings file is not rewritten
    // at every keystroke.
    std::optional<std::vector<Snippet>> edited_;
    QTimer pause_;
};
