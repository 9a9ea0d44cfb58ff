// Export and import of the settings that move between machines.
#include "model/BriselModel.h"

#include "model/SettingsTransfer.h"

const QStringList& BriselModel::exportedKeys() {
    return SettingsTransfer::exportedKeys();
}

QString BriselModel::exportSettings(const QString& path) {
    const QString message = SettingsTransfer::exportTo(store(), path);
    setTransferMessage(message);
    return message;
}

QString BriselModel::importSettings(const QString& path) {
    const auto imported = SettingsTransfer::importFrom(store(), path, now());
    if (!imported.why.isEmpty())
        services_.log->line(
            QStringLiteral("Brisel: settings not imported from %1: %2").arg(path, imported.why));
    else if (!imported.backup.isEmpty())
        services_.log->line(QStringLiteral("Brisel: the settings an import replaced are kept in ") +
                            imported.backup);
    // Every setting is read again, and both hot keys registered again.
    if (imported.stored) loadSettings();
    setTransferMessage(imported.message);
    return imported.message;
}
