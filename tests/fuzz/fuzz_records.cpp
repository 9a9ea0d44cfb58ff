// The stored records (custom actions, snippets, usage) read from any stored text: a list
// that reads writes back to a text that reads as the same list; snippets expand and match
// in what they were read from; usage answers its questions for what it holds.

#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "records/CustomAction.h"
#include "records/Records.h"
#include "records/Snippet.h"
#include "records/Usage.h"
#include "text/Text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::pinEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);

    const auto actions = CustomAction::decodeList(in);
    FUZZ_CHECK(actions.isOk() || !actions.error().empty());
    if (actions.isOk()) {
        const auto again = CustomAction::decodeList(CustomAction::encodeList(actions.value()));
        FUZZ_CHECK(again.isOk() && again.value() == actions.value());
    }

    const auto snippets = Snippet::decodeList(in);
    FUZZ_CHECK(snippets.isOk() || !snippets.error().empty());
    if (snippets.isOk()) {
        const auto& list = snippets.value();
        const auto again = Snippet::decodeList(Snippet::encodeList(list));
        FUZZ_CHECK(again.isOk() && again.value() == list);
        for (const Snippet& s : list) {
            const auto expansion = Snippet::expand(s.text, Fuzz::kNow, s.trigger, icu::Locale("en_US"));
            FUZZ_CHECK(Text::isValidUtf8(expansion.text));
            FUZZ_CHECK(expansion.cursorBack <= Text::length(expansion.text));
            if (const Snippet* hit = Snippet::match(s.trigger, list))
                FUZZ_CHECK(Text::length(hit->trigger) >= 2 && !hit->text.empty());
        }
    }

    const auto usage = Usage::decode(in);
    FUZZ_CHECK(usage.isOk() || usage.isMissing() || !usage.error().empty());
    if (usage.isOk()) {
        Usage u = usage.value();
        const auto again = Usage::decode(u.encode());
        FUZZ_CHECK(again.isOk() && again.value() == u);
        u.top(30, Fuzz::kNow);
        FUZZ_CHECK(u.lastDays(7, Fuzz::kNow).size() == 7);
        // One more use of a name the day already counts, as the app records it.
        const auto today = u.days.find(Usage::key(Fuzz::kNow));
        const bool counted = today != u.days.end() && !today->second.empty();
        u.record(counted ? today->second.begin()->first : "fuzz", Fuzz::kNow);
        FUZZ_CHECK(u.days.size() <= std::max(usage.value().days.size(), Usage::kMaxDays));
    }

    if (const auto id = Records::uuid(in)) FUZZ_CHECK(id->size() == 36 && Records::uuid(*id) == id);
    return 0;
}
