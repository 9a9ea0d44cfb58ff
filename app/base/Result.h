#pragma once
// The one error shape of a function that can fail with a message: Result<T, QString>, and
// Outcome where there is no value to give back.

#include <QString>

#include <optional>

#include "text/Result.h"

using Outcome = Result<Done, QString>;

// The failure's text, for a caller that keeps it to show until the next try.
template <class T> std::optional<QString> failureOf(const Result<T, QString>& result) {
    if (result) return std::nullopt;
    return result.error();
}
