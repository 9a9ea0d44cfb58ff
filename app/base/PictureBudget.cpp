#include "base/PictureBudget.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

std::optional<qint64> PictureBudget::progressiveCoefficients(const QByteArray& jpeg) {
    const auto byte = [&](qsizetype at) { return at < jpeg.size() ? int(uchar(jpeg[at])) : -1; };
    if (byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        if (byte(at) != 0xFF) return std::nullopt;
        const int marker = byte(at + 1);
        if (marker == 0xFF) { // fill
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const int length = byte(at + 2) << 8 | byte(at + 3);
        if (marker == 0xDA || length < 2) return std::nullopt; // scans before any frame
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            at += 2 + length;
            continue;
        }
        const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        if (!progressive) return 0;
        const qint64 height = byte(at + 5) << 8 | byte(at + 6), width = byte(at + 7) << 8 | byte(at + 8);
        const int count = byte(at + 9);
        if (count <= 0 || at + 10 + 3 * count > jpeg.size()) return std::nullopt;
        int hMax = 1, vMax = 1;
        for (int c = 0; c < count; ++c) {
            hMax = std::max(hMax, byte(at + 11 + 3 * c) >> 4);
            vMax = std::max(vMax, byte(at + 11 + 3 * c) & 15);
        }
        qint64 bytes = 0;
        for (int c = 0; c < count; ++c) {
            const int h = std::max(1, byte(at + 11 + 3 * c) >> 4),
                      v = std::max(1, byte(at + 11 + 3 * c) & 15);
            const qint64 columns = (width * h + hMax - 1) / hMax, rows = (height * v + vMax - 1) / vMax;
            // 64 coefficients of 2 bytes per 8 x 8 block.
            bytes += ((columns + 7) / 8) * ((rows + 7) / 8) * 128;
        }
        return bytes;
    }
    return std::nullopt;
}

bool PictureBudget::decodesWhole(const QByteArray& encoded) {
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxWholePixels) return false;
    if (reader.format() != "jpeg") return true;
    const auto coefficients = progressiveCoefficients(encoded);
    return coefficients && *coefficients <= kMaxCoefficientBytes;
}
