// The date, time, address, measure and error-trace readers on any text: ranges stay inside
// the text, times are clock times, amounts and counts are what the kinds promise.

#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "classifier/AddressRecognizer.h"
#include "classifier/DateRecognizer.h"
#include "classifier/DetectorDates.h"
#include "classifier/DetectorMeasures.h"
#include "classifier/ErrorTrace.h"
#include "text/Text.h"

namespace {

// The end may equal the length, since a range that runs to the last unit is still inside: start 3
// and length 2 fit a text of 5. An empty range passes too, so callers that need some text check
// the length themselves.
bool inside(Text::Range16 r, int32_t length) {
    return r.start >= 0 && r.length >= 0 && r.end() <= length;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::pinEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in = Fuzz::text(data, size);
    const icu::UnicodeString in16 = Text::u16(in);

    if (const auto date = DateRecognizer::first(in16, Fuzz::kNow)) {
        // The range counts UTF-16 units of in16, so it is measured against that text and not
        // against the UTF-8 input.
        FUZZ_CHECK(inside(date->range, in16.length()) && date->range.length > 0);
        FUZZ_CHECK(Text::isValidUtf8(Text::u8(in16, date->range)));
    }
    if (const auto address = AddressRecognizer::first(in16)) {
        FUZZ_CHECK(inside(*address, in16.length()));
        FUZZ_CHECK(Text::isValidUtf8(Text::u8(in16, *address)));
    }

    if (const auto time = Detector::findTime(in)) {
        FUZZ_CHECK(time->hour >= 0 && time->hour < 24 && time->minute >= 0 && time->minute < 60);
        // A time may come without a zone; one that names a zone must name one that offset can
        // resolve.
        if (time->zone) FUZZ_CHECK(Detector::offset(*time->zone).has_value());
        time->instant(Fuzz::kNow);
    }
    // The result is dropped: the call runs only so that a crash inside it shows.
    Detector::findDate(in, Fuzz::kNow);

    // Zero fails as well as a negative number, so a text worth no time has to give no duration.
    if (const auto seconds = Detector::readDuration(in)) FUZZ_CHECK(*seconds > 0);
    if (const auto money = Detector::readMoney(in))
        FUZZ_CHECK(std::isfinite(money->amount) && !money->code.empty());
    if (const auto unit = Detector::readUnit(in)) FUZZ_CHECK(!unit->unit.empty());
    ErrorTrace::matches(in);
    return 0;
}
