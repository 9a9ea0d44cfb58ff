#include "shell/Entry.h"

#include <algorithm>

#include "claude/ClaudeHook.h"
#include "shell/AskMode.h"
#include "shell/BriselApp.h"
#include "shell/Snapshot.h"

Entry::Choice Entry::choose(const std::vector<std::string>& args) {
    using Mode = Choice::Mode;
    if (std::find(args.begin(), args.end(), "--hook") != args.end()) return {Mode::hook, {}, {}};
    if (auto it = std::find(args.begin(), args.end(), "--snapshot"); it != args.end() && it + 1 != args.end())
        return {Mode::snapshot, *(it + 1), {}};
    if (auto it = std::find(args.begin(), args.end(), "--ask"); it != args.end() && it + 1 != args.end())
        if (const auto action = Action::parse(*(it + 1))) return {Mode::ask, {}, *action};
    return {Mode::app, {}, {}};
}

int Entry::main(int argc, char** argv) {
    const Choice choice = choose(std::vector<std::string>(argv, argv + argc));
    switch (choice.mode) {
    case Choice::Mode::hook:
        ClaudeHook::runFromCommandLine();
    case Choice::Mode::ask:
        return AskMode::run(argc, argv, *choice.action);
    case Choice::Mode::snapshot:
        return Snapshot::main(argc, argv, QString::fromLocal8Bit(choice.folder.c_str()));
    case Choice::Mode::app:
        break;
    }
    return BriselApp::main(argc, argv);
}
