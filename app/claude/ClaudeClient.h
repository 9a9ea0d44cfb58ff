#pragma once
// The one way AI requests reach Claude: the provider choice, redaction of the selection,
// and the request itself, streamed over HTTPS from the Messages interface or run through
// the user's Claude Code tool. Nothing is cached: each call reads the settings, the secret
// store and the disk again.

#include <QString>
#include <QUrl>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "actions/Action.h"
#include "actions/Language.h"
#include "ai/AI.h"
#include "claude/ClaudeCode.h"
#include "model/AIProvider.h"
#include "model/EnumNames.h"
#include "model/SettingKeys.h"

class QNetworkAccessManager;
class Secrets;
class SettingsStore;

// What a request reads and uses. Everything referenced must outlive the requests made with it.
struct ClaudeAccess {
    SettingsStore& settings;
    Secrets& secrets;
    QNetworkAccessManager& network;
    // Longest silence of the Messages interface before the request fails.
    std::chrono::milliseconds timeout{90'000};
    // Longest a Messages request may take in all, however steadily the server sends.
    std::chrono::milliseconds deadline{300'000};
    std::chrono::milliseconds watchdog = ClaudeCode::kWatchdog;
    std::chrono::milliseconds tokenTimeout{10'000};
};

namespace ClaudeClient {

// The setting that holds the Messages host, e.g. "https://api.anthropic.com".
inline constexpr const char* kHostKey = SettingKeys::messagesHost.data();
inline constexpr const char* kDefaultHost = "https://api.anthropic.com";
// A host setting longer than any web address is not read: the default host stands.
inline constexpr qsizetype kMostHostBytes = 2048;

using Partial = std::function<void(const std::string&)>;

// Far more bytes than any selection of AI::maxInput characters needs in UTF-8, so that one
// huge character cluster cannot pass the character count and be uploaded whole.
inline constexpr size_t kMaxInputBytes = 512 << 10;
// When redaction could not look at the whole selection, nothing is sent.
inline constexpr std::string_view kUnredactable =
    "Could not check the selection for secrets, so nothing was sent to Claude.";

// Asks the keyring only when no choice is stored; `access` must outlive the call.
QCoro::Task<AIProvider> provider(const ClaudeAccess& access);
// The English name of the user's language, "English" when it has none.
std::string language();
Model model(std::optional<Action> action, const SettingsStore& settings);
// Takes its own copy of the access (references only), so a temporary can be passed.
QCoro::Task<bool> hasCredentials(ClaudeAccess access);

// The Messages address from the host setting; an error sentence when it is unusable. Only
// https is accepted, except on a loopback address, so a key never travels in the clear.
Result<QUrl, std::string> endpoint(const SettingsStore& settings);

// One request: the answer (with the selection's edges when keepEdges is true) or why there
// is none. `partial` gets the whole answer so far, on the calling thread, never after the
// request has ended.
QCoro::Task<AI::Answer> ask(const ClaudeAccess& access, std::string task, std::string text, bool keepEdges,
                            Model model, Partial partial = {});

// The `ant` tool, and the sign-in token it prints. The tool and every process it starts
// are ended at the time limit; a token longer than kMostTokenBytes is none.
inline constexpr size_t kMostTokenBytes = 8 << 10;
std::optional<QString> antPath();
QCoro::Task<std::optional<std::string>> signInToken(std::chrono::milliseconds timeout);

} // namespace ClaudeClient
