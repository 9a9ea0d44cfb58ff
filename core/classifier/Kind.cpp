/*
 * Names a selection by its variant index, so kKindNames must follow the order of Value.
 */
#include "classifier/Kind.h"

#include "text/Num.h"

std::string_view Kind::name() const {
    return kKindNames[value.index()];
}

std::string UnitResult::text() const {
    return Num::format(value) + " " + unit;
}
