#pragma once
// The one line logged at start that names what the desktop offers Brisel, so that a
// user's report tells at a glance which tray, keyring, accessibility state, notification
// server, spelling dictionaries and user manager it ran with.

#include <QString>

#include <qcoro/qcorotask.h>

class Accessibility;
class QObject;
class EnchantSpellChecker;
class Log;

namespace Found {

struct Desktop {
    QString tray;         // "StatusNotifierItem", "XEmbed" or "none"
    bool keyring = false; // a Secret Service owns its name
    bool accessibility = false;
    QString notifications; // the server's name, empty for none
    QString spelling;      // the spell checker's summary
    bool userManager = false;
    bool operator==(const Desktop&) const = default;
};

QString line(const Desktop& found);

// Asks the session bus without waiting on it, then logs the line; nothing once `life` is
// gone, which the other three outlive.
QCoro::Task<> log(QObject& life, Log& log, Accessibility& accessibility, EnchantSpellChecker& spelling);

} // namespace Found
