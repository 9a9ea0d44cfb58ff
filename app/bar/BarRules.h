#pragma once
// The bar's decisions as functions of plain inputs: which buttons the main row shows and
// in which order, where the keyboard focus goes and what pressing it does, which sub-panel
// is open, what a new bar starts with and how many typos its text has. The bar controller
// calls them and keeps the state; nothing here draws, waits or reads a setting.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <unicode/timezone.h>

#include "actions/Action.h"
#include "actions/Language.h"
#include "desktop/KeyMap.h"
#include "model/BarState.h"
#include "model/PerApp.h"
#include "text/Instant.h"

class SpellChecker;

namespace BarRules {

// Learned order starts at this many recorded uses in the application.
inline constexpr int64_t kLearnAfter = 5;

// What the order of the main row reads from the settings.
struct Preferences {
    const AppHidden& appHidden;
    const AppCounts& appCounts;
    bool learnFavourites = true;
};

// The main row's actions in display order (the order of the focus and the number keys):
// the kind's candidates without the ones hidden for the application; with learning on and
// at least 5 uses in the application, the kind's own actions first in catalogue order,
// then the others by their count there, ties in catalogue order.
std::vector<Action> barActions(const Kind& kind, const std::optional<QString>& appID,
                               const Preferences& prefs);
std::vector<Action> barActions(const BarState& state, const Preferences& prefs);

// The sum of the counts, held at the ends of the range instead of overflowing: the
// counts are read from a settings file that may have been edited by hand.
int64_t totalUses(const std::map<QString, int64_t>& counts);

// Focus positions: 0 to n - 1 the action buttons, n the AI button, n + 1 the More button.
struct Focused {
    enum class Control { none, action, ai, more };
    Control control = Control::none;
    std::optional<Action> action;
    bool operator==(const Focused&) const = default;
};
// The new focus after a step, always a position of the bar (0 to n + 1). From no focus a
// step forward lands on the first action, a step back on More; both ends wrap around, and
// a focus left beyond the end by a shorter list is brought back into range.
int moveFocus(std::optional<int> focus, int step, int actionCount);
// What Return or Space presses: the action at the focus, the AI button at n, the More
// button beyond; nothing without a focus.
Focused pressed(const std::vector<Action>& actions, std::optional<int> focus);
// The action a number key runs: n (1 to 9) when the characters read as that whole number,
// no Ctrl, Alt or Super is held, the setting is on and the bar has n actions.
std::optional<Action> numberKeyAction(const std::vector<Action>& actions, std::string_view characters,
                                      Mods flags, bool numberKeys);

// Opens the sub-panel, or closes it when it is the open one. Leaving the clipboard panel
// clears the rows and note its use produced.
void toggle(BarState& state, BarState::Sub sub);

// What a new bar is built from; the application is the one captured at the gesture.
struct ShowInput {
    QString text;
    Instant now;
    const icu::TimeZone& zone;
    const std::set<std::string>& off; // Kind names switched off ("smartOff")
    std::optional<QString> appID;
    std::span<const std::string> readerLanguages;
    const Language::Recognizer& recognizer;
    SpellChecker& spelling;
};
// The only way a BarState is made. Everything but the six fixed fields starts empty: no
// results, no note, nothing open, not asking, not streaming. (The controller also empties
// the ask field, drops the focus and the pin, and ends every earlier request.)
BarState newState(const ShowInput& input);

// Misspelt words of a plain or long text, 0 to 20: none for fewer than 4 or more than
// 3000 characters, and only words that begin with a lowercase letter and hold no digit
// or underscore count (names and identifiers do not).
inline constexpr int kMaxTypos = 20;
int misspellings(const QString& text, SpellChecker& checker);
// Whether a word the checker reports counts as a typo.
bool countsAsTypo(QStringView word);

} // namespace BarRules
