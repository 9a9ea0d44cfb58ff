#pragma once
// What the bar previews (Appearance, the first run's last step) draw with: the bar, which
// makes the sample's state, and a fresh view of it for each drawing.

#include <functional>
#include <memory>

class BarController;
class BarView;

struct PreviewBar {
    BarController& bar;
    std::function<std::unique_ptr<BarView>()> newView;
};
