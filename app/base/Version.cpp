/*
 * Returns the BRISEL_VERSION text, 0.0.0 unless the macro is already defined.
 */
#include "base/Version.h"

#ifndef BRISEL_VERSION
#define BRISEL_VERSION "0.0.0"
#endif

QString Version::current() {
    return QStringLiteral(BRISEL_VERSION);
}
