#pragma once
// The desktop's system tray as the tray icon needs it: whether one runs that the icon can
// dock in (an XEmbed tray manager on the screen, or a StatusNotifier host on the session
// bus), and the colour it asks its icons to draw in. Panels often come up after the
// programs started with the session, and may restart: `changed` tells of every move.

#include <QColor>
#include <QObject>

#include <optional>

class TrayHost : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    virtual bool present() const = 0;
    // The foreground the tray gives its icons (_NET_SYSTEM_TRAY_COLORS), none where it gives
    // none.
    virtual std::optional<QColor> foreground() const = 0;

  Q_SIGNALS:
    void changed();
};
