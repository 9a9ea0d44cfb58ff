#include "model/BriselModel.h"

#include "desktop/Accessibility.h"
#include "services/LoginItem.h"
#include "desktop/Pasteboard.h"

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

BriselModel::BriselModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), automatic_(true),
      trusted_(services_.accessibility->trusted()), opensAtLogin_(services_.loginItem->enabled()),
      claudeAlerts_(true), approveFromAlert_(true), searchEngine_(SearchEngine::google), appHidden_(),
      customActions_(CustomAction::examples()), snippets_(defaultSnippets()), snippetsOn_(true),
      keepClipboardHistory_(true),
      // Apple Notes does not exist here: notes go to a Markdown file unless chosen otherwise.
      notesTarget_(NotesTarget::markdown), numberKeys_(true), barTheme_(BarTheme::dark),
      buttonLabels_(ButtonLabels::icons), accent_(AccentChoice::blue), keyboardSelections_(true),
      ignoreCodeWords_(false), learnFavourites_(true), sounds_(false), shortcut_(defaultShortcut()),
      aiProvider_(AIProvider::claudeCode), settingsPage_(QStringLiteral("general")), lastAI_(), appCounts_(),
      onboarded_(false), quickModel_(Model::haiku), writeModel_(Model::opus), redactSecrets_(true),
      redactPersonal_(false), aiBlockedApps_(defaultAIBlockedApps()),
      captureShortcut_(defaultCaptureShortcut()), taskTarget_(TaskTarget::reminders), obsidianVault_(),
      notionPage_(), autoUpdate_(true), smartOff_(), showSuggestion_(true), updateRepo_(defaultUpdateRepo),
      hookStatus_(services_.hooks->status()), hookMessage_(), aiTest_(),
      hasAPIKey_(false), keyMessage_(), claudeSignedIn_(),
      claudeLooking_(false), claudeMessage_(), sessions_(), clips_(), clipSearch_(), recordingCapture_(false),
      update_(), updateMessage_(), hasNotionKey_(false),
      notesMessage_(), usage_(), pausedUntil_(), pinned_(false), recordingShortcut_(false),
      transferMessage_(), onboardingStep_(0), askText_(),
      panel(std::make_unique<FloatingPanel>(*services_.panels)),
      // So that the history does not record what was copied before we started.
      lastClipChange(services_.pasteboard->changeCount()),
      alertPanel(std::make_unique<FloatingPanel>(*services_.panels)),
      // Long past, yet now - lastRender still fits; from Instant::min() it overflows.
      lastRender(distantPast), toastPanel(std::make_unique<FloatingPanel>(*services_.panels)) {
    loadSettings();
    readKeysAtStart();
}

BriselModel::~BriselModel() = default;

void BriselModel::showFromShortcut() {
    services_.log->line(
        QStringLiteral("Brisel: the show-bar shortcut was pressed; the bar is not built yet."));
}

void BriselModel::captureScreenText() {
    services_.log->line(
        QStringLiteral("Brisel: the capture shortcut was pressed; screen capture is not built yet."));
}

bool BriselModel::handleKey(const KeyTap::Press&) {
    // The bar's keys come with the bar controller; until then every key passes.
    return false;
}
