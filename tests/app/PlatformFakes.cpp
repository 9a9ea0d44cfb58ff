#include "PlatformFakes.h"

PlatformRig::PlatformRig() = default;

Services PlatformRig::services() {
    Services s;
    s.settings = &store;
    s.secrets = &secrets;
    s.clock = &clock;
    s.log = &log;
    s.pasteboard = &pasteboard;
    s.clipboard = &clipboard;
    s.keystroke = &keystroke;
    s.feedback = &feedback;
    s.accessibility = &accessibility;
    s.hotKeys = &hotKeys;
    s.keyTaps = &keyTaps;
    s.mouse = &mouse;
    s.pointer = &mouse;
    s.workspace = &workspace;
    s.panels = &panels;
    s.loginItem = &loginItem;
    s.claude = &claude;
    s.hooks = &hooks;
    s.appIcon = &appIcon;
    s.processRuns = [this](int32_t pid) { return running.contains(pid); };
    s.applications = &applications;
    s.hookAnswers = &hookAnswers;
    s.focus = &focus;
    s.accessibilityBus = &accessibilityBus;
    s.opener = &opener;
    s.notifier = &notifier;
    s.web = &web;
    s.tasks = &tasks;
    s.clipboardOffers = &offers;
    s.spelling = &spelling;
    s.recognizer = &recognizer;
    s.keyNames = &keyNames;
    return s;
}

PlatformRig::~PlatformRig() {
    QDeadlineTimer deadline(1000);
    while ((claude.pending > 0 || secrets.pending > 0 || tasks.pending > 0) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
