#pragma once
// The settings file's keys, for the modules that read a setting straight from the store
// (the look of the bar, the sounds, the Claude client) instead of through the model.

#include <QString>

#include <string_view>

#include "model/SettingsTable.h"

namespace SettingKeys {
#define BRISEL_SETTING_KEY(Type, field, Field, key, Form, fallback, trigger)                                 \
    inline constexpr std::string_view field = key;
BRISEL_SETTINGS(BRISEL_SETTING_KEY)
#undef BRISEL_SETTING_KEY

inline QString of(std::string_view key) {
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}
} // namespace SettingKeys
