#include "claude/ClaudeHook.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "classifier/Everyday.h"
#include "records/Records.h"
#include "text/Text.h"
#include "ai/Transcript.h"
#include "claude/HookBus.h"
#include "claude/HookProtocol.h"
#include "desktop/AppWindows.h"
#include "desktop/ProcessTree.h"
#include "services/SettingsStore.h"

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace ClaudeHook {

namespace {

constexpr std::uintmax_t kTailBytes = 524288;
constexpr auto kWait = std::chrono::seconds(60);
// Tests shorten the wait for an answer; nothing else sets it.
std::chrono::milliseconds waitLimit() {
    if (const char* v = std::getenv("BRISEL_HOOK_WAIT_MS"); v && *v) {
        char* end = nullptr;
        const long ms = std::strtol(v, &end, 10);
        if (end && *end == '\0' && ms > 0 && ms < 60000) return std::chrono::milliseconds(ms);
    }
    return kWait;
}
constexpr auto kLivenessEvery = std::chrono::seconds(2);
constexpr int kSliceMs = 200;
// Long enough for a busy application to take the event, short enough for Claude Code's 10 s.
constexpr int kPostReplyMs = 2000;

std::optional<std::string> textAt(const ojson& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Trimmed, and at most n characters followed by "…" when longer.
std::string cut(const std::string& s, size_t n) {
    const std::string t = Text::trimmed(s);
    if (Text::length(t) <= n) return t;
    return Text::prefix(t, n) + "\u2026";
}

std::string homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Replaces the home folder by "~" only where it stands as a whole path prefix: the path
// begins with the folder itself or the folder followed by "/" ("/home/al" must leave
// "/home/alice" and "/srv/home/al" alone).
std::string abbreviateHome(const std::string& path, std::string home) {
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.empty() || home == "/" || !path.starts_with(home)) return path;
    if (path.size() != home.size() && path[home.size()] != '/') return path;
    return "~" + path.substr(home.size());
}

// The last path component of a folder taken as a file path.
std::string lastComponent(std::string path) {
    if (path.empty()) {
        std::error_code ec;
        path = fs::current_path(ec).string();
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string readStandardInput() {
    std::string s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
        s.append(buf, n);
    return s;
}

std::string summaryMessage(const std::string& transcript);
std::string ruleFor(const std::string& tool, const ojson& input);

[[noreturn]] void finish(const std::optional<std::string>& output = std::nullopt) {
    if (output) {
        std::fwrite(output->data(), 1, output->size(), stdout);
        std::fflush(stdout);
    }
    std::_Exit(0);
}

// libdbus waits for the bus to authenticate without any time limit, so a bus that takes the
// connection and then never speaks would hold the hook until Claude Code kills it. Past the
// limit the hook ends as it does without a running application: silently, with status 0.
std::unique_ptr<HookBus> connectBus() {
    constexpr unsigned kConnectSeconds = 2;
    std::signal(SIGALRM, [](int) { std::_Exit(0); });
    alarm(kConnectSeconds);
    auto bus = HookBus::connect();
    alarm(0);
    std::signal(SIGALRM, SIG_DFL);
    return bus;
}

[[noreturn]] void askForPermission(const ojson& input, nlohmann::json info) {
    auto bus = connectBus();
    // The running application is the owner of its bus name; our own process never counts.
    std::optional<std::string> owner = bus ? bus->owner() : std::nullopt;
    if (owner && bus->pidOf(*owner) == getpid()) owner.reset();

    const auto approve = SettingsStore().boolean(QStringLiteral("approveFromAlert"));
    if (approve && !*approve) finish();
    if (!owner) finish();

    const std::string request = Records::newUuid();
    const std::string tool = textAt(input, "tool_name").value_or("a tool");
    const auto toolInput = input.contains("tool_input") && input["tool_input"].is_object()
                               ? input["tool_input"]
                               : ojson::object();
    info["request"] = request;
    info["title"] = "Claude wants to use " + tool;
    info["message"] = describe(tool, toolInput);
    info["rule"] = ruleFor(tool, toolInput);

    std::optional<std::string> answer;
    bus->watch(*owner, [&](const std::string& name, const std::map<std::string, std::string>& texts) {
        if (name != decision) return;
        auto r = texts.find("request");
        auto b = texts.find("behavior");
        if (r != texts.end() && r->second == request && b != texts.end()) answer = b->second;
    });
    bus->post(*owner, notification, info, kPostReplyMs);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + waitLimit();
    auto lastCheck = Clock::now();
    while (!answer) {
        if (Clock::now() >= deadline) break;
        if (!bus->serve(kSliceMs)) break; // the bus itself has gone
        if (answer) break;
        if (Clock::now() - lastCheck > kLivenessEvery) {
            lastCheck = Clock::now();
            if (!bus->hasOwner(*owner)) break;
        }
    }
    bus.reset();

    if (!answer) finish();
    if (*answer == "always") {
        if (info.contains("cwd") && info["cwd"].is_string())
            addAllowRule(info["rule"].get<std::string>(), info["cwd"].get<std::string>());
    }
    finish(decisionObject(*answer));
}

} // namespace

std::string describe(const std::string&, const ojson& input) {
    if (auto command = textAt(input, "command")) {
        std::string out = "$ " + cut(*command, 600);
        if (auto description = textAt(input, "description")) out += "\n# " + cut(*description, 120);
        return out;
    }
    if (auto path = textAt(input, "file_path")) {
        std::string out = abbreviateHome(*path, homeFolder());
        auto oldString = textAt(input, "old_string");
        auto newString = textAt(input, "new_string");
        if (oldString && newString) {
            out += "\n\u2212 " + cut(*oldString, 220) + "\n+ " + cut(*newString, 220);
        } else if (auto content = textAt(input, "content")) {
            const auto lines = std::count(content->begin(), content->end(), '\n') + 1;
            out += " (" + std::to_string(lines) + " lines)\n" + cut(*content, 300);
        } else if (input.contains("edits") && input["edits"].is_array()) {
            out += " (" + std::to_string(input["edits"].size()) + " edits)";
        }
        return out;
    }
    std::optional<std::string> value;
    bool keyFound = false;
    for (const char* key : {"url", "pattern", "path", "query"}) {
        if (input.contains(key)) {
            keyFound = true;
            value = textAt(input, key);
            break;
        }
    }
    if (!keyFound || !value) {
        value.reset();
        for (const auto& [key, v] : input.items())
            if (v.is_string()) {
                value = v.get<std::string>();
                break;
            }
    }
    return cut(value.value_or(""), 400);
}

void addAllowRule(const std::string& rule, const std::string& project) {
    // The system would read the name only up to a NUL byte: another file entirely.
    if (project.find('\0') != std::string::npos) return;
    const fs::path folder = fs::path(project) / ".claude";
    fs::path file = folder / "settings.local.json";

    ojson root = ojson::object();
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() != fs::file_type::not_found) {
        // A file that exists but cannot be read is never replaced; only a regular file is
        // read, since a FIFO would block and /dev/zero never end.
        if (!fs::is_regular_file(status)) return;
        std::ifstream in(file, std::ios::binary);
        if (!in) return;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Copying and writing the document recurse per level of nesting.
        if (!Everyday::jsonDepthWithin(text)) return;
        root = ojson::parse(text, nullptr, false);
        if (root.is_discarded() || !root.is_object()) return;
    }
    ojson permissions = root.contains("permissions") && root["permissions"].is_object() ? root["permissions"]
                                                                                        : ojson::object();
    ojson allow = ojson::array();
    if (permissions.contains("allow") && permissions["allow"].is_array()) {
        bool allText = true;
        for (const auto& r : permissions["allow"])
            allText = allText && r.is_string();
        if (allText) allow = permissions["allow"];
    }
    for (const auto& r : allow)
        if (r.get<std::string>() == rule) return;
    allow.push_back(rule);
    permissions["allow"] = allow;
    root["permissions"] = permissions;

    fs::create_directories(folder, ec);
    // Sorted keys, as the tool's own writers do; written at a link's target, atomically.
    const std::string out = nlohmann::json(root).dump(2) + "\n";
    if (fs::is_symlink(file, ec)) {
        const fs::path target = fs::canonical(file, ec);
        if (ec) return;
        file = target;
    }
    // A new file of our own: the project may have planted a link at the name, which
    // would send the bytes to its target.
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        std::string name = ".settings.local.json.brisel-" + std::to_string(getpid());
        if (attempt) name += "-" + std::to_string(attempt);
        temporary = file.parent_path() / name;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return;
    }
    if (fd < 0) return;
    bool written = true;
    for (size_t done = 0; done < out.size();) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) written = false;
    if (!written) {
        fs::remove(temporary, ec);
        return;
    }
    fs::rename(temporary, file, ec);
    if (ec) fs::remove(temporary, ec);
}

