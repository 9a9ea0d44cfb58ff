#pragma once
// Workspace for headless tests: a front application set by the test, URLs and reveals
// recorded instead of handed to the desktop; windows, drags and
// application switches set by the test.

#include "desktop/Workspace.h"

#include <vector>

class FakeWorkspace : public Workspace {
  public:
    std::optional<FrontApp> frontApplication() override { return front; }
    std::optional<QRect> frontWindowFrame() override { return frame; }
    std::optional<WindowFrame> windowAt(QPoint at) override {
        for (const WindowFrame& w : windows)
            if (w.frame.contains(at)) return w;
        return std::nullopt;
    }
    std::optional<QRect> frameOf(uint64_t window) override {
        for (const WindowFrame& w : windows)
            if (w.window == window) return w.frame;
        return std::nullopt;
    }
    uint64_t dragMark() override { return drags; }
    void onApplicationSwitch(std::function<void()> changed) override { switched = std::move(changed); }
    // Another application comes to the front, as the window manager would announce it.
    void switchTo(FrontApp app) {
        front = std::move(app);
        if (switched) switched();
    }
    void open(const QUrl& url) override {
        if (url.isValid() && !url.scheme().isEmpty()) opened.push_back(url);
    }
    void reveal(const QString& path) override { revealed.push_back(path); }
    std::vector<ClientWindow> clientWindows() override { return clients; }

    std::optional<FrontApp> front;
    std::optional<QRect> frame;
    // Top-level windows, the topmost first.
    std::vector<WindowFrame> windows;
    uint64_t drags = 0;
    std::function<void()> switched;
    std::vector<QUrl> opened;
    std::vector<QString> revealed;
    std::vector<ClientWindow> clients;
};
