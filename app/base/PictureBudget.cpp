#include "base/PictureBudget.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QList>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <zlib.h>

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

namespace {

// One piece of a file: its place, and what it is to a decoder.
struct Piece {
    enum Kind { pixels, metadata, profile, dropped } kind;
    qsizetype from, length;
};

int byteAt(const QByteArray& data, qsizetype at) {
    return at >= 0 && at < data.size() ? int(uchar(data[at])) : -1;
}

bool isIccSegment(const QByteArray& jpeg, qsizetype at) {
    return byteAt(jpeg, at + 1) == 0xE2 && jpeg.mid(at + 4, 12) == QByteArray("ICC_PROFILE\0", 12);
}

// JPEG: markers up to each scan, the scan's entropy-coded data up to the next marker. None
// when the file does not parse.
std::optional<std::vector<Piece>> jpegPieces(const QByteArray& jpeg) {
    const auto byte = [&](qsizetype at) { return byteAt(jpeg, at); };
    if (byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
    std::vector<Piece> pieces{{Piece::pixels, 0, 2}};
    for (qsizetype at = 2; at < jpeg.size();) {
        if (byte(at) != 0xFF) return std::nullopt;
        const int marker = byte(at + 1);
        if (marker == 0xFF) { // fill
            pieces.push_back({Piece::pixels, at++, 1});
            continue;
        }
        if (marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pieces.push_back({Piece::pixels, at, 2});
            at += 2;
            if (marker == 0xD9) break;
            continue;
        }
        const qsizetype length = byte(at + 2) << 8 | byte(at + 3);
        if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
        // JFIF and Adobe's segment change how the pixels decode.
        const bool described =
            ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) && marker != 0xE0 && marker != 0xEE;
        const Piece::Kind kind = !described               ? Piece::pixels
                                 : isIccSegment(jpeg, at) ? Piece::profile
                                                          : Piece::metadata;
        pieces.push_back({kind, at, length + 2});
        at += 2 + length;
        if (marker != 0xDA) continue;
        // The scan's data ends at the first marker that is neither a stuffed byte nor a restart.
        qsizetype end = at;
        while (end + 1 < jpeg.size() && !(byte(end) == 0xFF && byte(end + 1) != 0 && byte(end + 1) != 0xFF &&
                                          !(byte(end + 1) >= 0xD0 && byte(end + 1) <= 0xD7)))
            ++end;
        if (end + 1 >= jpeg.size()) end = jpeg.size();
        pieces.push_back({Piece::pixels, at, end - at});
        at = end;
    }
    return pieces;
}

quint32 big32(const QByteArray& data, qsizetype at) {
    return quint32(byteAt(data, at)) << 24 | quint32(byteAt(data, at + 1)) << 16 |
           quint32(byteAt(data, at + 2)) << 8 | quint32(byteAt(data, at + 3));
}

// The size an iCCP chunk's profile declares in its first four bytes, once inflated: a few
// compressed bytes may stand for a huge profile.
qint64 declaredProfile(const QByteArray& png, qsizetype data, qsizetype length) {
    const qsizetype name = png.indexOf('\0', data);
    if (name < 0 || name + 2 > data + length) return length;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return length;
    unsigned char head[4] = {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.constData() + name + 2));
    z.avail_in = uInt(data + length - name - 2);
    z.next_out = head;
    z.avail_out = sizeof head;
    const int said = inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    if ((said != Z_OK && said != Z_STREAM_END) || z.avail_out != 0) return length;
    return std::max<qint64>(length, qint64(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3]);
}

// PNG: its chunks. A profile's piece is as long as it declares; compressed texts, whose
// inflated size nothing tells, are always dropped (nothing here reads a picture's texts).
std::optional<std::vector<Piece>> pngPieces(const QByteArray& png, qint64& profileSize) {
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) return std::nullopt;
    static const QList<QByteArray> pixels = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS",
                                             "gAMA", "cHRM", "sRGB", "sBIT", "pHYs"};
    std::vector<Piece> pieces{{Piece::pixels, 0, 8}};
    for (qsizetype at = 8; at < png.size();) {
        const qint64 length = big32(png, at);
        if (at + 12 + length > png.size()) return std::nullopt;
        const QByteArray type = png.mid(at + 4, 4);
        const qsizetype whole = qsizetype(12 + length);
        Piece::Kind kind = Piece::metadata;
        if (pixels.contains(type))
            kind = Piece::pixels;
        else if (type == "zTXt" || type == "iTXt")
            kind = Piece::dropped;
        else if (type == "iCCP") {
            kind = Piece::profile;
            profileSize += declaredProfile(png, at + 8, qsizetype(length)) - whole;
        }
        pieces.push_back({kind, at, whole});
        at += whole;
        if (type == "IEND") break;
    }
    return pieces;
}

struct Lean {
    std::vector<Piece> kept;
    qint64 metadata = 0;
    bool dropped = false;
};

// Metadata within the bound is left as it is (it may turn the picture); past it, only the
// profile stays, when it fits alone.
std::optional<Lean> leanPieces(const QByteArray& encoded) {
    qint64 extra = 0; // what a compressed profile adds to its chunk
    auto pieces = jpegPieces(encoded);
    if (!pieces) pieces = pngPieces(encoded, extra);
    if (!pieces) return std::nullopt;
    Lean out;
    qint64 profile = extra;
    for (const Piece& p : *pieces) {
        if (p.kind == Piece::metadata) out.metadata += p.length;
        if (p.kind == Piece::profile) profile += p.length;
    }
    out.metadata += profile;
    const bool over = out.metadata > PictureBudget::kMaxMetadataBytes;
    for (const Piece& p : *pieces) {
        const bool drop = p.kind == Piece::dropped || (over && p.kind == Piece::metadata) ||
                          (p.kind == Piece::profile && profile > PictureBudget::kMaxMetadataBytes);
        if (drop)
            out.dropped = true;
        else
            out.kept.push_back(p);
    }
    return out;
}

} // namespace

qint64 PictureBudget::metadataBytes(const QByteArray& encoded) {
    const auto lean = leanPieces(encoded);
    return lean ? lean->metadata : 0;
}

QByteArray PictureBudget::lean(const QByteArray& encoded) {
    const auto lean = leanPieces(encoded);
    if (!lean || !lean->dropped) return encoded;
    qsizetype size = 0;
    for (const Piece& p : lean->kept)
        size += p.length;
    QByteArray out;
    out.reserve(size);
    for (const Piece& p : lean->kept)
        out.append(encoded.constData() + p.from, p.length);
    return out;
}

bool PictureBudget::decodesWhole(const QByteArray& encoded) {
    const auto bytes = wholeBytes(encoded);
    if (!bytes || *bytes > kMaxWholePixels * 4) return false;
    if (metadataBytes(encoded) > kMaxMetadataBytes) return false;
    QBuffer buffer;
    buffer.setData(encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format() != "jpeg") return true;
    const auto coefficients = progressiveCoefficients(encoded);
    return coefficients && *coefficients <= kMaxCoefficientBytes;
}
