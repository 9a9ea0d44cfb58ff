/*
 * Edits the "hooks" member of Claude Code's settings.json: it adds and removes this program's
 * entries, and moves other programs' PermissionRequest hooks into the settings store and back. The
 * queries parse the file through readHooks and write nothing. Each edit goes through change(),
 * which reads the file, keeps a backup, lets a callback alter the hooks, and renames the new text
 * into place only if the file still holds what was read. Under each event lies a list of groups,
 * and each group has its own "hooks" list of entries; isOwn tells by an entry's command whose it
 * is.
 */
#include "claude/HookSetup.h"

#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Disk.h"
#include "base/JsonMembers.h"
#include "classifier/Everyday.h"
#include "claude/HookProtocol.h"
#include "services/SettingsStore.h"

using json = nlohmann::json;

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What reading the settings file found.
struct FileRead {
    // A missing file is no failure: change() then starts from an empty document. A refused one
    // stops it, with `why` as the reason.
    enum Kind { missing, read, refused } kind = missing;
    std::string bytes;
    QString why;
    mode_t mode = 0600;
};

// The reason is worded to follow a mention of the file: a system failure stands as it is, any
// other gets "it is " in front.
FileRead readFile(const QString& path) {
    const auto file = Disk::read(path, ClaudeHookSetup::kMaxFileBytes);
    if (file) return {FileRead::read, file->bytes.toStdString(), {}, file->mode};
    if (file.error().missing()) return {};
    const bool system = file.error().kind == Disk::ReadFailure::Kind::system;
    return {FileRead::refused, {}, (system ? QString() : QStringLiteral("it is ")) + file.error().why()};
}

// The document of a file's bytes, or why it is not one we may edit.
Result<json, QString> parseObject(const std::string& bytes) {
    // Writing the document back recurses per level of nesting.
    if (!Everyday::jsonDepthWithin(bytes))
        return QStringLiteral("it does not hold valid JSON, or nests too deeply for a settings file");
    // The parser ends the document at a NUL, and writing it back would drop what follows.
    if (bytes.find('\0') != std::string::npos) return QStringLiteral("it does not hold valid JSON");
    // With exceptions turned off, a syntax error gives a discarded value, tested next.
    json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded()) return QStringLiteral("it does not hold valid JSON");
    if (!doc.is_object()) return QStringLiteral("it does not hold a JSON object");
    return doc;
}

// An empty array passes. One item of another type disqualifies the whole list, so that
// hookCommands and remove pass over it instead of working on half of it.
bool isListOfObjects(const json& value) {
    if (!value.is_array()) return false;
    for (const json& item : value)
        if (!item.is_object()) return false;
    return true;
}

// Writes `bytes` to a new file beside `target` and renames it over `target` once
// `commit` agrees. The new file gets `mode`.
Outcome replaceFile(const QString& target, const std::string& bytes, mode_t mode,
                    const std::function<Outcome()>& commit) {
    return Disk::replace(target, QByteArrayView(bytes.data(), qsizetype(bytes.size())), {mode, true, commit});
}

// A command line splits or expands at these; a path holding any is not written.
bool safePathCharacter(QChar c) {
    // Beyond ASCII, only spaces and control characters are refused: "é" passes, a no-break space
    // does not. Within ASCII the list is closed, so a quote, "$", "~" or backslash fails as a
    // plain space does.
    if (c.unicode() >= 0x80) return !c.isSpace() && c.category() != QChar::Other_Control;
    return c.isLetterOrNumber() || QStringLiteral("/._-+@%,:=").contains(c);
}

// Changed once more than this many times between our read and our write: give up.
constexpr int kAttempts = 4;

} // namespace

const std::vector<std::string>& ClaudeHookSetup::events() {
    static const std::vector<std::string> list(HookProtocol::kEvents.begin(), HookProtocol::kEvents.end());
    return list;
}

ClaudeHookSetup::ClaudeHookSetup(SettingsStore& store, QString home, OwnPath own)
    : store_(store), home_(std::move(home)), own_(std::move(own)) {}

QString ClaudeHookSetup::settingsPath() const {
    return home_ + QStringLiteral("/.claude/settings.json");
}

QString ClaudeHookSetup::backupPath() const {
    return home_ + QStringLiteral("/.claude/settings.json.brisel-backup");
}

