#pragma once
// Where typing goes on an X11 desktop: the active window from _NET_ACTIVE_WINDOW notices,
// the password focus as AT-SPI reports it, the lock from the screen saver's signal (else
// logind's LockedHint).

#include "desktop/FocusWatch.h"
#include "desktop/x11/X11Ewmh.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class X11FocusWatch : public QObject, public FocusWatch {
    Q_OBJECT
  public:
    // `password` answers whether the focused element is a password field.
    explicit X11FocusWatch(std::function<bool()> password);
    ~X11FocusWatch() override;

    FocusWindow front() const override { return front_; }
    void onFrontChange(std::function<void()> changed) override;
    bool passwordFocused() const override { return password_ && password_(); }
    bool screenLocked() const override { return locked_; }

  private Q_SLOTS:
    void screenSaverChanged(bool active);
    void loginPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&);

  private:
    void readFront();
    void watchLock();

    std::function<bool()> password_;
    std::unique_ptr<X11Ewmh::Connection> query_;
    std::unique_ptr<X11Ewmh::ActiveWindowWatch> events_;
    std::optional<std::map<QString, QString>> classes_;
    FocusWindow front_;
    bool locked_ = false;
    bool screenSaverAnswers_ = false;
    std::vector<std::function<void()>> handlers_;
};
