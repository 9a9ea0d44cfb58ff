/*
 * Wires one set of fakes, built around a settings store on disk, into the struct the application
 * works with. The struct holds pointers into this object, so it is usable only while the object
 * lives.
 */
#include "shell/FakePlatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "model/SettingRead.h"

FakePlatform::FakePlatform(const QString& folder, Clipboard::Timings clipboardTimings)
    : store(folder), cue(&sounds, [this] { return BriselModel::read<Setting::sounds>(store); }),
      clipboard(pasteboard, keystroke, clipboardTimings) {}

FakePlatform::~FakePlatform() {
    QDeadlineTimer deadline(1000);
    // FakeClaude lowers its count only when its timer fires in the event loop, so the loop has to
    // turn here: a plain sleep would use up the whole second.
    while ((claude.pending > 0 || secrets.pending > 0 || tasks.pending > 0) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

Services FakePlatform::platform() {
    Services s;
    s.settings = &store;
    s.secrets = &secrets;
    s.clock = &clock;
    s.log = &log;
    s.pasteboard = &pasteboard;
    s.clipboard = &clipboard;
    s.keystroke = &keystroke;
    s.cue = &cue;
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
    s.spelling = &spelling;
    s.recognizer = &recognizer;
    s.readerLanguages = readerLanguages;
    // Looks in the set at call time, so a test can add or remove a process later.
    s.processRuns = [this](int32_t pid) { return running.contains(pid); };
    s.keyNames = &keyNames;
    s.applications = &applications;
    s.hookAnswers = &hookAnswers;
    s.focus = &focus;
    s.accessibilityBus = &accessibilityBus;
    s.opener = &opener;
    s.notifier = &notifier;
    s.web = &web;
    s.tasks = &tasks;
    s.clipboardOffers = &offers;
    return s;
}
