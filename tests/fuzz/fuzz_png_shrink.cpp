// The copied picture made small: any bytes from another application's clipboard give a
// stored picture or none, never a crash, and a stored picture is a PNG that reads again
// whole at its own size.
//
// Random changes to a PNG mostly break its checksums or its compressed stream, which stops
// everything at the first check, so the input is taken two ways by its first byte: as a
// file whose chunk checksums are set right before it is read, or as the fields of a header
// and raw filtered rows that are packed here into a valid file (split over several data
// chunks, sometimes with a palette or a transparent colour, sometimes cut short). The first
// byte also sets the longest side, so both the scaling and the one-to-one roads are taken.

#include <QByteArray>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>

#include "FuzzSupport.h"
#include "features/PngShrink.h"

namespace {

void put32(QByteArray& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

void chunk(QByteArray& out, const char* type, const QByteArray& data) {
    put32(out, uint32_t(data.size()));
    QByteArray body = QByteArray(type, 4) + data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// The checksum of every whole chunk set right, the rest left as it is.
QByteArray withChecksums(QByteArray file) {
    qsizetype at = 8;
    while (at + 12 <= file.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(file.constData() + at);
        const uint32_t length = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        if (length > uint32_t(file.size() - at - 12)) break;
        const uLong crc = crc32(0, p + 4, uInt(length + 4));
        for (int i = 0; i < 4; ++i)
            file[at + 8 + qsizetype(length) + i] = char((crc >> (24 - 8 * i)) & 0xff);
        at += qsizetype(length) + 12;
    }
    return file;
}

// A valid file from header fields and raw rows.
QByteArray packed(const uint8_t* data, size_t size) {
    if (size < 6) return {};
    static constexpr std::array<std::pair<int, int>, 15> kinds{{{0, 1},
                                                                {0, 2},
                                                                {0, 4},
                                                                {0, 8},
                                                                {0, 16},
                                                                {2, 8},
                                                                {2, 16},
                                                                {3, 1},
                                                                {3, 2},
                                                                {3, 4},
                                                                {3, 8},
                                                                {4, 8},
                                                                {4, 16},
                                                                {6, 8},
                                                                {6, 16}}};
    const uint32_t width = 1 + data[0] % 80, height = 1 + data[1] % 80;
    const auto [type, depth] = kinds[data[2] % kinds.size()];
    const uint8_t flags = data[3];
    const bool interlaced = flags & 1, transparent = flags & 2, cut = flags & 4;
    const size_t idatSize = 1 + data[4] * 8u;
    data += 5;
    size -= 5;
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const size_t rowBytes = (size_t(width) * size_t(channels) * size_t(depth) + 7) / 8;
    // Interlaced files hold more rows than this, so they come out short and are refused,
    // unless the bytes happen to be enough.
    size_t rawSize = (rowBytes + 1) * height;
    if (interlaced) rawSize += rawSize / 2;
    QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(std::min(size, rawSize)));
    if (!cut) raw.append(QByteArray(qsizetype(rawSize - size_t(raw.size())), '\0'));

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put32(header, width);
    put32(header, height);
    header.append(char(depth)).append(char(type)).append('\0').append('\0').append(char(interlaced ? 1 : 0));
    chunk(out, "IHDR", header);
    if (type == 3) {
        QByteArray palette;
        for (int i = 0; i < (1 << std::min(depth, 8)); ++i)
            palette.append(char(i * 37)).append(char(i * 91)).append(char(255 - i));
        chunk(out, "PLTE", palette);
    }
    if (transparent && (type == 0 || type == 2 || type == 3))
        chunk(out, "tRNS", type == 3 ? QByteArray("\x10\x80", 2) : QByteArray(type == 0 ? 2 : 6, '\x01'));
    uLongf zipped = compressBound(uLong(raw.size()));
    QByteArray compressed(qsizetype(zipped), '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &zipped,
                  reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), 1) != Z_OK)
        return {};
    compressed.truncate(qsizetype(zipped));
    for (qsizetype at = 0; at < compressed.size(); at += qsizetype(idatSize))
        chunk(out, "IDAT", compressed.mid(at, qsizetype(idatSize)));
    chunk(out, "IEND", {});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const double maxSide = 1 + (data[0] & 0x3f);
    const QByteArray png =
        data[0] & 0x80
            ? packed(data + 1, size - 1)
            : withChecksums(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    const std::optional<QByteArray> stored = PngShrink::shrink(png, maxSide, 64);
    if (!stored) return 0;
    FUZZ_CHECK(stored->size() >= 8 &&
               png_sig_cmp(reinterpret_cast<png_const_bytep>(stored->constData()), 0, 8) == 0);
    const std::optional<QByteArray> again = PngShrink::shrink(*stored, 1e9, 64);
    FUZZ_CHECK(again.has_value());
    return 0;
}
