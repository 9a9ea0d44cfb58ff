/*
 * Maps each accent choice to a fixed opaque colour.
 */
#include "model/Appearance.h"

QColor color(AccentChoice accent) {
    switch (accent) {
    case AccentChoice::blue:
        return QColor::fromRgbF(0.36f, 0.6f, 1.0f);
    case AccentChoice::purple:
        return QColor::fromRgbF(0.62f, 0.45f, 1.0f);
    case AccentChoice::pink:
        return QColor::fromRgbF(1.0f, 0.36f, 0.55f);
    case AccentChoice::orange:
        return QColor::fromRgbF(1.0f, 0.55f, 0.25f);
    case AccentChoice::green:
        return QColor::fromRgbF(0.25f, 0.8f, 0.45f);
    }
    // Reached only by a value outside the enum, which then gets the same colour as blue.
    return QColor::fromRgbF(0.36f, 0.6f, 1.0f);
}
