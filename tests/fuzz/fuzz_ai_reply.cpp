// Reading Claude's answers: a whole response body with its status, the extraction answer,
// its dates, the replies and the kept edges. Answers are trimmed and never empty, every
// failure has a sentence, extracted items keep the promises of their record.

#include <string>

#include "FuzzSupport.h"
#include "ai/AI.h"
#include "text/Text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::pinEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in = Fuzz::text(data, size);
    // The first two bytes pick an HTTP status around the ones the reader tells apart.
    static constexpr int kStatuses[] = {200, 400, 401, 403, 404, 413, 429, 500, 529, 0, 302, 999};
    const int status = kStatuses[Fuzz::takeByte(in) % std::size(kStatuses)];

    const AI::Answer answer = AI::reply(in, status);
    if (answer) {
        FUZZ_CHECK(!answer->empty() && *answer == Text::trimmed(*answer));
        FUZZ_CHECK(Text::isValidUtf8(*answer));
    } else {
        const std::string message = answer.error().message();
        FUZZ_CHECK(!message.empty() && Text::isValidUtf8(message));
    }

    if (const auto items = AI::extracted(in)) {
        for (const auto& e : items->events)
            FUZZ_CHECK(!e.title.empty() && Text::isValidUtf8(e.title));
        for (const auto& t : items->tasks) {
            FUZZ_CHECK(!t.title.empty() && Text::isValidUtf8(t.title));
            if (!t.due) FUZZ_CHECK(!t.hasTime);
        }
        for (const auto& c : items->contacts)
            FUZZ_CHECK(!(c.name.empty() && c.email.empty() && c.phone.empty()));
    }
    AI::date(in);
    // Answers reach the reply splitter as decoded JSON text, so valid UTF-8.
    const bool valid = Text::isValidUtf8(in);
    for (const std::string& r : AI::replies(in))
        FUZZ_CHECK(!valid || Text::isValidUtf8(r));

    const auto [selected, reply] = Fuzz::split(in);
    if (Text::isValidUtf8(selected) && Text::isValidUtf8(reply)) {
        const std::string kept = AI::keepEdges(selected, reply);
        FUZZ_CHECK(kept.find(reply) != std::string::npos && Text::isValidUtf8(kept));
    }
    return 0;
}
