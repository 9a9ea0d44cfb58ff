#pragma once
// The live state and the model over a rig's fakes as they are set now, without any component.

#include <memory>

#include "PlatformFakes.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"

struct ModelState {
    std::unique_ptr<LiveState> live;
    std::unique_ptr<BriselModel> model;

    explicit ModelState(PlatformRig& rig)
        : live(std::make_unique<LiveState>(LiveState::read(rig.platform()))),
          model(std::make_unique<BriselModel>(rig.platform(), *live)) {}
};
