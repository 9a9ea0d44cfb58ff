#pragma once
// `brisel --ask <action>`: one AI action on standard input, the outcome on standard output
// in lines a script can read. The exit status is 0 whatever the outcome; the first word of
// the output tells a failure ("FAILED:") from an answer.

#include <string>

#include <qcoro/qcorotask.h>

#include "actions/Action.h"
#include "ai/AI.h"
#include "text/Instant.h"

struct ClaudeAccess;

namespace AskMode {

// The printed lines for the outcome of a request for the action.
std::string output(Action action, const AI::Answer& answer);

// The output as a terminal shows it: every control character but line breaks and tabs,
// and every bidirectional control, as its escape.
std::string forTerminal(const std::string& out);

// An instant as "2026-03-05 14:00:00 +0000" (UTC).
std::string instant(Instant t);

// Builds the action's prompt, asks with the selection's edges kept, and gives the output.
QCoro::Task<std::string> answer(const ClaudeAccess& access, Action action, std::string text, Instant now);

// Reads standard input to its end, asks, prints, and returns the exit status.
int run(int argc, char** argv, Action action);

} // namespace AskMode
