#pragma once
// The front application from EWMH, URLs through xdg-open, reveals through the file
// manager's D-Bus interface.

#include "desktop/Workspace.h"
#include "desktop/x11/X11Ewmh.h"

class X11Workspace : public Workspace {
  public:
    X11Workspace();
    ~X11Workspace() override;

    std::optional<FrontApp> frontApplication() override;
    std::optional<QRect> frontWindowFrame() override;
    void open(const QUrl& url) override;
    void reveal(const QString& path) override;

  private:
    std::unique_ptr<X11Ewmh::Connection> connection;
    // Read from the .desktop files once, on first use.
    std::optional<std::map<QString, QString>> classes;
};
