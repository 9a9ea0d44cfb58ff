#include "shell/Entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>

#include <QtCore/qconfig.h>

#include "ai/AI.h"
#include "claude/ClaudeHook.h"
#include "shell/Modes.h"

Entry::Choice Entry::choose(const std::vector<std::string>& args) {
    using Mode = Choice::Mode;
    const auto has = [&](const char* a, const char* b) {
        return std::any_of(args.begin(), args.end(), [&](const std::string& s) { return s == a || s == b; });
    };
    if (has("--hook", "--hook")) return {Mode::hook, {}, {}};
    if (has("--help", "-h")) return {Mode::help, {}, {}};
    if (has("--version", "-V")) return {Mode::version, {}, {}};
    if (auto it = std::find(args.begin(), args.end(), "--snapshot"); it != args.end() && it + 1 != args.end())
        return {Mode::snapshot, *(it + 1), {}};
    if (auto it = std::find(args.begin(), args.end(), "--ask"); it != args.end() && it + 1 != args.end())
        if (const auto action = Action::parse(*(it + 1))) return {Mode::ask, {}, *action};
    return {Mode::app, {}, {}};
}

std::string Entry::usage(const std::string& program) {
    // The action ids, wrapped under the option's text.
    const std::string indent(18, ' ');
    std::string ids = indent + "ACTION is one of";
    size_t lineStart = 0;
    for (const Action a : Action::allCases()) {
        if (!AI::task(a, "English", Instant{})) continue;
        const std::string word = " " + std::string(a.id()) + ",";
        if (ids.size() - lineStart + word.size() > 79) {
            ids += "\n" + indent;
            lineStart = ids.size() - indent.size();
            ids += word.substr(1);
        } else {
            ids += word;
        }
    }
    ids.back() = '.';
    return "Usage: " + program +
           " [--ask ACTION | --snapshot DIR | --hook]\n"
           "Shows a bar of actions beside the text you select in any application of an X11\n"
           "session. Without an option it starts the tray application, or, when that already\n"
           "runs, opens its settings window.\n"
           "\n"
           "  --ask ACTION    run one Claude action on standard input and print the answer;\n" +
           ids +
           "\n"
           "                  A failure prints one line beginning with \"FAILED:\" and still\n"
           "                  exits with status 0.\n"
           "  --snapshot DIR  draw each view of the bar into a PNG file in DIR (no display\n"
           "                  needed); exits with status 1 when a file cannot be written\n"
           "  --hook          Claude Code's hook: read one event on standard input and hand\n"
           "                  it to the running Brisel\n"
           "  -h, --help      print this help and exit\n"
           "  -V, --version   print the version and exit\n"
           "\n"
           "Settings are in $XDG_CONFIG_HOME/brisel/settings.json, the log in\n"
           "$XDG_STATE_HOME/brisel/brisel.log (BRISEL_LOG=debug for more detail).\n"
           "See brisel(1).\n";
}

std::string Entry::version() {
    return std::string("brisel ") + BRISEL_VERSION + "\nBuilt with Qt " + QT_VERSION_STR + ".\n";
}

std::vector<std::string> Entry::modulePaths(const std::string& executable, const char* module) {
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string folder = executable.substr(0, slash);
    // Beside the executable in the build folder, in lib/brisel/ once installed.
    return {folder + "/" + module, folder + "/../lib/brisel/" + module};
}

void* Entry::symbol(const char* module, const char* name) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return nullptr;
    for (const auto& path : modulePaths(std::string(buffer, size_t(n)), module)) {
        // The first module there is the one: its loader error is the one to tell.
        if (::access(path.c_str(), F_OK) != 0) continue;
        void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        return handle ? ::dlsym(handle, name) : nullptr;
    }
    return nullptr;
}

namespace {

// Read through the module, which has the settings store; only a permission request asks.
std::optional<bool> approveFromAlert() {
    const auto read =
        reinterpret_cast<Modes::ApproveFromAlert>(Entry::symbol(Modes::kAskModule, Modes::kApproveFromAlert));
    const int value = read ? read() : -1;
    if (value < 0) return std::nullopt;
    return value != 0;
}

// For this process only: the user's own value is kept beside it, and the application puts
// it back once Qt has started, so programs it starts get the user's settings.
void setForQt(const char* name, const char* value) {
    const char* outer = std::getenv(name);
    const std::string kept = outer ? std::string("=") + outer : std::string("-");
    ::setenv((std::string("BRISEL_OUTER_") + name).c_str(), kept.c_str(), 1);
    ::setenv(name, value, 1);
}

// libatspi dispatches every application's connection from GLib's default context, whatever
// context it is given, so the AT-SPI thread must be the only one iterating it: Qt's loop
// runs without GLib, and no GTK platform theme (whose sources live there too) is loaded.
void keepGlibOffTheMainThread() {
    setForQt("QT_NO_GLIB", "1");
    const char* theme = std::getenv("QT_QPA_PLATFORMTHEME");
    if (theme && *theme && std::strcmp(theme, "gtk3") != 0) return;
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const char* gtkDesktops[] = {"GNOME", "X-CINNAMON", "UNITY", "MATE", "XFCE", "LXDE"};
    bool gtk = theme && *theme;
    for (const char* name : gtkDesktops)
        gtk = gtk || (desktop && std::strstr(desktop, name));
    // Qt's own GNOME theme reads the same settings through the portal.
    if (gtk) setForQt("QT_QPA_PLATFORMTHEME", "gnome");
}

} // namespace

int Entry::main(int argc, char** argv) {
    const Choice choice = choose(std::vector<std::string>(argv, argv + argc));
    if (choice.mode == Choice::Mode::hook) ClaudeHook::runFromCommandLine(approveFromAlert);
    if (choice.mode == Choice::Mode::help || choice.mode == Choice::Mode::version) {
        const std::string text = choice.mode == Choice::Mode::help ? usage("brisel") : version();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Everything but the hook lives in a module, so that a hook run loads none of Qt and an
    // ask run none of its GUI.
    const bool ask = choice.mode == Choice::Mode::ask;
    if (choice.mode == Choice::Mode::app) keepGlibOffTheMainThread();
    const char* module = ask ? Modes::kAskModule : Modes::kAppModule;
    const auto run = reinterpret_cast<Modes::Main>(symbol(module, ask ? Modes::kAskMain : Modes::kAppMain));
    if (!run) {
        const char* why = ::dlerror();
        if (why)
            std::fprintf(stderr, "Brisel: cannot load %s: %s\n", module, why);
        else
            std::fprintf(stderr, "Brisel: %s is missing beside the program and in ../lib/brisel/.\n", module);
        return 1;
    }
    return run(argc, argv);
}
