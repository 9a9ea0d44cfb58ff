#pragma once
// The fake platform (shell/FakePlatform.h) over a real settings store in a temporary folder:
// what a component's context is made of. No component is built here.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "model/SettingKeys.h"
#include "shell/FakePlatform.h"

// The folder the settings file lives in, made before the platform that reads it.
struct RigFolder {
    QTemporaryDir dir;
};

struct PlatformRig : RigFolder, FakePlatform {
    // Made and ended out of line, so that each test file does not build every fake's code.
    PlatformRig();
    // With the clipboard's waits shortened (FakePlatform::quickClipboard).
    explicit PlatformRig(Clipboard::Timings clipboardTimings);
    ~PlatformRig();
    // A second store on the same folder, as another process would see the file.
    SettingsStore reread() const { return SettingsStore(dir.path()); }
};
