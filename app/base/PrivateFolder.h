#pragma once
// The one folder of the application's temporary files: $XDG_RUNTIME_DIR/brisel when it is
// ours alone, else a fresh folder under the temporary directory. A fixed name in a shared
// folder would let another local user plant files or a link there before we start.

#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "base/Result.h"

namespace PrivateFolder {

// Empty only when neither folder can be had. The fallback folder is made once per process
// and removed at exit.
QString path();
// The fallback folder alone: made under the temporary directory on the first call; empty
// when it cannot be made.
QString freshFolder();
// $XDG_RUNTIME_DIR/brisel, made or accepted by claim(); nothing when the variable is unset
// or not absolute, or the folder is refused.
std::optional<QString> runtimeFolder();
// Makes `folder` (mode 0700) or checks the one there: a real directory, not a link, owned
// by us; a wrong mode on our own folder is set to 0700. A failure says why it may not be
// used.
Outcome claim(const QString& folder);

struct NewFile {
    QString path;
    std::unique_ptr<QFile> file; // open for writing
};
// A file that did not exist before, mode 0600, named "brisel-<stem><suffix>", the stem a
// random hexadecimal text unless `stem` gives one (asked again when the name is taken);
// never follows a link. Nothing when it cannot be made.
std::optional<NewFile> createFile(const QString& suffix, const QString& folder = path(),
                                  const std::function<QString()>& stem = {});

} // namespace PrivateFolder
