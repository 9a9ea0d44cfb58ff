#pragma once
// The settings file's keys, for the modules that read a setting straight from the store
// (the look of the bar, the sounds, the Claude client, the hosts) instead of through the
// model. Every key comes from SettingsTable.h, the settings the model holds and the keys
// it holds no field for alike.

#include <QString>

#include <array>
#include <string_view>

#include "model/Setting.h"

namespace SettingKeys {
#define BRISEL_SETTING_KEY(Type, field, Field, key, transfer, Form, fallback, trigger)                       \
    inline constexpr std::string_view field = key;
BRISEL_SETTINGS(BRISEL_SETTING_KEY)
#undef BRISEL_SETTING_KEY
#define BRISEL_STORE_ONLY_KEY(field, key) inline constexpr std::string_view field = key;
BRISEL_STORE_ONLY_KEYS(BRISEL_STORE_ONLY_KEY)
#undef BRISEL_STORE_ONLY_KEY

struct Row {
    std::string_view key;
    Transfer transfer;
};

// The settings' rows, indexed by Setting.
inline constexpr std::array rows = {
#define BRISEL_SETTING_ROW(Type, field, Field, key, transfer, Form, fallback, trigger)                       \
    Row{key, Transfer::transfer},
    BRISEL_SETTINGS(BRISEL_SETTING_ROW)
#undef BRISEL_SETTING_ROW
};

inline QString of(std::string_view key) {
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}
} // namespace SettingKeys
