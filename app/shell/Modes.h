#pragma once
// The modules that hold every mode but the hook. The executable loads one of them, and only
// for its mode: the app module (the tray application and `--snapshot`, with all of Qt) or
// the ask module (`--ask`, with Qt's core, network and bus libraries alone).

namespace Modes {

inline constexpr const char* kAppModule = "brisel-app.so";
inline constexpr const char* kAppMain = "brisel_app_main";
inline constexpr const char* kAskModule = "brisel-ask.so";
inline constexpr const char* kAskMain = "brisel_ask_main";
inline constexpr const char* kApproveFromAlert = "brisel_approve_from_alert";

// kAppMain, kAskMain: run the mode the command line names and return the exit status.
using Main = int (*)(int argc, char** argv);
// kApproveFromAlert (ask module): the "approveFromAlert" setting, 1 or 0 (its default when not set).
using ApproveFromAlert = int (*)();

} // namespace Modes
