// The bare Qt 6 tray icon the tray comparison measures against: a QApplication, one drawn
// icon, a menu, and then a bus name, as a tray application that others reach on the bus.
#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(40, 120, 220));
        p.drawEllipse(4, 4, 56, 56);
    }
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setContextMenu(&menu);
    tray.show();
    QDBusConnection::sessionBus().registerService(QStringLiteral("bench.BareTray"));
    return app.exec();
}
