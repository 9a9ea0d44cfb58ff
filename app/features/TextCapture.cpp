/*
 * Answers each capture at once with a log line and no text.
 */
#include "features/TextCapture.h"

#include "base/Log.h"

QCoro::Task<std::optional<QString>> NoTextCapture::capture(Clear) {
    log_.line(QStringLiteral("Brisel: reading text off the screen is not set up."));
    co_return std::nullopt;
}
