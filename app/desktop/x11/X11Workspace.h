#pragma once
// The front application and the windows from EWMH, drags from the owner of XdndSelection,
// application switches from _NET_ACTIVE_WINDOW, URLs through xdg-open, reveals through the
// file manager's D-Bus interface.

#include "desktop/Workspace.h"
#include "desktop/x11/X11Ewmh.h"
#include "desktop/x11/X11Selections.h"

class X11Workspace : public Workspace {
  public:
    X11Workspace();
    ~X11Workspace() override;

    std::optional<FrontApp> frontApplication() override;
    std::optional<QRect> frontWindowFrame() override;
    std::optional<WindowFrame> windowAt(QPoint at) override;
    std::optional<QRect> frameOf(uint64_t window) override;
    uint64_t dragMark() override;
    void onApplicationSwitch(std::function<void()> changed) override;
    void open(const QUrl& url) override;
    void reveal(const QString& path) override;
    std::vector<ClientWindow> clientWindows() override; // X11ClientWindows.cpp

  private:
    void activeWindowChanged();

    std::unique_ptr<X11Ewmh::Connection> connection_;
    X11SelectionWatch drags_{X11SelectionWatch::drag};
    std::unique_ptr<X11Ewmh::ActiveWindowWatch> events_;
    std::function<void()> switched_;
    std::optional<FrontApp> lastFront_;
    // Read from the .desktop files once, on first use.
    std::optional<std::map<QString, QString>> classes_;
};
