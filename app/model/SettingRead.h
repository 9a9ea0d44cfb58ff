#pragma once
// BriselModel::read<Setting::X>(store): one setting read from the store with the form and the
// default of its row in SettingsTable.h, so that no reader outside the model restates a
// default. A default that asks the system (BRISEL_UNTIL_LOADED) reads as its start value;
// a reader that asks the system itself takes BriselModel::readStored<Setting::X>(store), none
// when nothing readable is stored.

#include <optional>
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

template <Setting S> auto BriselModel::readStored(const SettingsStore& store) {
    using R = Row<S>;
    auto decoded = R::StoredForm::decode(store, SettingKeys::of(R::storedKey));
    using Type = decltype(R::initial());
    return decoded.isOk() ? std::optional<Type>(std::move(decoded).value()) : std::optional<Type>();
}

template <Setting S> auto BriselModel::read(const SettingsStore& store) {
    return readStored<S>(store).value_or(Row<S>::initial());
}
