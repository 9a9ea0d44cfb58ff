#pragma once
// The embedded fonts: Inter for text, DejaVu Sans Mono where a monospaced face is asked
// for, DejaVu Sans for the characters the others lack. Sizes are points, and one point is
// one device-independent pixel, fractions kept.

#include <QFont>
#include <QStringList>

namespace Fonts {

enum class Design { standard, monospaced };

// Registers the embedded font files once; false when one of them could not be loaded (the
// system's fonts of the same names then stand in).
bool load();

// The families tried in order for a design.
QStringList families(Design design);

// A font of `points` at `weight`; loads the embedded fonts first.
QFont make(double points, QFont::Weight weight, Design design = Design::standard);

// The size of a font made by `make`, in points.
double points(const QFont& font);

} // namespace Fonts
