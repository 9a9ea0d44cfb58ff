#pragma once
// The stored settings as a type: one enumerator per row of SettingsTable.h, in load order.
// The model's change notices for a setting carry one.

#include <cstdint>

#include "model/SettingsTable.h"

enum class Setting : std::uint8_t {
#define BRISEL_SETTING_ENUMERATOR(Type, field, Field, key, transfer, Form, fallback, trigger) field,
    BRISEL_SETTINGS(BRISEL_SETTING_ENUMERATOR)
#undef BRISEL_SETTING_ENUMERATOR
};

// Whether a setting moves with export and import (the table's fifth column).
enum class Transfer : bool { local, exported };
