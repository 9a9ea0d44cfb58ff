#pragma once
// A large PNG made small in one pass: its rows (inflated at once by libdeflate when the
// file is plain 8-bit RGB or RGBA, else read one at a time by libpng) are averaged into the
// smaller picture as they come, and its rows are written out as they are finished, on a
// second thread. No full-size image is ever made.

#include <QByteArray>

#include <optional>

namespace PngShrink {

// The PNG scaled down by area averaging to at most maxSide pixels on its longer side (never
// up, at least one pixel a side), as RGB, or RGBA when the source has alpha; its colour
// chunks are kept. None when this road declines: not a PNG, interlaced, over the
// allocation limit (counted at 4 bytes a pixel), or anything that does not read cleanly.
// The caller then takes the general road, which decides those cases.
std::optional<QByteArray> shrink(const QByteArray& png, double maxSide, int allocationLimitMB);

} // namespace PngShrink
