#pragma once
// The model's change notices as tests record them, in the order they come: a setting or
// another observable field, each printed by its name when a check fails.

#include <QMetaEnum>

#include <cstddef>
#include <ostream>
#include <variant>
#include <vector>

#include "model/BriselModel.h"

using Notice = std::variant<Setting, BriselModel::Field>;

inline void PrintTo(Setting setting, std::ostream* os) {
    static constexpr const char* names[] = {
#define BRISEL_SETTING_NAME(Type, field, Field, key, transfer, Form, fallback, trigger) #field,
        BRISEL_SETTINGS(BRISEL_SETTING_NAME)
#undef BRISEL_SETTING_NAME
    };
    *os << "Setting::" << names[std::size_t(setting)];
}

inline void PrintTo(BriselModel::Field field, std::ostream* os) {
    *os << "Field::" << QMetaEnum::fromType<BriselModel::Field>().valueToKey(int(field));
}

// Every willChange (`before`) and changed notice the model sends while this lives.
struct Notices {
    std::vector<Notice> before, changed;

    explicit Notices(BriselModel& m)
        : connections_{QObject::connect(&m, &BriselModel::settingWillChange,
                                        [this](Setting s) { before.emplace_back(s); }),
                       QObject::connect(&m, &BriselModel::fieldWillChange,
                                        [this](BriselModel::Field f) { before.emplace_back(f); }),
                       QObject::connect(&m, &BriselModel::settingChanged,
                                        [this](Setting s) { changed.emplace_back(s); }),
                       QObject::connect(&m, &BriselModel::fieldChanged,
                                        [this](BriselModel::Field f) { changed.emplace_back(f); })} {}
    ~Notices() {
        for (const auto& c : connections_)
            QObject::disconnect(c);
    }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;

  private:
    std::vector<QMetaObject::Connection> connections_;
};
