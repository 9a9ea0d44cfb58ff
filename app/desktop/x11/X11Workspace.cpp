#include "desktop/x11/X11Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>

namespace {

void openWithDesktop(const QUrl& url) {
    // A URL without a scheme could read as an option to the opener.
    if (!url.isValid() || url.scheme().isEmpty()) return;
    QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace

X11Workspace::X11Workspace() : connection(X11Ewmh::Connection::open()) {}

X11Workspace::~X11Workspace() = default;

std::optional<FrontApp> X11Workspace::frontApplication() {
    if (!connection) return std::nullopt;
    auto window = X11Ewmh::activeWindow(*connection);
    if (!window) return std::nullopt;
    const X11Ewmh::WindowInfo info = X11Ewmh::describe(*connection, *window);
    if (!classes) classes = startupWmClasses(xdgDataDirs());
    return FrontApp{desktopId(info.gtkApplicationId, info.wmClass, *classes), info.pid};
}

std::optional<QRect> X11Workspace::frontWindowFrame() {
    if (!connection) return std::nullopt;
    auto window = X11Ewmh::activeWindow(*connection);
    if (!window) return std::nullopt;
    return X11Ewmh::frame(*connection, *window);
}

void X11Workspace::open(const QUrl& url) {
    openWithDesktop(url);
}

void X11Workspace::reveal(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [absolute](QDBusPendingCallWatcher* w) {
                         // No file manager on the bus: open the folder instead.
                         if (w->isError())
                             openWithDesktop(QUrl::fromLocalFile(QFileInfo(absolute).absolutePath()));
                         w->deleteLater();
                     });
}