// Gives Done for a path that can stand as a hook's command, otherwise the reason. The path's text
// is checked before the file system is asked.
Outcome ClaudeHookSetup::refusal(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return QStringLiteral("Brisel cannot tell where its program is");
    // Linux adds this ending to the target of /proc/self/exe once the file is unlinked. It must be
    // tested before the characters are, since its space and brackets would otherwise give a
    // misleading reason.
    if (path.endsWith(QStringLiteral(" (deleted)")))
        return QStringLiteral("this copy of Brisel was replaced on disk; start the new one and try again");
    for (const QChar c : path)
        if (!safePathCharacter(c))
            return QStringLiteral(
                       "Brisel's path %1 holds characters a command line would split; move it to a "
                       "folder whose path has none")
                .arg(path);
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("Brisel's program %1 does not exist").arg(path);
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("Brisel's program %1 is not an executable file").arg(path);
    return Done{};
}

// Gives either a usable path or the reason there is none, never both. When the link cannot be
// read, the path stays empty and refusal() supplies the reason.
ClaudeHookSetup::OwnPath ClaudeHookSetup::runningExecutable() {
    QString path;
    // The AppImage runtime names the image; /proc/self/exe would be inside its mount.
    if (const QString image = qEnvironmentVariable("APPIMAGE"); !image.isEmpty()) {
        path = image;
    } else {
        char buf[PATH_MAX];
        // readlink writes no terminating NUL, so the returned length alone marks the end of the
        // name.
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) path = QFile::decodeName(QByteArray(buf, int(n)));
    }
    if (const Outcome usable = refusal(path); !usable) return {std::nullopt, usable.error()};
    return {path, QString()};
}

// The endings also catch other copies, such as "/opt/old/brisel", so that installing replaces them
// and removing clears them. A program file with another name is recognised only by its exact
// running path.
bool ClaudeHookSetup::isOwn(std::string_view command) const {
    if (command.ends_with("/brisel") || command.ends_with("/Brisel")) return true;
    return own_.path && command == own_.path->toStdString();
}

// None means the file could not be read as a settings object; an empty object means it was read
// and holds no usable hooks.
std::optional<json> ClaudeHookSetup::readHooks() const {
    const FileRead file = readFile(settingsPath());
    if (file.kind != FileRead::read || file.bytes.find('\0') != std::string::npos) return std::nullopt;
    // Only "hooks" is kept, and nothing nested deeper than a settings file is: the rest of
    // the file is read past without building it (the queries run at every redraw).
    bool tooDeep = false;
    // The top object's keys arrive at depth 1. Refusing a key drops its value as well, so
    // {"model": "x", "hooks": {}} is built as {"hooks": {}}.
    const json::parser_callback_t keep = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth > int(Everyday::kMaxJsonDepth) &&
            (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)) {
            tooDeep = true;
            return false;
        }
        if (depth == 1 && event == json::parse_event_t::key) return parsed == "hooks";
        return true;
    };
    json doc = json::parse(file.bytes, keep, false);
    // Refusing a nested value does not make the parse fail, so the flag must be asked as well as
    // the result.
    if (tooDeep || doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto it = doc.find("hooks");
    if (it == doc.end() || !it->is_object()) return json::object();
    return std::move(*it);
}

// Flattens the commands of all groups of one event, in file order and with repeats. Entries
// without a text command are passed over.
std::vector<std::string> ClaudeHookSetup::hookCommands(const json& hooks, const std::string& event) const {
    std::vector<std::string> out;
    auto list = hooks.find(event);
    if (list == hooks.end() || !isListOfObjects(*list)) return out;
    for (const json& group : *list) {
        auto entries = group.find("hooks");
        if (entries == group.end() || !isListOfObjects(*entries)) continue;
        for (const json& entry : *entries) {
            auto command = entry.find("command");
            if (command != entry.end() && command->is_string()) out.push_back(command->get<std::string>());
        }
    }
    return out;
}

