#pragma once
// The user's Claude Code command-line tool as a provider of answers: finding it, one
// non-interactive turn per request with stream-JSON output, the sign-in state and the
// browser sign-in. Nothing is remembered between calls; the tool is searched for anew.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "ai/AI.h"
#include "base/Result.h"

namespace ClaudeCode {

// Called with the whole answer so far.
using Partial = std::function<void(const std::string&)>;

inline constexpr std::chrono::milliseconds kWatchdog{90'000};
inline constexpr std::chrono::milliseconds kSignInCheck{15'000};

// The first executable file of the name in the given folders, in order.
std::optional<QString> findIn(const QString& name, const QStringList& folders);
// The same, looking in the folders of PATH first.
std::optional<QString> findTool(const QString& name, const QStringList& folders);

// The executable: PATH, the user's own install folders, then the Claude Code extensions of
// VS Code, Cursor, Windsurf and VS Code Insiders (highest version first).
std::optional<QString> path();

// The 17 arguments of a one-shot run with the given model alias.
QStringList arguments(std::string_view modelAlias);

// One turn: the task and the tagged selection on standard input; the answer of the final
// result line, or the failure the run ended in. The run gets its own process group, and the
// watchdog ends the whole group, so helpers the tool started cannot keep it alive.
QCoro::Task<AI::Answer> ask(std::string task, std::string text, std::string modelAlias, Partial partial = {},
                            std::chrono::milliseconds watchdog = kWatchdog);

// Whether the tool says the user is signed in; nothing when it cannot tell.
QCoro::Task<std::optional<bool>> signedIn(std::chrono::milliseconds timeout = kSignInCheck);

// Starts the tool's browser sign-in and does not wait for it; why it could not start, as
// the end of a sentence ("Claude Code was not found on this computer").
Outcome login();

// The working folder of runs: the user's private runtime folder for Brisel.
QString workFolder();

} // namespace ClaudeCode
