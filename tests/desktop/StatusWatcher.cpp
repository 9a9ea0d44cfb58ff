/*
 * Exports the object at a fixed path, then claims the watcher's bus name; each registration call
 * is stored and announced by an exported signal.
 */
#include "StatusWatcher.h"

#include <QDBusConnection>

namespace {

const QString kName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StatusWatcher::~StatusWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (serving_) bus.unregisterService(kName);
    bus.unregisterObject(kPath);
}

bool StatusWatcher::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes first, so whoever sees the name appear can already call it.
    if (!bus.registerObject(kPath, this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                QDBusConnection::ExportAllSignals))
        return false;
    // If the name is taken, the object stays exported until the destructor.
    serving_ = bus.registerService(kName);
    return serving_;
}

void StatusWatcher::RegisterStatusNotifierItem(const QString& service) {
    items << service;
    emit StatusNotifierItemRegistered(service);
}