// Compares commands only, not arguments or timeouts. With this copy under Notification but not
// under SessionEnd the result is outdated; with only "/old/brisel" under Stop it is otherCopy.
HookSetup::Status ClaudeHookSetup::status() {
    const auto hooks = readHooks();
    if (!hooks) return Status::notInstalled;
    std::vector<std::string> own;
    // These two events alone decide between notInstalled and otherCopy: an own command found just
    // under PermissionRequest still counts as not installed.
    for (const char* event : {"Notification", "Stop"})
        for (std::string& c : hookCommands(*hooks, event))
            if (isOwn(c)) own.push_back(std::move(c));
    const std::string path = own_.path ? own_.path->toStdString() : std::string();
    // Without a usable path of its own, this copy cannot be the installed one, whatever the file
    // holds.
    if (!own_.path || std::find(own.begin(), own.end(), path) == own.end())
        return own.empty() ? Status::notInstalled : Status::otherCopy;
    for (const std::string& event : events()) {
        const auto commands = hookCommands(*hooks, event);
        if (std::find(commands.begin(), commands.end(), path) == commands.end()) return Status::outdated;
    }
    return Status::installed;
}

// Copies the groups without this program's entries. A group holding an own and a foreign entry
// keeps the foreign one and its other members, such as a matcher; a group left with no entries
// goes.
json ClaudeHookSetup::strip(const json& groups) const {
    json out = json::array();
    for (const json& group : groups) {
        auto entries = group.find("hooks");
        if (entries == group.end() || !entries->is_array()) continue;
        json kept = json::array();
        for (const json& entry : *entries) {
            auto command = entry.is_object() ? entry.find("command") : entry.end();
            // The tests run in this order because get_ref throws on a value that is not a string.
            // An entry that is no object is never own, so it is kept.
            const bool own = entry.is_object() && command != entry.end() && command->is_string() &&
                             isOwn(command->get_ref<const std::string&>());
            if (!own) kept.push_back(entry);
        }
        if (kept.empty()) continue;
        json g = group;
        g["hooks"] = std::move(kept);
        out.push_back(std::move(g));
    }
    return out;
}

json ClaudeHookSetup::ownGroup(const std::string& event) const {
    json entry = json::object();
    entry["type"] = "command";
    entry["command"] = own_.path ? own_.path->toStdString() : std::string();
    // The argument stands apart from the command, which stays the bare path that isOwn and status
    // compare against.
    entry["args"] = json::array({"--hook"});
    // A permission request waits for the user's answer, so its hook must not run in the background
    // and gets the longer timeout, 70 seconds instead of 10. The other events need no answer and
    // run async.
    const bool permission = event == "PermissionRequest";
    entry["timeout"] = permission ? 70 : 10;
    if (!permission) entry["async"] = true;
    return json{{"hooks", json::array({entry})}};
}

