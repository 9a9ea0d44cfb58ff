#pragma once
// Pins ICU's default locale and time zone for one test and gives them back afterwards, so
// other suites see what they expect.

#include <memory>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "text/Instant.h"

// Wednesday 4 March 2026, 10:00 UTC (11:00 in Berlin).
inline const Instant kPinnedNow = Instants::fromUnixSeconds(1772618400);

class PinnedLocaleAndZone {
  public:
    PinnedLocaleAndZone(const char* locale, const char* zone)
        : savedLocale_(icu::Locale::getDefault()), savedZone_(icu::TimeZone::createDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~PinnedLocaleAndZone() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale_, status);
        icu::TimeZone::setDefault(*savedZone_);
    }
    PinnedLocaleAndZone(const PinnedLocaleAndZone&) = delete;
    PinnedLocaleAndZone& operator=(const PinnedLocaleAndZone&) = delete;

  private:
    icu::Locale savedLocale_;
    std::unique_ptr<icu::TimeZone> savedZone_;
};
