#pragma once
// A settings file grown to its size bound with filler settings: any write that makes it
// larger fails, as a full disk would make it.

#include <QFileInfo>
#include <QString>

#include "services/SettingsStore.h"

inline bool fillToTheBound(SettingsStore& store) {
    const qint64 piece = SettingsStore::kMaxInlineBytes - 16;
    for (int i = 0;; ++i) {
        const QString key = QStringLiteral("filler%1").arg(i);
        if (!store.setText(key, QString())) return false;
        const qint64 room = SettingsStore::kMaxSettingsBytes - QFileInfo(store.filePath()).size();
        // A text of n characters takes n more bytes than the empty one.
        if (room <= piece) return bool(store.setText(key, QString(qsizetype(room), QLatin1Char('f'))));
        if (!store.setText(key, QString(qsizetype(piece), QLatin1Char('f')))) return false;
    }
}
