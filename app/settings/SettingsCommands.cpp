/*
 * Carries out the settings windows' commands and publishes what came of them. Quick commands act
 * and report in one call; those that wait for the keyring, the clipboard or Claude start a
 * coroutine and return at once. Results go into the live state or into a message field changed
 * through live_.assign(), which is how the windows learn of them. After a wait, a coroutine checks
 * a QPointer to this object before it touches a member, since the object may be gone by then.
 */
#include "settings/SettingsCommands.h"

#include <QPointer>

#include "ai/AI.h"
#include "desktop/LoginItem.h"
#include "desktop/Pasteboard.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "model/SettingsTransfer.h"
#include "services/APIKey.h"
#include "services/NotionKey.h"
#include "services/Secrets.h"
#include "settings/ShortcutRecorder.h"
#include "text/Text.h"

// The context is a struct of references, so copying it copies no service: everything it names must
// outlive this object.
SettingsCommands::SettingsCommands(Context context, QObject* parent)
    : QObject(parent), c_(context), model_(context.model), live_(context.live) {
    // A test's answer was about the provider it asked: any choice of one drops it.
    connect(&model_, &BriselModel::settingWillChange, this, [this](Setting setting) {
        if (setting == Setting::aiProvider) setAiTest(std::nullopt);
    });
}

// Defined here because the header only declares ShortcutRecorder, and the unique_ptr needs the
// complete type to delete it.
SettingsCommands::~SettingsCommands() = default;

// The kind of shortcut is set before recording goes on, so whoever reacts to the recording already
// sees which one is meant. recordShortcutKey() reads the same flag to choose the setter.
void SettingsCommands::startRecordingShortcut(QWidget* window, bool capture) {
    model_.setRecordingCapture(capture);
    // The hot keys follow: off while recording.
    model_.setRecordingShortcut(true);
    recorder_ = std::make_unique<ShortcutRecorder>(*this, c_.keyNames, window);
}

void SettingsCommands::stopRecordingShortcut() {
    // The recorder may be the key filter whose press ends the recording: it goes later.
    if (recorder_) recorder_.release()->deleteLater();
    // Runs even when there is no recorder, so stopping twice does no harm here.
    model_.setRecordingShortcut(false);
}

void SettingsCommands::recordShortcutKey(bool escape, const std::optional<Shortcut>& combination) {
    // The recorder is deleted later, not at once, so a key may still arrive after the recording
    // has ended; it is ignored.
    if (!model_.recordingShortcut()) return;
    if (escape) {
        stopRecordingShortcut();
        return;
    }
    // A key that makes no combination, such as a modifier alone, leaves the recording running.
    if (!combination) return;
    // Stopping comes before storing, so recording is already off when the new shortcut is set. It
    // leaves the capture flag alone, which is why the flag can still be read below.
    stopRecordingShortcut();
    // The setters store the shortcut; the hot keys follow the change.
    if (model_.recordingCapture())
        model_.setCaptureShortcut(*combination);
    else
        model_.setShortcut(*combination);
}

// A page's message is logged once when it appears, a failure as a warning, a wait only at
// debug: none of them holds a key or a selection.
void SettingsCommands::logShown(const std::optional<QString>& message, const std::optional<QString>& shown,
                                Said said) {
    // Has to run before the field is assigned, because it compares the new message with the one
    // still shown. Setting "Key saved in your keyring." twice in a row logs it once; after a clear
    // in between it is logged again. Clearing logs nothing.
    if (!message || message == shown) return;
    const QString line = QStringLiteral("Brisel: ") + *message;
    switch (said) {
    case Said::done:
        c_.log.line(line);
        return;
    case Said::failed:
        c_.log.warning(line);
        return;
    case Said::waiting:
        c_.log.debug(line);
        return;
    }
}

// The other message setters follow the same order: log first, then move the message into its
// field.
void SettingsCommands::setHookMessage(std::optional<QString> message, Said said) {
    logShown(message, hookMessage_, said);
    live_.assign(LiveState::Field::hookMessage, hookMessage_, std::move(message));
}

