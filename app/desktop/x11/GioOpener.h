#pragma once
// Opening through GIO: the desktop's default handlers (mimeapps.list and the desktop
// entries of the XDG data folders), launched without a shell or xdg-open.

#include "desktop/Opener.h"

class GioOpener final : public Opener {
  public:
    bool open(const QUrl& url, const QString& fileType = {}) override;
    bool handles(const QUrl& url, const QString& fileType = {}) override;
    std::optional<QString> appName(const QString& desktopId) override;
};
