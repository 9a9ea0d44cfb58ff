#pragma once
// The one error shape of a function that can fail with a message: Result<T, QString>, and
// Outcome where there is no value to give back.

#include <QString>

#include "text/Result.h"

using Outcome = Result<Done, QString>;
