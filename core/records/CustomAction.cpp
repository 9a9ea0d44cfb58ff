/*
 * Converts custom actions to and from their stored JSON and supplies the fixed choices used to
 * build them. Reading a list goes through the shared list helpers, which call fromJson() for each
 * entry, and writing goes through toJson(). Only the name is required in a stored object; other
 * keys that are absent or null keep the constructor's defaults, while a key of the wrong type
 * rejects the object.
 */
#include "records/CustomAction.h"

#include "records/StoredList.h"

namespace {

using json = nlohmann::json;

// Both tables must follow the order of Finish::Value: parse() casts an index into this one to a
// value, and id() and name() use the value as an index.
constexpr std::string_view kFinishIds[] = {"show", "replace", "copy"};
constexpr std::string_view kFinishNames[] = {"Show", "Replace", "Copy"};

// Static storage, so the span that stepChoices() hands out stays valid.
constexpr Action kStepChoices[] = {
    Action::aiFix,     Action::aiRewrite, Action::aiShorter, Action::aiTranslate, Action::aiSummarize,
    Action::aiBullets, Action::upper,     Action::lower,     Action::title,       Action::trim};

// A key that is absent or null reads as not there.
const json* present(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    // Points into the object, so it is good only while that object lives unchanged.
    return &*it;
}

} // namespace

std::optional<CustomAction::Finish> CustomAction::Finish::parse(std::string_view id) {
    // The match is exact: "replace" is found at index 1 and becomes Finish::replace, while
    // "Replace" gives none.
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

// In each initializer the outer name is the member and the inner one the parameter being moved
// from.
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
    // The constructor makes a random id, which stays only if the object has none. Such an object
    // gets a different id each time it is read, until it is saved.
    CustomAction action(name->get<std::string>());

    if (const json* id = present(object, "id")) {
        if (!id->is_string()) return std::nullopt;
        // Also brings a lower-case stored id to upper case, so that ids compare equal as plain
        // text.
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
        // Only the type of a step is checked. An unknown identifier is kept, so saving the list
        // again does not lose it.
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

namespace {
// The helper completes the last text with the entry's number, as in "custom actions: entry 3 does
// not read".
const Records::ListTexts kListTexts{"custom actions: not JSON", "custom actions: not a JSON array",
                                    "custom actions: entry "};
} // namespace

Decoded<std::vector<CustomAction>> CustomAction::fromJsonList(const nlohmann::json& array) {
    return Records::fromJsonList<CustomAction>(array, kListTexts);
}

Decoded<std::vector<CustomAction>> CustomAction::decodeList(std::optional<std::string_view> stored) {
    return Records::decodeList<CustomAction>(stored, kListTexts);
}

std::string CustomAction::encodeList(const std::vector<CustomAction>& actions) {
    return Records::encodeList(actions);
}
