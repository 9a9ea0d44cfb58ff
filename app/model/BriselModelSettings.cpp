// The settings: each setter stores its value and writes it under its key, loadSettings
// reads them all back in the table's order. All of it is expanded from SettingsTable.h.
#include "model/BriselModel.h"

#include "model/SettingForms.h"
#include "model/Stored.h"

namespace {

QString key(std::string_view name) {
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

} // namespace

template <class Form, class T>
void BriselModel::storeSetting(const char* field, std::string_view name, T& slot, T value) {
    Q_EMIT willChange(field);
    const bool differs = !(slot == value);
    const bool sameStored = Form::storesSame(slot, value);
    slot = std::move(value);
    if (!sameStored) write(name, Form::encode(slot));
    if (differs) announce(field);
}

// Each setter announces the change, keeps the value, writes its stored form and runs what
// the change triggers.
#define BRISEL_SETTER(Type, field, Field, storedKey, Form, fallback, trigger)                                \
    void BriselModel::set##Field(Type value) {                                                               \
        storeSetting<SettingForms::Form>(#field, storedKey, field##_, std::move(value));                     \
        trigger();                                                                                           \
    }
BRISEL_SETTINGS(BRISEL_SETTER)
#undef BRISEL_SETTER

void BriselModel::keepOnlyPinsWithoutHistory() {
    if (!keepClipboardHistory_) setClips(SettingForms::pinnedOf(clips_));
}

void BriselModel::write(std::string_view name, const std::optional<SettingsValue>& value) {
    // The field keeps the new value; the user learns why it will not last.
    const bool written = value ? Stored::put(store(), key(name), *value) : store().remove(key(name));
    if (!written) {
        const QString why = store().lastError();
        services_.log->line(QStringLiteral("Brisel: could not write \"%1\" to %2%3")
                                .arg(key(name), store().filePath(), why.isEmpty() ? QString() : ": " + why));
    }
}

AIProvider BriselModel::providerRule() const {
    const bool tool = services_.claude->toolFound();
    return AIProviders::rule(tool, tool && live_.hasAPIKey());
}

bool BriselModel::waitsForKeyring(std::string_view storedKey) {
    // The provider rule needs the keyring's answer when the Claude Code tool is there:
    // until it comes nothing is written as a guess, and readKeysAtStart applies the rule.
    if (storedKey != "aiProvider" || keysKnown || !services_.claude->toolFound()) return false;
    providerAfterKeys = true;
    return true;
}

void BriselModel::keyringAnswered() {
    keysKnown = true;
    // Unless the user chose a provider meanwhile.
    if (std::exchange(providerAfterKeys, false) &&
        !parse<AIProvider>(store().text(key("aiProvider")).value_or(QString()).toStdString()))
        setAiProvider(providerRule());
}

void BriselModel::logUnreadable(const QString& name, const std::string& why) {
    // The default is about to replace it: keep what the user had.
    const auto copy = Stored::keepCopy(store(), name, now());
    services_.log->line(
        QStringLiteral("Brisel: the stored \"%1\" does not read (%2); %3")
            .arg(name, QString::fromStdString(why),
                 copy ? QStringLiteral("a copy is in ") + *copy : QStringLiteral("no copy could be kept")));
}

void BriselModel::loadSettings() {
    // A stored value, or the default; an unreadable one is backed up first. The default is
    // only worked out when it is needed.
#define BRISEL_UNTIL_LOADED(start, fallback) fallback
#define BRISEL_LOAD(Type, field, Field, storedKey, Form, fallback, trigger)                                  \
    {                                                                                                        \
        auto decoded = SettingForms::Form::decode(store(), key(storedKey));                                  \
        if (decoded.isUnreadable()) logUnreadable(key(storedKey), decoded.error());                          \
        if (decoded.isOk())                                                                                  \
            set##Field(std::move(decoded).value());                                                          \
        else if (!waitsForKeyring(storedKey))                                                                \
            set##Field(Type(fallback));                                                                      \
    }
    BRISEL_SETTINGS(BRISEL_LOAD)
#undef BRISEL_LOAD
#undef BRISEL_UNTIL_LOADED
}
