// The streamed-line readers on any input, line by line as the clients feed them and as
// one long line: no crash, and every text they give is valid UTF-8.

#include <string>

#include "FuzzSupport.h"
#include "ai/Stream.h"
#include "text/Text.h"

namespace {

void readLine(std::string_view line) {
    if (const auto t = Stream::apiText(line)) FUZZ_CHECK(Text::isValidUtf8(*t));
    if (const auto t = Stream::apiStop(line)) FUZZ_CHECK(Text::isValidUtf8(*t));
    if (const auto t = Stream::apiError(line)) FUZZ_CHECK(!t->empty() && Text::isValidUtf8(*t));
    if (const auto l = Stream::cli(line)) {
        if (const auto* piece = l->as<Stream::CLILine::Text>()) FUZZ_CHECK(Text::isValidUtf8(piece->text));
        if (const auto* result = l->as<Stream::CLILine::Result>())
            FUZZ_CHECK(Text::isValidUtf8(result->text));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);
    readLine(in);
    for (size_t from = 0; from <= in.size();) {
        const size_t end = std::min(in.find('\n', from), in.size());
        readLine(in.substr(from, end - from));
        from = end + 1;
    }
    return 0;
}