nlohmann::json eventInfo(const ojson& input, std::optional<pid_t> pid) {
    nlohmann::json info = nlohmann::json::object();
    const std::string event = textAt(input, "hook_event_name").value_or("Notification");
    const auto cwd = textAt(input, "cwd");
    const std::string project = cwd ? lastComponent(*cwd) : std::string();
    info["event"] = event;
    info["session"] = textAt(input, "session_id").value_or("");
    if (cwd) {
        info["cwd"] = *cwd;
        info["project"] = project;
    }
    if (pid) info["pid"] = *pid;

    if (event == "Stop") {
        info["title"] = cwd ? "Claude finished in " + project : std::string("Claude finished");
        std::string message;
        if (auto path = textAt(input, "transcript_path"))
            if (auto text = tail(*path)) message = summaryMessage(*text);
        info["message"] = message.empty() ? std::string("Your task is done.") : message;
    } else if (event == "Notification") {
        info["title"] = "Claude needs you";
        info["message"] = textAt(input, "message").value_or("Claude Code is waiting for you.");
    }
    return info;
}

std::optional<std::string> decisionObject(const std::string& behavior) {
    nlohmann::json inner;
    if (behavior == "allow" || behavior == "always") {
        inner = {{"behavior", "allow"}};
    } else if (behavior == "deny") {
        inner = {{"behavior", "deny"}, {"message", "Denied from Brisel."}};
    } else {
        return std::nullopt;
    }
    const nlohmann::json out = {
        {"hookSpecificOutput", {{"hookEventName", "PermissionRequest"}, {"decision", inner}}}};
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> tail(const std::string& path) {
    // Only a regular file has an end: /dev/zero or a FIFO would never finish reading.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    const std::streamoff size = end < 0 ? 0 : static_cast<std::streamoff>(end);
    in.clear();
    in.seekg(size > static_cast<std::streamoff>(kTailBytes) ? size - static_cast<std::streamoff>(kTailBytes)
                                                            : 0);
    in.clear();
    // At most the tail, even when the file grows while it is read.
    std::string bytes(kTailBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return Text::sanitize(bytes);
}

std::optional<pid_t> hostAppPID() {
    // Walk first: the display is asked once, and only when there is an ancestor to ask about.
    std::vector<pid_t> chain;
    pid_t current = getppid();
    for (int step = 0; step < 32; ++step) {
        if (current <= 1) break;
        chain.push_back(current);
        const auto parent = ProcessTree::parent(current);
        if (!parent || *parent == current) break;
        current = *parent;
    }
    if (chain.empty()) return std::nullopt;
    const std::set<pid_t> regular = AppWindows::regularApplicationPids();
    for (pid_t pid : chain)
        if (regular.count(pid)) return pid;
    return std::nullopt;
}

[[noreturn]] void runFromCommandLine() {
    // Libraries print on their own (Xlib when the display refuses us, for one), and Claude
    // Code shows whatever a hook writes there.
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup2(null, STDERR_FILENO);
        if (null != STDERR_FILENO) ::close(null);
    }
    const std::string text = readStandardInput();
    // Nesting deeper than any event has would overflow the stack when the input is copied.
    ojson input = Everyday::jsonDepthWithin(text) ? ojson::parse(text, nullptr, false) : ojson();
    if (input.is_discarded() || !input.is_object()) input = ojson::object();

    nlohmann::json info = eventInfo(input, hostAppPID());
    if (info["event"] == "PermissionRequest") askForPermission(input, std::move(info));

    if (auto bus = connectBus())
        if (auto owner = bus->owner()) bus->post(*owner, notification, info, kPostReplyMs);
    finish();
}

namespace {

std::string summaryMessage(const std::string& transcript) {
    return TurnSummary::from(transcript).message();
}
std::string ruleFor(const std::string& tool, const ojson& input) {
    return PermissionRule::rule(tool, nlohmann::json(input));
}

} // namespace

} // namespace ClaudeHook
