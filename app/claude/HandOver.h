#pragma once
// Handing a text to an interactive Claude Code run in a terminal. Nothing variable goes on
// the terminal's command line: the folder, the prompt file and the tool's path live only
// inside a script of our own (quoted for /bin/sh), the prompt only in its file. Each
// hand-over has a script of its own in the private folder, which removes itself.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include "base/Result.h"

namespace HandOver {

// The kernel's limit for one argument (MAX_ARG_STRLEN): the prompt is one argument.
inline constexpr qsizetype kMaxPromptBytes = 128 * 1024;

// `value` between single quotes, each single quote inside written '\''.
QString quoted(const QString& value);
// The prompt file's text: the lead-in, an empty line, then the text unchanged.
QString prompt(const QString& text, bool fix);
// The script: remove itself, go to the folder (else home), read the prompt and remove its
// file, then become Claude Code with the prompt as its one argument.
QString script(const QString& scriptPath, const QString& folder, const QString& promptPath,
               const QString& claudePath);

// The terminal program: $TERMINAL, else x-terminal-emulator, else xterm, as found on PATH;
// none when there is none.
std::optional<QString> terminal();

// Writes the prompt and the script into `folder` (the private folder when empty) and
// starts the terminal on the script in the working folder. A failure says why it did not
// start, as the end of a sentence.
Outcome start(const QString& text, bool fix, const QString& workingFolder, const QString& claudePath,
              const QString& folder = QString());

} // namespace HandOver
