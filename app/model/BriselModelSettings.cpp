// The settings: each setter stores its value and writes it under its key, loadSettings
// reads them all back in the table's order. All of it is expanded from SettingsTable.h.
#include "model/BriselModel.h"

#include "model/SettingForms.h"
#include "model/SettingKeys.h"
#include "model/SettingRead.h"
#include "model/Stored.h"

template <class Form, class T>
void BriselModel::storeSetting(Setting setting, std::string_view name, T& slot, T value) {
    // Written before it is kept: a value the file did not take goes back to the stored one,
    // so that what the windows show is what the next start reads.
    if (!Form::storesSame(slot, value) && !write(name, Form::encode(value)) && !loading_) return;
    put(setting, slot, std::move(value), [] {});
}

// The setters of every row of SettingsTable.h, `set` and the row's third column (setAutomatic,
// setNumberKeys, ..., setFeedbackAppId), declared by BRISEL_SETTING_FIELD in BriselModel.h:
// each announces the change, keeps the value, writes its stored form and runs what the change
// triggers.
#define BRISEL_SETTER(Type, field, Field, storedKey, transfer, Form, fallback, trigger)                      \
    void BriselModel::set##Field(Type value) {                                                               \
        storeSetting<SettingForms::Form>(Setting::field, storedKey, field##_, std::move(value));             \
        trigger();                                                                                           \
    }
BRISEL_SETTINGS(BRISEL_SETTER)
#undef BRISEL_SETTER

void BriselModel::keepOnlyPinsWithoutHistory() {
    if (!keepClipboardHistory_) setClips(SettingForms::pinnedOf(clips_));
}

Outcome BriselModel::write(std::string_view name, const std::optional<SettingsValue>& value) {
    const QString key = SettingKeys::of(name);
    Outcome written = value ? Stored::put(store(), key, *value) : store().remove(key);
    wrote(written, QLatin1Char('"') + key + QLatin1Char('"'));
    return written;
}

void BriselModel::wrote(const Outcome& written, const QString& what) {
    if (written) {
        if (saveProblem_) setSaveProblem(std::nullopt);
        return;
    }
    const QString& why = written.error();
    log_.warning(QStringLiteral("Brisel: could not write %1 to %2%3")
                     .arg(what, store().filePath(), why.isEmpty() ? QString() : ": " + why));
    QString line = QStringLiteral("Could not save the settings");
    if (!why.isEmpty()) line += QStringLiteral(": ") + why;
    if (!line.endsWith(QLatin1Char('.'))) line += QLatin1Char('.');
    setSaveProblem(line);
    // The same problem again changes no field: the windows still show the stored values.
    announce();
    Q_EMIT saveFailed(line);
}

AIProvider BriselModel::providerRule() const {
    const bool tool = claude_.toolFound();
    return AIProviders::rule(tool, tool && live_.hasAPIKey());
}

bool BriselModel::waitsForKeyring(Setting setting) {
    // The provider rule needs the keyring's answer when the Claude Code tool is there:
    // until it comes nothing is written as a guess, and readKeysAtStart applies the rule.
    if (setting != Setting::aiProvider || keysKnown || !claude_.toolFound()) return false;
    providerAfterKeys = true;
    return true;
}

void BriselModel::keyringAnswered() {
    keysKnown = true;
    // Unless the user chose a provider meanwhile.
    if (std::exchange(providerAfterKeys, false) && !readStored<Setting::aiProvider>(store())) {
        // The default, as loading gives it.
        loading_ = true;
        setAiProvider(providerRule());
        loading_ = false;
    }
}

void BriselModel::logUnreadable(const QString& name, const std::string& why) {
    // The default is about to replace it: keep what the user had.
    const auto copy = Stored::keepCopy(store(), name, now());
    log_.line(
        QStringLiteral("Brisel: the stored \"%1\" does not read (%2); %3")
            .arg(name, QString::fromStdString(why),
                 copy ? QStringLiteral("a copy is in ") + *copy : QStringLiteral("no copy could be kept")));
}

void BriselModel::loadSettings() {
    loading_ = true;
    // A stored value, or the default; an unreadable one is backed up first. The default is
    // only worked out when it is needed.
#define BRISEL_UNTIL_LOADED(start, fallback) fallback
#define BRISEL_LOAD(Type, field, Field, storedKey, transfer, Form, fallback, trigger)                        \
    {                                                                                                        \
        auto decoded = SettingForms::Form::decode(store(), SettingKeys::of(storedKey));                      \
        if (decoded.isUnreadable()) logUnreadable(SettingKeys::of(storedKey), decoded.error());              \
        if (decoded.isOk())                                                                                  \
            set##Field(std::move(decoded).value());                                                          \
        else if (!waitsForKeyring(Setting::field))                                                           \
            set##Field(Type(fallback));                                                                      \
    }
    BRISEL_SETTINGS(BRISEL_LOAD)
    loading_ = false;
#undef BRISEL_LOAD
#undef BRISEL_UNTIL_LOADED
}
