#pragma once
// What decoding a picture would cost, read from its header before anything is decoded. Qt's
// allocation limit counts only the picture made, not the decoder's own buffers: a
// progressive JPEG keeps every coefficient of the whole picture however small the output,
// and most decoders make the whole picture before it can be scaled.

#include <QByteArray>

#include <optional>

namespace PictureBudget {

// The most pixels a decoder that makes the whole picture may make, at 4 bytes a pixel: a
// 4K screen fits.
inline constexpr qint64 kMaxWholePixels = 9'000'000;
// The most a progressive JPEG's coefficients may take: 13 megapixels with the usual
// half-size colour, 6 with full-size colour.
inline constexpr qint64 kMaxCoefficientBytes = qint64(40) << 20;

// The bytes libjpeg keeps for a progressive JPEG's coefficients, from its frame header; 0
// for any other JPEG; none when no frame header can be read.
std::optional<qint64> progressiveCoefficients(const QByteArray& jpeg);

// The bytes a decoder that makes the whole picture makes: the declared pixels at the
// format's own depth (a 16-bit PNG takes 8 bytes a pixel), and for an icon file the largest
// picture it holds, whatever its directory says; none when no header can be read or the
// file is not a raster picture (an SVG drawing).
std::optional<qint64> wholeBytes(const QByteArray& encoded);

// The most a decoder may keep besides the pixels: the segments and chunks that only describe
// the picture (EXIF, comments, texts, colour profiles), which libjpeg, libpng and Qt hold
// whole, sometimes twice.
inline constexpr qint64 kMaxMetadataBytes = qint64(1) << 20;

// The bytes of such metadata a JPEG or PNG carries (a compressed colour profile counted at
// the size it declares); 0 for other formats.
qint64 metadataBytes(const QByteArray& encoded);

// The picture without what only describes it, for decoding: a JPEG keeps JFIF, Adobe's
// colour transform and a colour profile within kMaxMetadataBytes; a PNG keeps the chunks
// that change the pixels (palette, transparency, gamma, chromaticities, sRGB, significant
// bits, density) and such a profile. The same bytes, shared, when nothing is dropped, for
// other formats, and for a file that does not parse.
QByteArray lean(const QByteArray& encoded);

// Whether `encoded` can be decoded whole within the bounds (pixels, coefficients, metadata).
bool decodesWhole(const QByteArray& encoded);

} // namespace PictureBudget
