#include "base/PictureBudget.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QList>

#include <algorithm>
#include <cstdlib>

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

namespace {

// The bytes of the largest picture an icon file (.ico, .cur) holds, from each picture's own
// header: a directory entry may say 16 x 16 of a picture that is thousands of pixels wide.
// None when `data` is no icon file.
std::optional<qint64> largestIcon(const QByteArray& data) {
    const auto at = [&](qint64 i) { return i >= 0 && i < data.size() ? quint32(uchar(data[i])) : 0u; };
    const auto little16 = [&](qint64 i) { return at(i) | at(i + 1) << 8; };
    const auto little32 = [&](qint64 i) { return little16(i) | little16(i + 2) << 16; };
    const auto big32 = [&](qint64 i) { return at(i) << 24 | at(i + 1) << 16 | at(i + 2) << 8 | at(i + 3); };
    if (data.size() < 6 || little16(0) != 0 || (little16(2) != 1 && little16(2) != 2)) return std::nullopt;
    const int count = int(little16(4));
    if (count == 0 || 6 + 16 * qint64(count) > data.size()) return std::nullopt;
    qint64 most = 0;
    for (int k = 0; k < count; ++k) {
        const qint64 offset = little32(6 + 16 * k + 12);
        qint64 pixels = 0;
        int bytesPerPixel = 4;
        if (data.mid(offset, 8) == QByteArray("\x89PNG\r\n\x1a\n", 8)) {
            pixels = qint64(big32(offset + 16)) * big32(offset + 20);
            if (at(offset + 24) == 16) bytesPerPixel = 8;
        } else {
            // A bitmap's header: its height counts the picture and its mask.
            const qint64 width = qint32(little32(offset + 4)), height = qint32(little32(offset + 8));
            pixels = std::abs(width) * (std::abs(height) / 2);
        }
        most = std::max(most, pixels * bytesPerPixel);
    }
    return most;
}

} // namespace

std::optional<qint64> PictureBudget::wholeBytes(const QByteArray& encoded) {
    if (const auto icon = largestIcon(encoded)) return icon;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only the raster formats a clipboard offers pictures in: a drawing (SVG) offered as
    // one costs what its elements and embedded pictures cost, which no header tells.
    static const QList<QByteArray> raster = {"png", "jpeg", "bmp", "gif", "tiff", "webp"};
    if (!raster.contains(reader.format())) return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    const QImage::Format format = reader.imageFormat();
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(size.width()) * size.height() * std::max(4, depth / 8);
}

bool PictureBudget::decodesWhole(const QByteArray& encoded) {
    const auto bytes = wholeBytes(encoded);
    if (!bytes || *bytes > kMaxWholePixels * 4) return false;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format() != "jpeg") return true;
    const auto coefficients = progressiveCoefficients(encoded);
    return coefficients && *coefficients <= kMaxCoefficientBytes;
}
