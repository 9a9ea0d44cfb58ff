#pragma once
// Moving the user's choices to another machine: a property-list file holding the marker
// "BriselSettings" and the stored values of a fixed set of settings, nothing else (no
// secrets, no hosts, no history). Importing checks every value with the reader the model
// loads it with before anything is written, writes all the accepted ones at once (a value
// that does not read puts its setting back to the default), and keeps the values they
// replace in a file beside the settings.

#include <QString>
#include <QStringList>

#include "services/Plist.h"
#include "services/SettingsStore.h"
#include "text/Instant.h"

namespace SettingsTransfer {

// The settings a file carries (the exported rows of the settings table), in the table's order.
const QStringList& exportedKeys();

// The file for the store's values of exportedKeys (each one that is stored) and the marker.
Plist::Written document(const SettingsStore& store);

// Writes the file in one step (a failure leaves what was there), private to the user; the
// message to show.
QString exportTo(const SettingsStore& store, const QString& path);

struct Imported {
    QString message;
    // The file was recognised and whatever it brought is stored: read the settings again.
    bool stored = false;
    // Why the file was refused or nothing could be written, for the log; empty otherwise.
    QString why;
    // Where the replaced values were kept, when anything was replaced.
    QString backup;
};
Imported importFrom(SettingsStore& store, const QString& path, Instant now);

} // namespace SettingsTransfer
