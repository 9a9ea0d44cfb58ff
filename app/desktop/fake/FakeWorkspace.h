#pragma once
// Workspace for headless tests: a front application set by the test, URLs and reveals
// recorded instead of handed to the desktop.

#include "desktop/Workspace.h"

#include <vector>

class FakeWorkspace : public Workspace {
  public:
    std::optional<FrontApp> frontApplication() override { return front; }
    std::optional<QRect> frontWindowFrame() override { return frame; }
    void open(const QUrl& url) override {
        if (url.isValid() && !url.scheme().isEmpty()) opened.push_back(url);
    }
    void reveal(const QString& path) override { revealed.push_back(path); }

    std::optional<FrontApp> front;
    std::optional<QRect> frame;
    std::vector<QUrl> opened;
    std::vector<QString> revealed;
};
