#pragma once
#include <QString>

namespace Version {
// The version this build was made from, e.g. "0.1.0".
QString current();
} // namespace Version
