#include "desktop/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/Disk.h"
#include "desktop/DesktopEntry.h"

QString AutostartLoginItem::defaultFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

AutostartLoginItem::AutostartLoginItem(QString folder, QString executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

QString AutostartLoginItem::filePath() const {
    return folder_ + QStringLiteral("/brisel.desktop");
}

QString AutostartLoginItem::execValue(const QString& executable) {
    QString quoted;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The key file format reads "\\" as one backslash, and "%" starts a field code.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString AutostartLoginItem::runningExecutable() {
    if (const QString image = qEnvironmentVariable("APPIMAGE"); !image.isEmpty()) return image;
    return QCoreApplication::applicationFilePath();
}

QString AutostartLoginItem::entry(const QString& executable) {
    // A plain string value: only the key file format's own escapes.
    QString tryExec = executable;
    tryExec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    if (tryExec.startsWith(QLatin1Char(' '))) tryExec.replace(0, 1, QStringLiteral("\\s"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Brisel\n"
                          "Comment=Actions for the text you select\n"
                          "TryExec=") +
           tryExec + QStringLiteral("\nExec=") + execValue(executable) +
           QStringLiteral("\n"
                          "Icon=brisel\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n"
                          // The panel and its tray are up before the icon is shown.
                          "X-GNOME-Autostart-Delay=3\n");
}

bool AutostartLoginItem::enabled() {
    const auto entry = DesktopEntry::read(filePath());
    if (!entry) return false;
    // Either key switches an entry off for the desktops that read it, wherever it stands.
    for (const auto& [name, value] : entry->keys())
        if ((name == u"Hidden" && value == u"true") ||
            (name == u"X-GNOME-Autostart-enabled" && value == u"false"))
            return false;
    return true;
}

Outcome AutostartLoginItem::setEnabled(bool on) {
    const QString path = filePath();
    if (!on) {
        if (!QFileInfo::exists(path)) return Done{};
        QFile f(path);
        if (!f.remove()) return f.errorString();
        return Done{};
    }
    if (!QDir().mkpath(folder_)) return QStringLiteral("cannot create %1").arg(folder_);
    const QString exe = executable_.isEmpty() ? runningExecutable() : executable_;
    // A line break would end the Exec line and start keys of its own.
    if (exe.contains(QLatin1Char('\n')) || exe.contains(QLatin1Char('\r')))
        return QStringLiteral("the program's path holds a line break");
    // A link at the name is replaced: the entry is ours, whatever the name pointed to.
    return Disk::replace(path, entry(exe).toUtf8(), {.newMode = 0666});
}