void SettingsCommands::hookOutcome(const Outcome& changed, const QString& success) {
    if (!changed)
        setHookMessage(QStringLiteral("Could not change ~/.claude/settings.json: ") + changed.error(),
                       Said::failed);
    else
        setHookMessage(success);
    // Read after a failure too, so the windows show what the settings file holds now and not what
    // was asked for.
    live_.setHookStatus(c_.hooks.status());
}

void SettingsCommands::installHooks() {
    hookOutcome(
        c_.hooks.install(),
        QStringLiteral("Hooks added. Open Claude Code sessions pick them up after /hooks or a restart."));
}

void SettingsCommands::removeHooks() {
    hookOutcome(c_.hooks.remove(), QStringLiteral("Hooks removed."));
}

// Turning off parks the other hooks and turning on restores the parked ones, so the two calls undo
// each other.
void SettingsCommands::setOtherPermissionHooks(bool on) {
    HookSetup& hooks = c_.hooks;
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

void SettingsCommands::setTransferMessage(std::optional<QString> message, Said said) {
    logShown(message, transferMessage_, said);
    live_.assign(LiveState::Field::transferMessage, transferMessage_, std::move(message));
}

void SettingsCommands::clearTransferMessage() {
    setTransferMessage(std::nullopt);
}

// The export reports only a text, so failure is told from how it begins. A failure worded
// differently in SettingsTransfer would be logged here as done.
QString SettingsCommands::exportSettings(const QString& path) {
    const QString message = SettingsTransfer::exportTo(c_.store, path);
    // Every failed export says "Could not save: " and why.
    setTransferMessage(message, message.startsWith(QStringLiteral("Could not")) ? Said::failed : Said::done);
    return message;
}

QString SettingsCommands::importSettings(const QString& path) {
    // The result's parts are used separately: `why` decides between failure and success, `backup`
    // names the kept copy, and `stored` alone decides whether the settings are loaded again. The
    // message for the user is apart from the reason that goes to the log.
    const auto imported = SettingsTransfer::importFrom(c_.store, path, c_.clock.now());
    if (!imported.why.isEmpty())
        c_.log.warning(QStringLiteral("Brisel: settings not imported from %1: %2").arg(path, imported.why));
    else if (!imported.backup.isEmpty())
        c_.log.line(QStringLiteral("Brisel: the settings an import replaced are kept in ") + imported.backup);
    // Every setting is read again, and both hot keys registered again.
    if (imported.stored) model_.loadSettings();
    setTransferMessage(imported.message, imported.why.isEmpty() ? Said::done : Said::failed);
    return imported.message;
}

// Unlike the other messages this one is not logged, as it may hold Claude's reply; runTestAI()
// logs the failures itself.
void SettingsCommands::setAiTest(std::optional<QString> message) {
    live_.assign(LiveState::Field::aiTest, aiTest_, std::move(message));
}

void SettingsCommands::setKeyMessage(std::optional<QString> message, Said said) {
    logShown(message, keyMessage_, said);
    live_.assign(LiveState::Field::keyMessage, keyMessage_, std::move(message));
}

void SettingsCommands::setClaudeLooking(bool looking) {
    live_.assign(LiveState::Field::claudeLooking, claudeLooking_, looking);
}

void SettingsCommands::setClaudeMessage(std::optional<QString> message, Said said) {
    logShown(message, claudeMessage_, said);
    live_.assign(LiveState::Field::claudeMessage, claudeMessage_, std::move(message));
}

void SettingsCommands::setNotesMessage(std::optional<QString> message, Said said) {
    logShown(message, notesMessage_, said);
    live_.assign(LiveState::Field::notesMessage, notesMessage_, std::move(message));
}

// The key's answer comes later than the rest: refreshed() can go out while the keyring is still
// being asked, so a listener may see the previous answer for the API key.
void SettingsCommands::refresh() {
    live_.set(LiveState::read(c_.accessibility, c_.loginItem, c_.hooks));
    recheckAPIKey();
    Q_EMIT refreshed();
}

void SettingsCommands::readKeysAtStart() {
    // Runs on by itself: the task ends when the keyring has answered.
    runReadKeysAtStart();
}

QCoro::Task<> SettingsCommands::runReadKeysAtStart() {
    const QPointer<SettingsCommands> self(this);
    // The API key's answer must be in the live state before the model is told that the keyring
    // answered. The Notion key is asked for last, so it does not hold that up.
    co_await recheckAPIKey();
    if (!self) co_return;
    model_.keyringAnswered();
    const bool notion = co_await NotionKey::has(c_.secrets);
    if (self) live_.setHasNotionKey(notion);
}

QCoro::Task<> SettingsCommands::recheckAPIKey() {
    const QPointer<SettingsCommands> self(this);
    const bool stored = co_await APIKey::has(c_.secrets);
    if (self) live_.setHasAPIKey(stored);
}

void SettingsCommands::testAI() {
    // Set before the request starts, so the page shows progress at once and an earlier result is
    // gone.
    setAiTest(QStringLiteral("Asking Claude…"));
    runTestAI();
}

QCoro::Task<> SettingsCommands::runTestAI() {
    const QPointer<SettingsCommands> self(this);
    ClaudeService& claude = c_.claude;
    // Nothing has been awaited yet, so this failure path can use the members without checking
    // `self`.
    const auto task = AI::task(Action::aiFix, claude.language(), c_.clock.now());
    if (!task) {
        c_.log.warning(QStringLiteral("Brisel: the test request failed: Could not read Claude's reply."));
        setAiTest(QStringLiteral("Could not read Claude's reply."));
        co_return;
    }
    // The sample sentence has grammar mistakes, so the reply shows whether a real correction came
    // back, for example "There are two new mockups for you to review."
    const AI::Answer answer = co_await claude.ask(*task, "Their is two new mockup for you to reviews.", true,
                                                  claude.model(Action::aiFix), {});
    if (!self) co_return;
    if (answer.ok())
        setAiTest(QStringLiteral("Works: “") + QString::fromStdString(answer.value()) + QStringLiteral("”"));
    else {
        const QString why = QString::fromStdString(answer.error().message());
        c_.log.warning(QStringLiteral("Brisel: the test request failed: ") + why);
        setAiTest(why);
    }
}

// A clipboard without text and one with only blanks both give an empty string; a key copied with a
// line break comes back without it. No member is used after the wait, so no QPointer is needed.
QCoro::Task<QString> SettingsCommands::copiedSecret() {
    const std::optional<QString> copied = co_await c_.pasteboard.textOffMain();
    co_return QString::fromStdString(Text::trimmed(copied.value_or(QString()).toStdString()));
}

void SettingsCommands::forgetCopiesOf(const QString& secret) {
    c_.pasteboard.write({});
    // Compared trimmed, as the secret was: a copy with a line break is the same secret.
    const std::vector<Clip>& clips = model_.clips();
    // The model's list is only read through a reference; the clips to keep are copied into a new
    // list. Clips without text stay, and a clip goes only when its whole trimmed text equals the
    // secret.
    std::vector<Clip> kept;
    for (const Clip& clip : clips)
        if (!clip.text || QString::fromStdString(Text::trimmed(clip.text->toStdString())) != secret)
            kept.push_back(clip);
    // Equal sizes mean nothing matched, and the history is then not set again.
    if (kept.size() != clips.size()) model_.setClips(std::move(kept));
}

void SettingsCommands::pasteAPIKey() {
    runPasteAPIKey();
}

QCoro::Task<> SettingsCommands::runPasteAPIKey() {
    const QPointer<SettingsCommands> self(this);
    const QString key = co_await copiedSecret();
    if (!self) co_return;
    // Checked before the keyring is touched, so copying something else by mistake leaves a stored
    // key as it was.
    if (!APIKey::looksValid(key)) {
        setKeyMessage(QStringLiteral("Copy your key (it starts with ") +
                          QString::fromLatin1(APIKey::kPrefix) + QStringLiteral(") first."),
                      Said::failed);
        co_return;
    }
    // The keyring may first ask for its password: meanwhile the row says what it waits for.
    setKeyMessage(QStringLiteral("Saving the key in your keyring…"), Said::waiting);
    const bool saved = co_await APIKey::save(c_.secrets, key);
    if (!self) co_return;
    if (saved) {
        // Only after a successful save: when saving fails, the key stays in the clipboard for
        // another try.
        forgetCopiesOf(key);
        setKeyMessage(QStringLiteral("Key saved in your keyring."));
    } else {
        setKeyMessage(QStringLiteral("Could not save the key."), Said::failed);
    }
    // Asked after a failure too, since an older key may still be stored. This is the last step, so
    // nothing here uses the object after the wait.
    co_await recheckAPIKey();
}

void SettingsCommands::pasteNotionKey() {
    runPasteNotionKey();
}

QCoro::Task<> SettingsCommands::runPasteNotionKey() {
    const QPointer<SettingsCommands> self(this);
    const QString token = co_await copiedSecret();
    if (!self) co_return;
    if (!NotionKey::looksValid(token)) {
        setNotesMessage(QStringLiteral("Copy your Notion token first (ntn_\u2026)."), Said::failed);
        co_return;
    }
    // One write that replaces the old item: a refused save leaves the old token in place.
    const bool saved = co_await c_.secrets.save(QString::fromLatin1(NotionKey::kAccount), token);
    if (!self || !saved) co_return;
    forgetCopiesOf(token);
    // Set directly from the successful save, where the API key's path asks the keyring again.
    live_.setHasNotionKey(true);
    setNotesMessage(QStringLiteral("Notion token saved in your keyring."));
}

void SettingsCommands::removeAPIKey() {
    removeKey(KeyringKey::api);
}

void SettingsCommands::removeNotionKey() {
    removeKey(KeyringKey::notion);
}

// Both keys share these steps and differ only in the account asked for and in the fields that show
// the result. The account name is made before the first wait and lives in the coroutine.
QCoro::Task<> SettingsCommands::removeKey(KeyringKey key) {
    const QPointer<SettingsCommands> self(this);
    const bool api = key == KeyringKey::api;
    const QString account = QString::fromLatin1(api ? APIKey::kAccount : NotionKey::kAccount);
    Secrets& secrets = c_.secrets;
    const bool removed = co_await secrets.remove(account);
    if (!self) co_return;
    // The keyring's own answer, not the hope: a refused removal leaves the key stored.
    const bool still = co_await secrets.has(account);
    if (!self) co_return;
    std::optional<QString> message;
    // A success needs both answers: the removal accepted and the entry gone. Removed but still
    // found gives the message, and the live state goes on saying that a key is stored.
    if (!removed || still) message = QStringLiteral("Could not remove the key.");
    if (api) {
        live_.setHasAPIKey(still);
        // After a success the message is empty, which clears an earlier one; logShown() skips an
        // empty message, so passing `failed` logs nothing then.
        setKeyMessage(std::move(message), Said::failed);
    } else {
        live_.setHasNotionKey(still);
        setNotesMessage(std::move(message), Said::failed);
    }
}

void SettingsCommands::checkClaude() {
    // Turned on before the question goes out and off again at the end of runCheckClaude(), after
    // the answer is stored.
    setClaudeLooking(true);
    runCheckClaude();
}

QCoro::Task<> SettingsCommands::runCheckClaude() {
    const QPointer<SettingsCommands> self(this);
    // An empty answer means it is not known whether the user is signed in, and it is passed on as
    // such, not as signed out.
    const std::optional<bool> signedIn = co_await c_.claude.signedIn();
    if (!self) co_return;
    live_.setClaudeSignedIn(signedIn);
    setClaudeLooking(false);
}

void SettingsCommands::signInToClaude() {
    // Success means only that the sign-in was started. Its end is not awaited here, so the message
    // asks the user to check again, which leads to checkClaude().
    const Outcome started = c_.claude.login();
    if (started)
        setClaudeMessage(QStringLiteral("Finish signing in in your browser, then press Check again."));
    else
        setClaudeMessage(QStringLiteral("Could not start Claude's sign-in. ") + started.error() +
                             QLatin1Char('.'),
                         Said::failed);
}

void SettingsCommands::setOpensAtLogin(bool on) {
    if (const Outcome set = c_.loginItem.setEnabled(on); !set)
        c_.log.warning(QStringLiteral("Brisel: open at login failed: ") + set.error());
    // Runs whether or not the change worked, so after a refusal the live state takes the login
    // item's real setting and not the one asked for.
    refresh();
}
