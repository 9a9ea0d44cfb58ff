#pragma once

// The application's icon, drawn light (paper) or dark (mono).
class AppIcon {
  public:
    enum class Style { paper, mono };
    virtual ~AppIcon() = default;
    virtual void set(Style style) = 0;
};

// Nothing to redraw.
class NoAppIcon final : public AppIcon {
  public:
    void set(Style) override {}
};
