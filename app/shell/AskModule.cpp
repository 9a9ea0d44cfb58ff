// The ask module's entries (see Modes.h). Built into the module only, not brisel_app; what
// it reaches must stay clear of Qt's GUI libraries, or the module would load them all.
#include "model/SettingRead.h"
#include "services/SettingsStore.h"
#include "shell/AskMode.h"
#include "shell/Entry.h"
#include "shell/Modes.h"

extern "C" __attribute__((visibility("default"))) int brisel_ask_main(int argc, char** argv) {
    const Entry::Choice choice = Entry::choose(std::vector<std::string>(argv, argv + argc));
    if (!choice.action) return 1;
    return AskMode::run(argc, argv, *choice.action);
}

extern "C" __attribute__((visibility("default"))) int brisel_approve_from_alert() {
    return int(BriselModel::read<Setting::approveFromAlert>(SettingsStore()));
}
