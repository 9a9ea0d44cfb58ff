// Counting a use: today's usage and the application's counts change together and are
// written in one settings write, not two.
#include "model/BriselModel.h"

#include <limits>
#include <map>

#include "model/SettingForms.h"
#include "model/SettingKeys.h"

void BriselModel::countUse(std::string_view name, const std::optional<QString>& appID) {
    Usage usage = usage_;
    usage.record(name, now());
    std::map<QString, SettingsValue> values;
    if (auto stored = SettingForms::UsageJson::encode(usage))
        values.emplace(SettingKeys::of(SettingKeys::usage), *stored);
    std::optional<AppCounts> counts;
    if (appID) {
        counts = appCounts_;
        int64_t& count = (*counts)[*appID][QString::fromUtf8(name.data(), qsizetype(name.size()))];
        // The file is hand-editable: a huge count stays where it is.
        if (count < std::numeric_limits<int64_t>::max()) ++count;
        if (auto stored = SettingForms::AppCountsJson::encode(*counts))
            values.emplace(SettingKeys::of(SettingKeys::appCounts), *stored);
    }
    wrote(store().setAll(values), QStringLiteral("the use counts"));
    // The counters keep their new values even when the write failed.
    put(Setting::usage, usage_, std::move(usage), [] {});
    if (counts) put(Setting::appCounts, appCounts_, std::move(*counts), [] {});
}
