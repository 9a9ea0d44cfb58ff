// URL texts from any input: a text that parses is written back as it stood, a query built
// from decoded items reads back as those items, and encoding then decoding any valid
// UTF-8 text gives it back.

#include <string>

#include "FuzzSupport.h"
#include "text/Text.h"
#include "text/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);

    if (const auto url = Url::parse(in)) {
        FUZZ_CHECK(url->string() == std::string(in));
        if (url->scheme) FUZZ_CHECK(Url::isAbsolute(in));
        url->decodedHost();

        const auto items = url->queryItems();
        Url rebuilt = *url;
        rebuilt.setQueryItems(items);
        const auto text = rebuilt.string();
        FUZZ_CHECK(text.has_value());
        // "?" alone loses its empty query and may leave nothing, which is no URL.
        const auto back =
            text->empty() ? std::vector<Url::QueryItem>() : Url::parse(*text).value().queryItems();
        FUZZ_CHECK(back.size() == items.size());
        for (size_t i = 0; i < items.size(); ++i)
            FUZZ_CHECK(back[i].name == items[i].name && back[i].value == items[i].value);
    }

    if (Text::isValidUtf8(in))
        for (const auto set :
             {Url::CharSet::user, Url::CharSet::password, Url::CharSet::host, Url::CharSet::path,
              Url::CharSet::query, Url::CharSet::queryItem, Url::CharSet::fragment})
            FUZZ_CHECK(Url::decode(Url::encode(in, set)) == std::string(in));
    return 0;
}
