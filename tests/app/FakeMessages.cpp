/*
 * Builds scripts for the fake server: each function returns a FakeResponse whose chunks are bytes
 * ready to play. The streamed script sends its opening events in one chunk, each text piece in its
 * own chunk and the closing events in a last one, so a client sees text arrive bit by bit. Nothing
 * is shared between calls.
 */
#include "FakeMessages.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The event must hold a string under "type", since the "event:" line repeats it. The blank line at
// the end completes the event.
QByteArray dataLine(const json& event) {
    return "event: " + QByteArray::fromStdString(event["type"].get<std::string>()) +
           "\ndata: " + QByteArray::fromStdString(event.dump()) + "\n\n";
}

} // namespace

QByteArray FakeMessages::textEvent(const std::string& piece) {
    return dataLine({{"type", "content_block_delta"},
                     {"index", 0},
                     {"delta", {{"type", "text_delta"}, {"text", piece}}}});
}

FakeResponse FakeMessages::stream(const std::vector<std::string>& pieces, const std::string& stop) {
    FakeResponse r;
    r.contentType = "text/event-stream";
    // Two events and a comment share this chunk, so a reader that takes one chunk for one event
    // fails.
    r.chunks.push_back(
        dataLine({{"type", "message_start"}, {"message", {{"id", "msg_1"}, {"role", "assistant"}}}}) +
        dataLine({{"type", "content_block_start"},
                  {"index", 0},
                  {"content_block", {{"type", "text"}, {"text", ""}}}}) +
        ": a comment line\n\n");
    for (const auto& piece : pieces)
        r.chunks.push_back(textEvent(piece));
    QByteArray end = dataLine({{"type", "content_block_stop"}, {"index", 0}});
    if (!stop.empty())
        end += dataLine({{"type", "message_delta"},
                         {"delta", {{"stop_reason", stop}}},
                         {"usage", {{"output_tokens", 9}}}});
    end += dataLine({{"type", "message_stop"}});
    r.chunks.push_back(end);
    return r;
}

FakeResponse FakeMessages::error(int status, const std::string& type, const std::string& message) {
    FakeResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.chunks.push_back(QByteArray::fromStdString(
        json{{"type", "error"}, {"error", {{"type", type}, {"message", message}}}}.dump()));
    return r;
}
