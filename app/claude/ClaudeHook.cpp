#include "claude/ClaudeHook.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ai/Transcript.h"
#include "base/DiskCore.h"
#include "classifier/Everyday.h"
#include "claude/Descriptor.h"
#include "claude/HookChannel.h"
#include "claude/HookProtocol.h"
#include "desktop/AppWindows.h"
#include "desktop/ProcessTree.h"
#include "records/Records.h"
#include "text/Text.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace ClaudeHook {

namespace {

constexpr size_t kTailBytes = 524288;
// A stalled network mount or a file like /proc/kmsg must not hold a "Stop" event until
// Claude Code kills the hook; past this the summary is left out.
constexpr auto kTailWait = std::chrono::seconds(2);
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
// Long enough for a busy application to take the event, short enough for Claude Code's 10 s.
constexpr int kPostReplyMs = 2000;

std::optional<std::string> textAt(const json& o, const char* key) {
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

// At most `cap` bytes of a descriptor, read to its end or until `wait` has passed; none
// when it holds more.
std::optional<std::string> readAtMost(int fd, size_t cap, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    std::string s;
    char buf[65536];
    while (s.size() <= cap) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, cap + 1 - s.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    if (s.size() > cap) return std::nullopt;
    return s;
}

std::optional<std::string> realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

// The bytes of a tail read without any time limit: the caller abandons it at its deadline.
std::optional<std::string> readTail(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO or a file under a lease waits for the other side.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    // Only a regular file has an end: /dev/zero or a FIFO would never finish reading.
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Kernel files such as /proc/kmsg claim no size and would be drained of what they hold.
    if (st.st_size <= 0) return std::string();
    const auto size = static_cast<size_t>(st.st_size);
    ::lseek(file.fd, size > kTailBytes ? static_cast<off_t>(size - kTailBytes) : 0, SEEK_SET);
    // At most the tail, even when the file grows while it is read.
    std::string bytes(kTailBytes, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string summaryMessage(const std::string& transcript);
std::string ruleFor(const std::string& tool, const json& input);

[[noreturn]] void finish(const std::optional<std::string>& output = std::nullopt) {
    if (output) {
        std::fwrite(output->data(), 1, output->size(), stdout);
        std::fflush(stdout);
    }
    std::_Exit(0);
}

// How long the hook gives the application to take its event: long enough for a busy
// application, short enough for Claude Code's 10 s.
constexpr auto kTakenWait = std::chrono::milliseconds(kPostReplyMs);

// The running application: this user's copy of this program serving the hook socket in
// the private runtime folder. Without one nobody takes the event.
std::unique_ptr<HookChannel> application() {
    const auto folder = HookChannel::folder();
    if (!folder) return nullptr;
    return HookChannel::open(*folder, std::chrono::steady_clock::now() + kTakenWait);
}

[[noreturn]] void askForPermission(const json& input, json info, ApproveFromAlert approveFromAlert) {
    auto channel = application();

    const auto approve = approveFromAlert();
    if (approve && !*approve) finish();
    if (!channel) finish();

    const std::string request = Records::newUuid();
    const std::string tool = textAt(input, "tool_name").value_or("a tool");
    const auto toolInput = input.contains("tool_input") && input["tool_input"].is_object()
                               ? input["tool_input"]
                               : json::object();
    // The rule is written whole; only the card's copy of it is cut.
    const std::string rule = ruleFor(tool, toolInput);
    info["request"] = request;
    info["title"] = "Claude wants to use " + tool;
    info["message"] = describe(tool, toolInput);
    info["rule"] = rule;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + waitLimit();
    if (!channel->send(notification, forwarded(info), std::min(deadline, Clock::now() + kTakenWait)))
        finish();
    // The decision comes back on this connection, and only the application is at its other
    // end: the first decision is the user's. Its end without one means the application has gone.
    std::optional<std::string> answer;
    while (!answer) {
        const auto line = channel->receive(deadline);
        if (!line) break;
        if (const auto behavior = textAt(*line, "behavior")) answer = behavior;
    }
    channel.reset();

    if (!answer) finish();
    if (*answer == "always") {
        if (info.contains("cwd") && info["cwd"].is_string())
            addAllowRule(rule, info["cwd"].get<std::string>());
    }
    finish(decisionObject(*answer));
}

} // namespace

std::string describe(const std::string&, const json& input) {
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
    // An empty or relative folder would be taken from the hook's own working folder, and the
    // system would read a name only up to a NUL byte: another file entirely.
    if (project.empty() || project.front() != '/' || project.find('\0') != std::string::npos) return;
    // A repository can ship ".claude" or the file as a link to anywhere; only what resolves
    // inside the project's real folder is read or written.
    const auto root = realPath(project);
    if (!root) return;
    const auto inside = [&](const std::string& path) {
        return *root == "/" || path.starts_with(*root + "/");
    };
    const std::string claudeFolder = *root + "/.claude";
    ::mkdir(claudeFolder.c_str(), 0777);
    const auto folder = realPath(claudeFolder);
    struct stat folderStatus {};
    if (!folder || !inside(*folder) || ::stat(folder->c_str(), &folderStatus) != 0 ||
        !S_ISDIR(folderStatus.st_mode))
        return;
    std::string file = *folder + "/settings.local.json";
    struct stat linkStatus {};
    if (::lstat(file.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
        // Written at the link's target, which must exist: a dangling link names a file to create.
        const auto target = realPath(file);
        if (!target || !inside(*target)) return;
        file = *target;
    }

    json document = json::object();
    {
        // A file that exists but cannot be read is never replaced; only a regular file is
        // read, since a FIFO would block and /dev/zero never end.
        const auto in = Disk::Core::read(file, kInputCap, Disk::Links::refuse);
        if (!in && !in.error().missing()) return;
        if (in) {
            const std::string& text = in->bytes;
            // Copying and writing the document recurse per level of nesting.
            if (!Everyday::jsonDepthWithin(text)) return;
            document = json::parse(text, nullptr, false);
            if (document.is_discarded() || !document.is_object()) return;
        }
    }
    json permissions = document.contains("permissions") && document["permissions"].is_object()
                           ? document["permissions"]
                           : json::object();
    json allow = json::array();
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
    document["permissions"] = permissions;
    // Sorted keys, as the tool's own writers do; written atomically.
    const std::string out = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";

    // A new file of our own, renamed over the name: the project may have planted a link
    // there, which would send the bytes to its target. The replacement keeps the file's mode,
    // so a 0600 file stays private.
    Disk::Core::replace(file, out, Disk::Core::Replace{0666, false, {}});
}

json eventInfo(const json& input, std::optional<pid_t> pid) {
    json info = json::object();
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

bool isEvent(const json& input) {
    // The events the installer registers are the ones Claude Code sends.
    const auto& events = HookProtocol::kEvents;
    const auto name = input.is_object() ? textAt(input, "hook_event_name") : std::nullopt;
    return name && std::find(events.begin(), events.end(), *name) != events.end();
}

json parseEvent(std::string_view text) {
    // The sorted map: the insertion-ordered one looks keys up one by one, so an event with
    // many keys would take quadratic time. Nesting deeper than any event has would overflow
    // the stack when the input is copied.
    json input = Everyday::jsonDepthWithin(text) ? json::parse(text, nullptr, false) : json();
    if (input.is_discarded() || !input.is_object()) input = json::object();
    return input;
}

json forwarded(json info) {
    for (auto& value : info) {
        if (!value.is_string()) continue;
        auto& text = value.get_ref<std::string&>();
        if (text.size() <= kForwardBytes) continue;
        // Parsed text is valid UTF-8: step back over continuation bytes to a character start.
        size_t end = kForwardBytes - std::string_view("\u2026").size();
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        text += "\u2026";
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
    // Read on a thread of its own and abandoned at the deadline: a read from a stalled mount
    // cannot be interrupted. The process exits soon after, taking the thread with it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<std::string> bytes;
    };
    const auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, path] {
            auto bytes = readTail(path);
            const std::lock_guard lock(shared->mutex);
            shared->bytes = std::move(bytes);
            shared->finished = true;
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, kTailWait, [&] { return shared->finished; }) || !shared->bytes)
        return std::nullopt;
    return Text::sanitize(*shared->bytes);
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

[[noreturn]] void runFromCommandLine(ApproveFromAlert approveFromAlert) {
    // Libraries print on their own (Xlib when the display refuses us, for one), and Claude
    // Code shows whatever a hook writes there.
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup2(null, STDERR_FILENO);
        if (null != STDERR_FILENO) ::close(null);
    }
    // A reader that has gone (Claude Code killed, or a shell pipe closed early) must not
    // turn the decision's write into a signal: the mode ends with status 0 in every case.
    std::signal(SIGPIPE, SIG_IGN);
    // An event past the cap is not one Claude Code sends; it is reported as nothing at all
    // rather than as the empty event, which would raise an alert.
    const auto text = readAtMost(STDIN_FILENO, kInputCap, std::chrono::milliseconds(kInputWaitMs));
    if (!text) finish();
    const json input = parseEvent(*text);
    if (!isEvent(input)) finish();

    if (textAt(input, "hook_event_name") == "PermissionRequest")
        askForPermission(input, eventInfo(input, hostAppPID()), approveFromAlert);

    // Without a running application nobody takes the event: the display is not asked and
    // the transcript not read.
    auto channel = application();
    if (!channel) finish();
    // Sent, then held until the application says it has it: the event reaches it before exit.
    const auto deadline = std::chrono::steady_clock::now() + kTakenWait;
    if (channel->send(notification, forwarded(eventInfo(input, hostAppPID())), deadline))
        (void)channel->receive(deadline);
    finish();
}

namespace {

std::string summaryMessage(const std::string& transcript) {
    return TurnSummary::from(transcript).message();
}
std::string ruleFor(const std::string& tool, const json& input) {
    return PermissionRule::rule(tool, input);
}

} // namespace

} // namespace ClaudeHook
