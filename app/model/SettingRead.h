#pragma once
// BriselModel::read<Setting::X>(store): one setting read from the store with the form and the
// default of its row in SettingsTable.h, so that no reader outside the model restates a
// default. A default that asks the system (BRISEL_UNTIL_LOADED) reads as its start value.

#include <string_view>

#include "model/BriselModel.h"
#include "model/SettingForms.h"
#include "model/SettingKeys.h"

#define BRISEL_UNTIL_LOADED(start, fallback) start
#define BRISEL_SETTING_ROW_READ(Type, field, Field, key, transfer, Form, fallback, trigger)                  \
    template <> struct BriselModel::Row<Setting::field> {                                                    \
        using StoredForm = SettingForms::Form;                                                               \
        static constexpr std::string_view storedKey = key;                                                   \
        static Type initial() { return fallback; }                                                           \
    };
BRISEL_SETTINGS(BRISEL_SETTING_ROW_READ)
#undef BRISEL_SETTING_ROW_READ
#undef BRISEL_UNTIL_LOADED

template <Setting S> auto BriselModel::read(const SettingsStore& store) {
    using R = Row<S>;
    return R::StoredForm::decode(store, SettingKeys::of(R::storedKey)).valueOr(R::initial());
}
