#include "records/CustomAction.h"

namespace {

using json = nlohmann::json;

constexpr std::string_view kFinishIds[] = {"show", "replace", "copy"};
constexpr std::string_view kFinishNames[] = {"Show", "Replace", "Copy"};

constexpr Action kStepChoices[] = {
    Action::aiFix,     Action::aiRewrite, Action::aiShorter, Action::aiTranslate, Action::aiSummarize,
    Action::aiBullets, Action::upper,     Action::lower,     Action::title,       Action::trim};

// A key that is absent or null reads as not there.
const json* present(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

} // namespace

std::optional<CustomAction::Finish> CustomAction::Finish::parse(std::string_view id) {
    for (size_t i = 0; i < std::size(kFinishIds); ++i)
        if (kFinishIds[i] == id) return Finish(static_cast<Value>(i));
    return std::nullopt;
}

const std::array<CustomAction::Finish, 3>& CustomAction::Finish::allCases() {
    static const std::array<Finish, 3> all = {show, replace, copy};
    return all;
}

std::string_view CustomAction::Finish::id() const {
    return kFinishIds[value_];
}
std::string_view CustomAction::Finish::name() const {
    return kFinishNames[value_];
}

CustomAction::CustomAction(std::string name, std::string prompt, std::vector<std::string> steps,
                           Finish finish)
    : id(Records::newUuid()), name(std::move(name)), prompt(std::move(prompt)), steps(std::move(steps)),
      finish(finish) {}

const std::vector<CustomAction>& CustomAction::examples() {
    static const std::vector<CustomAction> list = {
        CustomAction("Make it polite", "Rewrite it to sound polite and warm, keeping the meaning."),
        CustomAction("Explain simply",
                     "Explain what it means in plain words a 12 year old would understand."),
    };
    return list;
}

std::span<const Action> CustomAction::stepChoices() {
    return kStepChoices;
}

nlohmann::json CustomAction::toJson() const {
    return json{{"id", id}, {"name", name}, {"prompt", prompt}, {"steps", steps}, {"finish", finish.id()}};
}

std::optional<CustomAction> CustomAction::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const json* name = present(object, "name");
    if (!name || !name->is_string()) return std::nullopt;
    CustomAction action(name->get<std::string>());

    if (const json* id = present(object, "id")) {
        if (!id->is_string()) return std::nullopt;
        auto text = Records::uuid(id->get_ref<const std::string&>());
        if (!text) return std::nullopt;
        action.id = *text;
    }
    if (const json* prompt = present(object, "prompt")) {
        if (!prompt->is_string()) return std::nullopt;
        action.prompt = prompt->get<std::string>();
    }
    if (const json* steps = present(object, "steps")) {
        if (!steps->is_array()) return std::nullopt;
        for (const auto& step : *steps) {
            if (!step.is_string()) return std::nullopt;
            action.steps.push_back(step.get<std::string>());
        }
    }
    if (const json* finish = present(object, "finish")) {
        if (!finish->is_string()) return std::nullopt;
        auto parsed = Finish::parse(finish->get_ref<const std::string&>());
        if (!parsed) return std::nullopt;
        action.finish = *parsed;
    }
    return action;
}

Decoded<std::vector<CustomAction>> CustomAction::fromJsonList(const nlohmann::json& array) {
    using Result = Decoded<std::vector<CustomAction>>;
    if (!array.is_array()) return Result::unreadable("custom actions: not a JSON array");
    std::vector<CustomAction> out;
    out.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
        auto action = fromJson(array[i]);
        if (!action)
            return Result::unreadable("custom actions: entry " + std::to_string(i + 1) + " does not read");
        out.push_back(std::move(*action));
    }
    return Result::ok(std::move(out));
}

Decoded<std::vector<CustomAction>> CustomAction::decodeList(std::optional<std::string_view> stored) {
    if (!stored) return Decoded<std::vector<CustomAction>>::missing();
    json parsed = json::parse(stored->begin(), stored->end(), nullptr, false);
    if (parsed.is_discarded())
        return Decoded<std::vector<CustomAction>>::unreadable("custom actions: not JSON");
    return fromJsonList(parsed);
}

std::string CustomAction::encodeList(const std::vector<CustomAction>& actions) {
    json array = json::array();
    for (const auto& action : actions)
        array.push_back(action.toJson());
    return array.dump(-1, ' ', false, json::error_handler_t::replace);
}