// `edit` may run up to kAttempts times, each time on hooks read afresh, so it must reset whatever
// it hands out. `beforeCommit` runs after the last comparison with the file, just before the
// rename; a failure there leaves the file as it was.
Outcome ClaudeHookSetup::change(const Edit& edit, const BeforeCommit& beforeCommit) {
    const QString path = settingsPath();
    const QString folder = home_ + QStringLiteral("/.claude");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const FileRead before = readFile(path);
        if (before.kind == FileRead::refused) return before.why;
        json doc = json::object();
        mode_t mode = 0600;
        if (before.kind == FileRead::missing) {
            const QByteArray dir = QFile::encodeName(folder);
            // A folder that is already there is the usual case, not an error.
            if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) return systemError(errno);
        } else {
            // Made read-only by its owner: renaming over it would still work, so ask first.
            if ((before.mode & 0222) == 0 || ::access(QFile::encodeName(path).constData(), W_OK) != 0)
                return QStringLiteral(
                    "it is read-only, so Brisel leaves it as it is; make it writable and try again");
            // The parsed document serves to check the file and to give `edit` its hooks. What gets
            // written is built from the original bytes further down.
            auto parsed = parseObject(before.bytes);
            if (!parsed) return parsed.error();
            doc = std::move(parsed).value();
            mode = before.mode;
            // The user's own file, from before Brisel first changed it: later changes keep it.
            // Ours alone, and never written through a link.
            if (const auto kept = Disk::read(backupPath(), kMaxFileBytes, Disk::Links::refuse); !kept) {
                // Only a missing backup is made. One that exists but cannot be read stops the
                // change, so it is never overwritten.
                if (!kept.error().missing())
                    return QStringLiteral("the backup could not be written (it is %1)")
                        .arg(kept.error().why());
                if (const Outcome backup = replaceFile(backupPath(), before.bytes, 0600, {}); !backup)
                    return QStringLiteral("the backup could not be written (%1)").arg(backup.error());
            }
        }
        // A copy, so `doc` stays as parsed. A "hooks" member of another type is treated as empty.
        json hooks = doc.contains("hooks") && doc["hooks"].is_object() ? doc["hooks"] : json::object();
        edit(hooks);
        // Only the member's text changes: every other byte stays as the user or Claude Code
        // wrote it (numbers past a double's precision, key order, duplicates, escapes).
        const std::string text = before.kind == FileRead::read ? before.bytes : std::string("{}");
        const auto object = JsonMembers::scan(text);
        if (!object) return QStringLiteral("it does not hold a JSON object");
        // Hooks left empty are passed as an empty text, not as "{}". The `replace` handler keeps
        // dump from throwing on bytes that are not UTF-8.
        std::string out = JsonMembers::withMember(
            text, *object, "hooks",
            hooks.empty() ? std::string() : hooks.dump(2, ' ', false, json::error_handler_t::replace));
        if (before.kind == FileRead::missing) out += "\n";

        // Dotfile managers link the file: the link stays, its target is replaced.
        QString target = path;
        // The resolved path is empty if the file vanished after it was read. The target then stays
        // the plain path, and the comparison in `commit` notices the change.
        if (before.kind == FileRead::read) {
            const QString resolved = QFileInfo(path).canonicalFilePath();
            if (!resolved.isEmpty()) target = resolved;
        }
        // Tells a lost race, which is worth another attempt, from every other failure of the
        // write.
        bool changedMeanwhile = false;
        auto commit = [&]() -> Outcome {
            // Runs before the file is read again, so a change made during this call is still
            // noticed.
            if (beforeCheck_) beforeCheck_();
            // Claude Code may have written the file since we read it: never overwrite that.
            const FileRead now = readFile(path);
            // Comparing the kind as well catches a file that appeared where there was none, or the
            // reverse. A change of mode alone is not noticed.
            if (now.kind != before.kind || now.bytes != before.bytes) {
                changedMeanwhile = true;
                return QStringLiteral("it changed while Brisel was writing it");
            }
            // Its failure leaves changedMeanwhile false, so the loop returns that reason instead
            // of trying again.
            if (beforeCommit) return beforeCommit();
            return Done{};
        };
        const Outcome written = replaceFile(target, out, mode, commit);
        if (written || !changedMeanwhile) return written;
    }
    return QStringLiteral("it kept changing while Brisel was writing it; try again");
}

// Strips own entries before adding the new group, so installing twice still leaves one own group
// per event, and another copy's entry is replaced. Foreign entries keep their order and come
// first.
Outcome ClaudeHookSetup::install() {
    if (!own_.path) return own_.refusal;
    return change([this](json& hooks) {
        for (const std::string& event : events()) {
            json list =
                hooks.contains(event) && isListOfObjects(hooks[event]) ? strip(hooks[event]) : json::array();
            list.push_back(ownGroup(event));
            hooks[event] = std::move(list);
        }
    });
}

// Needs no usable path of its own, since isOwn also goes by the command's ending. An event whose
// list ends up empty loses its key, so no empty lists stay behind.
Outcome ClaudeHookSetup::remove() {
    return change([this](json& hooks) {
        for (const std::string& event : events()) {
            if (!hooks.contains(event) || !isListOfObjects(hooks[event])) continue;
            json list = strip(hooks[event]);
            if (list.empty())
                hooks.erase(event);
            else
                hooks[event] = std::move(list);
        }
    });
}

namespace {

// A value that is absent, nested too deeply or not a list of objects reads as an empty list, so
// the caller can append to the result. The depth is checked before the parser builds anything.
json storedParked(const SettingsStore& store) {
    const auto data = store.data(ClaudeHookSetup::parkedKey);
    if (!data) return json::array();
    const std::string text = data->toStdString();
    if (!Everyday::jsonDepthWithin(text)) return json::array();
    json list = json::parse(text, nullptr, false);
    if (list.is_discarded() || !isListOfObjects(list)) return json::array();
    return list;
}

} // namespace

