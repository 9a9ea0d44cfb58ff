#include "shell/Entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>

#include "claude/ClaudeHook.h"
#include "shell/Modes.h"

Entry::Choice Entry::choose(const std::vector<std::string>& args) {
    using Mode = Choice::Mode;
    if (std::find(args.begin(), args.end(), "--hook") != args.end()) return {Mode::hook, {}, {}};
    if (auto it = std::find(args.begin(), args.end(), "--snapshot"); it != args.end() && it + 1 != args.end())
        return {Mode::snapshot, *(it + 1), {}};
    if (auto it = std::find(args.begin(), args.end(), "--ask"); it != args.end() && it + 1 != args.end())
        if (const auto action = Action::parse(*(it + 1))) return {Mode::ask, {}, *action};
    return {Mode::app, {}, {}};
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
