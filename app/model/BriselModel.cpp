/*
 * Supplies the model's defaults, builds it on services it only refers to, and sends its change
 * notices. Construction gives the fields their starting values and then loads the stored settings
 * over them. A change emits its own signal at once, then asks for the updated() that is shared by
 * the whole turn.
 */
#include "model/BriselModel.h"

Shortcut BriselModel::defaultShortcut() {
    return {46, 6400, "⌃⌥⌘M"};
}

Shortcut BriselModel::defaultCaptureShortcut() {
    return {17, 6400, "⌃⌥⌘T"};
}

QStringList BriselModel::defaultAIBlockedApps() {
    return {QStringLiteral("com.1password.1password"), QStringLiteral("com.agilebits.onepassword7"),
            QStringLiteral("com.bitwarden.desktop"), QStringLiteral("com.apple.Passwords"),
            QStringLiteral("com.apple.keychainaccess"),
            // The same password managers by their desktop-file ids on Linux.
            QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("keepassxc"),
            QStringLiteral("bitwarden"), QStringLiteral("1password"),
            QStringLiteral("org.gnome.seahorse.Application"), QStringLiteral("seahorse")};
}

std::vector<Snippet> BriselModel::defaultSnippets() {
    return {Snippet(";shrug", "¯\\_(ツ)_/¯")};
}

// BRISEL_SETTINGS expands to one initialiser for each table row; a row that uses
// BRISEL_UNTIL_LOADED starts from its first argument.
BriselModel::BriselModel(const Services& platform, const LiveState& live, QObject* parent)
    : QObject(parent), store_(*platform.settings), clock_(*platform.clock), log_(*platform.log),
      claude_(*platform.claude), live_(live),
#define BRISEL_UNTIL_LOADED(start, fallback) start
#define BRISEL_INITIAL(Type, field, Field, key, transfer, Form, fallback, trigger) field##_(fallback),
      BRISEL_SETTINGS(BRISEL_INITIAL)
#undef BRISEL_INITIAL
#undef BRISEL_UNTIL_LOADED
          sessions_(),
      hasHotKey_(false), hasCaptureKey_(false), recordingShortcut_(false), recordingCapture_(false) {
    // Comes last because loading goes through the setters, which compare each new value with the
    // one already in the field.
    loadSettings();
}

BriselModel::~BriselModel() = default;

void BriselModel::tellChanged(Setting setting) {
    Q_EMIT settingChanged(setting);
    announce();
}

void BriselModel::tellChanged(Field field) {
    Q_EMIT fieldChanged(field);
    announce();
}

// Settings and fields share updatePending_, so changing two settings and one field in a turn gives
// three change signals but one updated().
void BriselModel::announce() {
    // One update for everything changed before the loop turns again.
    oncePerTurn(this, updatePending_, [this] { Q_EMIT updated(); });
}
