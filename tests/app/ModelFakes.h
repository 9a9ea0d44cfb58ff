#pragma once
// The platform's fakes (PlatformFakes.h) with the whole application built over them.

#include "PlatformFakes.h"
#include "TestApp.h"
#include "bar/BarController.h"
#include "claude/ClaudeSessions.h"
#include "features/ClipboardHistory.h"
#include "model/BriselModel.h"
#include "roads/SelectionRoads.h"

struct ModelRig : PlatformRig {
    TestApp make(App::Options options = App::Options()) { return TestApp(platform(), options); }
};
