/*
 * Writes the JSON request for Claude and reads the response back as either a trimmed answer or a
 * Failure. The task and the selected text go into one user message; the response body and its HTTP
 * status then pass through a fixed series of checks, of which the first that applies decides the
 * result. A further step puts the selection's outer white space back around an answer, and each
 * failure can give a sentence to show. No state is kept between calls.
 */
#include "ai/AI.h"

#include <nlohmann/json.hpp>

#include "classifier/Everyday.h"
#include "text/Text.h"

namespace AI {

namespace {

using nlohmann::json;

std::string httpStatus(int status) {
    return "HTTP " + std::to_string(status);
}

} // namespace

// The visitor needs an overload for each alternative of the variant, so a new kind of failure does
// not compile until it has its sentence here.
std::string Failure::message() const {
    struct Visit {
        std::string operator()(const Api& a) const { return a.text; }
        std::string operator()(const TooLong&) const { return "The selection is too long for AI actions."; }
        std::string operator()(const Refused&) const { return "Claude declined this request."; }
        std::string operator()(const CutOff&) const { return "The reply was cut off."; }
        std::string operator()(const Unreadable&) const { return "Could not read Claude's reply."; }
    };
    return std::visit(Visit{}, value);
}

std::string body(std::string_view task, std::string_view text, bool stream, std::string_view model) {
    std::string content;
    // The 20 spare bytes cover the 17 that the tags and line feeds add, so the appends need no
    // second allocation.
    content.reserve(task.size() + text.size() + 20);
    content.append(task).append("\n\n<text>\n").append(text).append("\n</text>");

    // The ordered type writes members in the order they are set here; plain json would sort them
    // by name.
    nlohmann::ordered_json request;
    request["model"] = std::string(model);
    request["max_tokens"] = 16000;
    request["output_config"] = {{"effort", "low"}};
    request["fallbacks"] = "default";
    request["system"] = std::string(system);
    request["messages"] =
        nlohmann::ordered_json::array({{{"role", "user"}, {"content", std::move(content)}}});
    if (stream) request["stream"] = true;
    // Invalid UTF-8 in the selection becomes the replacement character; the default handler would
    // throw instead.
    return request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Answer reply(std::string_view body, int status) {
    // A deep nest costs memory in every level it builds; no reply nests deeply.
    const json value = Everyday::jsonDepthWithin(body) ? json::parse(body, nullptr, false) : json();
    // A body nested too deeply was left as null above, so it fails the object test just as broken
    // JSON does. An HTML page with status 502 reports that status, while the same page with 200 is
    // unreadable.
    if (value.is_discarded() || !value.is_object()) {
        if (status == 200) return Failure::unreadable();
        return Failure::api("Claude answered with HTTP " + std::to_string(status) + ".");
    }

    // An error object wins over everything below, even with status 200. Without a text message it
    // falls back to the status, such as "HTTP 500".
    if (const auto error = value.find("error"); error != value.end() && error->is_object()) {
        const auto message = error->find("message");
        std::string text = message != error->end() && message->is_string() ? message->get<std::string>()
                                                                           : httpStatus(status);
        if (status == 401) text = "The API key was not accepted. " + text;
        return Failure::api(std::move(text));
    }

    if (const auto stop = value.find("stop_reason"); stop != value.end() && stop->is_string()) {
        const auto& reason = stop->get_ref<const std::string&>();
        if (reason == "refusal") return Failure::refused();
        // Text received before the limit is dropped, so a partial answer is not returned as a
        // whole one.
        if (reason == "max_tokens") return Failure::cutOff();
    }

    std::string answer;
    if (const auto content = value.find("content"); content != value.end() && content->is_array()) {
        // One element that is not an object voids the whole list, and the empty answer then ends
        // as unreadable. In a valid list, blocks of other types are skipped and the texts are
        // joined with nothing between them.
        bool allObjects = true;
        for (const auto& block : *content)
            allObjects = allObjects && block.is_object();
        if (allObjects)
            for (const auto& block : *content) {
                const auto type = block.find("type");
                const auto text = block.find("text");
                if (type != block.end() && type->is_string() && *type == "text" && text != block.end() &&
                    text->is_string())
                    answer += text->get_ref<const std::string&>();
            }
    }
    answer = Text::trimmed(answer);
    if (answer.empty()) return Failure::unreadable();
    return answer;
}

// For the selection "  teh cat\n" and the answer "the cat" the result is "  the cat\n". The answer
// should come in trimmed, as reply returns it, or its own edges add to these.
std::string keepEdges(std::string_view selected, std::string_view answer) {
    const std::u32string cps = Text::codePoints(selected);
    size_t lead = 0;
    while (lead < cps.size() && Text::isWhiteSpaceOrNewline(cps[lead]))
        ++lead;
    // In a blank selection the leading part is the whole text, which would otherwise be put before
    // the answer.
    if (lead == cps.size()) return std::string(answer);
    size_t trail = cps.size();
    while (trail > lead && Text::isWhiteSpaceOrNewline(cps[trail - 1]))
        --trail;
    const std::u32string_view all(cps);
    return Text::fromCodePoints(all.substr(0, lead)) + std::string(answer) +
           Text::fromCodePoints(all.substr(trail));
}

} // namespace AI
