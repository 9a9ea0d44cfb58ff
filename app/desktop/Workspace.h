#pragma once
// The front application and its identity, and handing URLs and files to the desktop.

#include <QRect>
#include <QString>
#include <QUrl>

#include <map>
#include <optional>

struct FrontApp {
    // The desktop-file id ("org.gnome.TextEditor", "code"), without ".desktop".
    QString id;
    qint64 pid = 0;
    bool operator==(const FrontApp&) const = default;
};

class Workspace {
  public:
    virtual ~Workspace() = default;
    virtual std::optional<FrontApp> frontApplication() = 0;
    // The front window with its decorations, in global screen coordinates.
    virtual std::optional<QRect> frontWindowFrame() = 0;
    // Hands a URL to the desktop's handler; the outcome is not examined. A URL without a
    // scheme opens nothing.
    virtual void open(const QUrl& url) = 0;
    // Shows the file selected in the file manager (its folder when none answers).
    virtual void reveal(const QString& path) = 0;

    // The desktop-file id of an application from what its window says about itself:
    // the GTK application id, else the entry whose StartupWMClass is the WM_CLASS class,
    // else that class in lower case.
    static QString desktopId(const QString& gtkApplicationId, const QString& wmClass,
                             const std::map<QString, QString>& idByStartupWmClass);
    // StartupWMClass to desktop-file id for the entries under the XDG data folders
    // (earlier folders win, as they do for the desktop).
    static std::map<QString, QString> startupWmClasses(const QStringList& dataDirs);
    static QStringList xdgDataDirs();
};