// Moves foreign PermissionRequest entries from the file to the store in three steps: the edit
// sorts them out, the second callback stores them, then change() renames the file. If that rename
// fails, the store is put back.
Outcome ClaudeHookSetup::parkOtherPermissionHooks() {
    json parked;
    // Taken before anything is stored, so that a failed change can bring back exactly this value.
    const std::optional<QByteArray> previous = store_.data(parkedKey);
    bool stored = false;
    const Outcome changed = change(
        [&](json& hooks) {
            // Started anew on each attempt; otherwise a retry would park the same groups twice.
            parked = json::array();
            json staying = json::array();
            if (hooks.contains("PermissionRequest") && isListOfObjects(hooks["PermissionRequest"])) {
                for (const json& group : hooks["PermissionRequest"]) {
                    json own = json::array(), others = json::array();
                    auto entries = group.find("hooks");
                    if (entries != group.end() && entries->is_array())
                        for (const json& entry : *entries) {
                            auto command = entry.is_object() ? entry.find("command") : entry.end();
                            const bool mine = entry.is_object() && command != entry.end() &&
                                              command->is_string() &&
                                              isOwn(command->get_ref<const std::string&>());
                            (mine ? own : others).push_back(entry);
                        }
                    if (!others.empty()) {
                        // Both halves of a split group are copies of it, so each keeps its other
                        // members. A group with matcher "Bash" holding an own and a foreign entry
                        // becomes two "Bash" groups, one staying and one parked.
                        json g = group;
                        g["hooks"] = others;
                        parked.push_back(std::move(g));
                    }
                    if (!own.empty()) {
                        json g = group;
                        g["hooks"] = own;
                        staying.push_back(std::move(g));
                    }
                }
            }
            if (staying.empty())
                hooks.erase("PermissionRequest");
            else
                hooks["PermissionRequest"] = std::move(staying);
        },
        [&]() -> Outcome {
            // Kept in the settings before the file loses them, so no failure loses them.
            json all = storedParked(store_);
            // Added to what an earlier call parked, so parking again does not lose the first
            // hooks.
            for (const json& g : parked)
                all.push_back(g);
            const std::string data = all.dump(-1, ' ', false, json::error_handler_t::replace);
            if (const Outcome kept = store_.setData(parkedKey, QByteArray::fromStdString(data)); !kept)
                return QStringLiteral("Brisel's settings could not keep the parked hooks (%1)")
                    .arg(kept.error());
            // From here on a failure means the file still has the hooks, so the store must be
            // rolled back.
            stored = true;
            return Done{};
        });
    // When the change failed before anything was stored, the store is left untouched.
    if (!changed && stored) {
        if (previous)
            store_.setData(parkedKey, *previous);
        else
            store_.remove(parkedKey);
    }
    return changed;
}

// Puts the parked groups back into the file and then forgets them. Nothing parked counts as
// success.
Outcome ClaudeHookSetup::restoreParkedPermissionHooks() {
    const auto data = store_.data(parkedKey);
    if (!data) return Done{};
    const std::string text = data->toStdString();
    // Text nested too deeply is not parsed and becomes null, which the next test reports like a
    // syntax error.
    json list = Everyday::jsonDepthWithin(text) ? json::parse(text, nullptr, false) : json();
    if (list.is_discarded() || list.is_null())
        return QStringLiteral("the parked hooks in Brisel's settings do not read as JSON");
    if (!isListOfObjects(list)) return Done{};
    const Outcome changed = change([&](json& hooks) {
        // Works on a copy, because the edit may run again and needs the parked list unchanged.
        // Parked groups come first, then those now in the file.
        json out = list;
        if (hooks.contains("PermissionRequest") && isListOfObjects(hooks["PermissionRequest"]))
            for (const json& g : hooks["PermissionRequest"])
                out.push_back(g);
        if (out.empty())
            hooks.erase("PermissionRequest");
        else
            hooks["PermissionRequest"] = std::move(out);
    });
    if (!changed) return changed;
    // Only after the file has been written: had that failed, the store would still hold the hooks
    // for another try.
    store_.remove(parkedKey);
    return Done{};
}

// Lists the commands that parkOtherPermissionHooks would move, repeats included. A file that
// cannot be read gives an empty list, the same as one without such hooks.
std::vector<QString> ClaudeHookSetup::otherPermissionHooks() {
    std::vector<QString> out;
    const auto hooks = readHooks();
    if (!hooks) return out;
    for (const std::string& c : hookCommands(*hooks, "PermissionRequest"))
        if (!isOwn(c)) out.push_back(QString::fromStdString(c));
    return out;
}

// The key's presence alone decides; its value is not parsed.
bool ClaudeHookSetup::hasParked() {
    return store_.data(parkedKey).has_value();
}
