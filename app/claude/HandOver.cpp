/*
 * Starts a terminal on a one-off shell script that runs Claude Code with a prompt. start() builds
 * the prompt, checks its size and finds a terminal before it creates anything, then writes the
 * prompt file and the script that names it. If a later step fails, start() deletes what it has
 * written; once the terminal has started, the script deletes both files itself.
 */
#include "claude/HandOver.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "base/PrivateFolder.h"

namespace HandOver {

// Single quotes have no escape inside them in the shell, so each quote closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty value becomes '', which is
// still one argument.
QString quoted(const QString& value) {
    QString out = value;
    out.replace('\'', QStringLiteral("'\\''"));
    return '\'' + out + '\'';
}

QString prompt(const QString& text, bool fix) {
    const QString lead = fix ? QStringLiteral("Find the cause of this error in this project and fix it:")
                             : QStringLiteral("Help me with this:");
    return lead + QStringLiteral("\n\n") + text;
}

// The script can delete its own name first because the shell goes on reading from the file it has
// open. A failed cd falls back to a bare cd, which goes home. "$P" is quoted so that spaces and
// line breaks stay inside one argument, and exec puts Claude Code in the shell's place.
QString script(const QString& scriptPath, const QString& folder, const QString& promptPath,
               const QString& claudePath) {
    // "--" everywhere a quoted value could begin with "-".
    return QStringLiteral("#!/bin/sh\n") + QStringLiteral("rm -f -- ") + quoted(scriptPath) + '\n' +
           QStringLiteral("cd -- ") + quoted(folder) + QStringLiteral(" 2>/dev/null || cd\n") +
           QStringLiteral("P=\"$(cat -- ") + quoted(promptPath) + QStringLiteral(")\"; rm -f -- ") +
           quoted(promptPath) + '\n' + QStringLiteral("exec ") + quoted(claudePath) +
           QStringLiteral(" \"$P\"\n");
}

std::optional<QString> terminal() {
    QStringList candidates;
    if (const QString own = qEnvironmentVariable("TERMINAL").trimmed(); !own.isEmpty()) candidates << own;
    candidates << QStringLiteral("x-terminal-emulator") << QStringLiteral("xterm");
    for (const QString& name : candidates) {
        // An absolute path is tested directly, and one that is no executable file gives way to the
        // next candidate. Any other name is searched for on PATH.
        if (QFileInfo(name).isAbsolute()) {
            if (QFileInfo(name).isExecutable() && QFileInfo(name).isFile()) return name;
            continue;
        }
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    return std::nullopt;
}

namespace {

Outcome write(PrivateFolder::NewFile& file, const QByteArray& bytes) {
    if (file.file->write(bytes) != bytes.size() || !file.file->flush()) {
        // The reason is read before close(), which clears the error text.
        const QString why = file.file->errorString();
        file.file->close();
        QFile::remove(file.path);
        return why;
    }
    file.file->close();
    return Done{};
}

} // namespace

Outcome start(const QString& text, bool fix, const QString& workingFolder, const QString& claudePath,
              const QString& folder) {
    const QByteArray promptBytes = prompt(text, fix).toUtf8();
    // The limit counts UTF-8 bytes, lead-in included. The argument's closing NUL counts too, so
    // 131071 bytes still fit and 131072 are refused.
    if (promptBytes.size() >= kMaxPromptBytes)
        return QStringLiteral("the text is longer than a terminal can pass to it (128 KiB)");
    const auto program = terminal();
    if (!program) return QStringLiteral("no terminal was found (set TERMINAL, or install xterm)");
    const QString dir = folder.isEmpty() ? PrivateFolder::path() : folder;
    if (dir.isEmpty()) return QStringLiteral("there is no private folder for its files");

    auto promptFile = PrivateFolder::createFile(QStringLiteral("-prompt.txt"), dir);
    if (!promptFile) return QStringLiteral("could not write the prompt file");
    if (Outcome written = write(*promptFile, promptBytes); !written) return written;
    auto scriptFile = PrivateFolder::createFile(QStringLiteral("-claude.sh"), dir);
    if (!scriptFile) {
        QFile::remove(promptFile->path);
        return QStringLiteral("could not write the script");
    }
    // Both files must exist by now, since the script's text holds its own path and the prompt's.
    const QByteArray scriptBytes =
        script(scriptFile->path, workingFolder, promptFile->path, claudePath).toUtf8();
    if (Outcome written = write(*scriptFile, scriptBytes); !written) {
        QFile::remove(promptFile->path);
        return written;
    }
    if (!QFile::setPermissions(scriptFile->path,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        QFile::remove(promptFile->path);
        QFile::remove(scriptFile->path);
        return QStringLiteral("could not make the script executable");
    }
    // The working folder is also set here, so terminals that open their shell there agree;
    // one that is gone leaves the home folder.
    const QString cwd = QFileInfo(workingFolder).isDir() ? workingFolder : QDir::homePath();
    // Only the script's path reaches the terminal's arguments. Success means that the terminal was
    // started, not that Claude Code ran, and from then on the files are the script's to remove.
    if (!QProcess::startDetached(*program,
                                 {QStringLiteral("-e"), QStringLiteral("/bin/sh"), scriptFile->path}, cwd)) {
        QFile::remove(promptFile->path);
        QFile::remove(scriptFile->path);
        return QStringLiteral("the terminal %1 did not start").arg(QFileInfo(*program).fileName());
    }
    return Done{};
}

} // namespace HandOver
