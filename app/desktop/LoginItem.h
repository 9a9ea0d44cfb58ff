#pragma once
// Opening the application at login: an XDG autostart entry, brisel.desktop in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when that is unset or relative).

#include <QString>

#include "base/Result.h"

class LoginItem {
  public:
    virtual ~LoginItem() = default;
    // The entry exists and the desktop would start it.
    virtual bool enabled() = 0;
    // Writes or removes the entry.
    virtual Outcome setEnabled(bool on) = 0;
};

class AutostartLoginItem final : public LoginItem {
  public:
    static QString defaultFolder();

    // `executable` is what the entry starts: when empty this program, or the AppImage it runs
    // from ($APPIMAGE), never the AppImage's mount, which is gone after the run.
    explicit AutostartLoginItem(QString folder = defaultFolder(), QString executable = {});

    QString filePath() const;
    bool enabled() override;
    Outcome setEnabled(bool on) override;

    // The entry's text for an executable. Its TryExec makes a session skip the entry once
    // the program is removed.
    static QString entry(const QString& executable);
    // This program as an entry names it.
    static QString runningExecutable();
    // The Exec value of a path: quoted, with the characters the desktop entry format
    // reserves escaped, so a path with spaces or quotes starts this program and nothing else.
    static QString execValue(const QString& executable);

  private:
    QString folder_;
    QString executable_;
};
