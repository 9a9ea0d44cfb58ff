// The app module's entry (see Modes.h). Built into the module only, not brisel_app.
#include "shell/BriselApp.h"
#include "shell/Entry.h"
#include "shell/Modes.h"
#include "shell/Snapshot.h"

extern "C" __attribute__((visibility("default"))) int brisel_app_main(int argc, char** argv) {
    const Entry::Choice choice = Entry::choose(std::vector<std::string>(argv, argv + argc));
    if (choice.mode == Entry::Choice::Mode::snapshot)
        return Snapshot::main(argc, argv, QString::fromLocal8Bit(choice.folder.c_str()));
    return BriselApp::main(argc, argv);
}
