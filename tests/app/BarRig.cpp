/*
 * Builds the bar over fakes in the order of its dependencies, from live state to model to
 * controller, and takes it down in reverse.
 */
#include "BarRig.h"

BarRig::BarRig() = default;

BarRig::~BarRig() {
    reset();
}

void BarRig::make(ClaudeService* claude) {
    Services s = platform();
    if (claude) s.claude = claude;
    // Chosen before anything is built, so that live state, model and bar are all given the same
    // log.
    Log& lines = logTo ? *logTo : log;
    s.log = &lines;
    live = std::make_unique<LiveState>(LiveState::read(s));
    model = std::make_unique<BriselModel>(s, *live);
    bar = std::make_unique<BarController>(BarController::Context{
        clock,     lines,    keystroke,  pasteboard, cue,      workspace, opener, notifier, web,
        tasks,     secrets,  store,      *model,     sessions, clipboard, panels, mouse,    focus,
        *s.claude, spelling, recognizer, {},         clips,    capture,   timings});
}

void BarRig::reset() {
    bar.reset();
    model.reset();
    live.reset();
}
