#pragma once
// Records the styles the application's icon is given.

#include <vector>

#include "base/AppIcon.h"

class FakeAppIcon : public AppIcon {
  public:
    void set(Style style) override { styles.push_back(style); }
    std::vector<Style> styles;
};
