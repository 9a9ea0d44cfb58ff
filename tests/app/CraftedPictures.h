#pragma once
// Picture files made the way a hostile or unusual owner offers them: written by libpng with
// what Qt does not offer (interlacing, row filters, one-bit grey), JPEGs whose frame header
// declares far more than their scans hold, and run-length BMPs that end at once.

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <cstdlib>
#include <functional>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace CraftedPictures {

// A picture of one colour, as Qt writes the format.
inline QByteArray encoded(int w, int h, const char* format = "png", QColor colour = Qt::red) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

struct PngHeader {
    int width = 0, height = 0;
    int depth = 8;
    int colour = PNG_COLOR_TYPE_RGB;
    int interlace = PNG_INTERLACE_NONE;
    int filters = PNG_ALL_FILTERS;
};

// A PNG written row by row: `row(y)` gives row y, asked once per pass when interlaced.
inline QByteArray png(const PngHeader& h, const std::function<png_const_bytep(int)>& row) {
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<QByteArray*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), qsizetype(n));
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(h.width), png_uint_32(h.height), h.depth, h.colour, h.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, h.filters);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h.height; ++y)
            png_write_row(png, row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An interlaced PNG of one grey, `depth` bits a pixel (one: a few kilobytes for any size).
inline QByteArray interlacedGrey(int w, int h, int depth) {
    const std::vector<png_byte> row((size_t(w) * size_t(depth) + 7) / 8, 0x80);
    return png({w, h, depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7}, [&](int) { return row.data(); });
}

// A JPEG of one colour whose frame header declares w x h: its scans end early.
inline QByteArray jpegDeclaring(int w, int h, bool progressive) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    for (qsizetype i = 0; i + 9 < data.size(); ++i)
        if (uchar(data[i]) == 0xff && (uchar(data[i + 1]) == 0xc0 || uchar(data[i + 1]) == 0xc2)) {
            data[i + 5] = char(h >> 8), data[i + 6] = char(h & 0xff);
            data[i + 7] = char(w >> 8), data[i + 8] = char(w & 0xff);
            break;
        }
    return data;
}

// An 8-bit run-length BMP of w x h whose runs end at once: about a hundred bytes.
inline QByteArray rle8Bmp(int w, int h) {
    QByteArray out;
    const auto put = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xff);
    };
    const quint32 colours = 2, offset = 14 + 40 + 4 * colours, data = 2;
    out += "BM";
    put(offset + data, 4), put(0, 4), put(offset, 4);
    put(40, 4), put(quint32(w), 4), put(quint32(h), 4), put(1, 2), put(8, 2), put(1, 4), put(data, 4);
    put(2835, 4), put(2835, 4), put(colours, 4), put(0, 4);
    put(0x00ff0000, 4), put(0x000000ff, 4);
    put(0x0100, 2); // end of the picture
    return out;
}

// A PNG of one grey, `depth` bits a channel, with alpha: 16 bits make Qt decode 8 bytes a pixel.
inline QByteArray greyRgba(int w, int h, int depth) {
    const std::vector<png_byte> row(size_t(w) * 4 * size_t(depth / 8), 0x80);
    return png({w, h, depth, PNG_COLOR_TYPE_RGB_ALPHA}, [&](int) { return row.data(); });
}

// An icon file of one picture whose directory entry says 16 x 16, whatever `picture` holds.
inline QByteArray iconHolding(const QByteArray& picture) {
    QByteArray out;
    const auto put = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xff);
    };
    put(0, 2), put(1, 2), put(1, 2);
    put(16, 1), put(16, 1), put(0, 1), put(0, 1), put(1, 2), put(32, 2), put(quint32(picture.size()), 4),
        put(22, 4);
    return out + picture;
}

// A drawing of `w` x `h` that embeds `picture` (a PNG) as a data address.
inline QByteArray svgEmbedding(int w, int h, const QByteArray& picture) {
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                             "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"") +
           QByteArray::number(w) + "\" height=\"" + QByteArray::number(h) + "\"><image width=\"" +
           QByteArray::number(w) + "\" height=\"" + QByteArray::number(h) +
           "\" xlink:href=\"data:image/png;base64," + picture.toBase64() + "\"/></svg>";
}

// The JPEG with `count` application segments of `size` bytes each (APP1 is EXIF's) after
// its start.
inline QByteArray withSegments(const QByteArray& jpeg, int marker, int count, int size) {
    QByteArray segment(size, 'e');
    segment[0] = char(0xFF);
    segment[1] = char(marker);
    segment[2] = char((size - 2) >> 8);
    segment[3] = char((size - 2) & 0xFF);
    QByteArray out = jpeg.left(2);
    for (int i = 0; i < count; ++i)
        out += segment;
    return out + jpeg.mid(2);
}

// The PNG with a chunk of the type and data after its header.
inline QByteArray withChunk(const QByteArray& png, const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
                 crc.data());
    const qsizetype afterHeader = 8 + 25;
    return png.left(afterHeader) + chunk + body + crc + png.mid(afterHeader);
}

// An iCCP chunk's data: a real profile (Display P3) padded with noise to `size` bytes,
// its length field saying so, deflated at `level` (0: stored).
inline QByteArray iccpData(qsizetype size, int level) {
    QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    while (profile.size() < size)
        profile += char(std::rand());
    profile.truncate(size);
    qToBigEndian(quint32(size), profile.data());
    QByteArray packed(qsizetype(compressBound(uLong(size))), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(profile.constData()), uLong(size), level);
    packed.truncate(qsizetype(packedSize));
    return QByteArray("icc\0\0", 5) + packed;
}

} // namespace CraftedPictures
