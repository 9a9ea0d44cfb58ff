#include "features/PngShrink.h"

#include <png.h>
#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if BRISEL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace PngShrink {
namespace {

// libpng reports errors by longjmp: every call that can fail runs inside guarded(), whose
// body creates nothing that needs a destructor, so the jump skips nothing.
template <class F> bool guarded(png_structp png, F f) {
    if (setjmp(png_jmpbuf(png))) return false;
    f();
    return true;
}

[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

struct Input {
    const png_byte* data;
    size_t size, at;
};

void readInput(png_structp png, png_bytep out, size_t n) {
    auto* in = static_cast<Input*>(png_get_io_ptr(png));
    if (n > in->size - in->at) png_error(png, "truncated");
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
}

void writeOutput(png_structp png, png_bytep data, size_t n) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(n));
}
void flushOutput(png_structp) {}

// Where one source pixel (a column or a row) goes in the smaller picture: `weight` 256ths
// of it to cell `to`, the rest to the cell after, as its area divides between them.
struct Span {
    int to;
    uint32_t weight;
};

std::vector<Span> spans(int from, int to, std::vector<double>& inverseTotals) {
    std::vector<Span> out(static_cast<size_t>(from));
    std::vector<uint64_t> totals(size_t(to) + 1, 0);
    for (int i = 0; i < from; ++i) {
        const int64_t start = int64_t(i) * to, end = start + to;
        const int cell = int(start / from);
        const int64_t edge = int64_t(cell + 1) * from;
        const uint32_t weight = end <= edge ? 256 : uint32_t(std::lround(256.0 * double(edge - start) / to));
        out[size_t(i)] = {cell, weight};
        totals[size_t(cell)] += weight;
        totals[size_t(cell) + 1] += 256 - weight;
    }
    inverseTotals.resize(size_t(to));
    for (int i = 0; i < to; ++i)
        inverseTotals[size_t(i)] = totals[size_t(i)] ? 1.0 / double(totals[size_t(i)]) : 0;
    return out;
}

struct Colour {
    bool hasGamma = false, hasChromaticities = false, hasSrgb = false, hasProfile = false;
    png_fixed_point gamma = 0;
    png_fixed_point chroma[8] = {};
    int intent = 0;
    png_charp profileName = nullptr;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    int profileCompression = 0;
};

void readColour(png_structp png, png_infop info, Colour& c) {
    c.hasGamma = png_get_gAMA_fixed(png, info, &c.gamma) != 0;
    c.hasChromaticities =
        png_get_cHRM_fixed(png, info, &c.chroma[0], &c.chroma[1], &c.chroma[2], &c.chroma[3], &c.chroma[4],
                           &c.chroma[5], &c.chroma[6], &c.chroma[7]) != 0;
    c.hasSrgb = png_get_sRGB(png, info, &c.intent) != 0;
    c.hasProfile =
        png_get_iCCP(png, info, &c.profileName, &c.profileCompression, &c.profile, &c.profileSize) != 0;
}

void writeColour(png_structp png, png_infop info, const Colour& c) {
    if (c.hasGamma) png_set_gAMA_fixed(png, info, c.gamma);
    if (c.hasChromaticities)
        png_set_cHRM_fixed(png, info, c.chroma[0], c.chroma[1], c.chroma[2], c.chroma[3], c.chroma[4],
                           c.chroma[5], c.chroma[6], c.chroma[7]);
    if (c.hasSrgb) png_set_sRGB(png, info, c.intent);
    if (c.hasProfile) png_set_iCCP(png, info, c.profileName, c.profileCompression, c.profile, c.profileSize);
}

// The smaller picture's rows, handed from the reading thread to the writing one.
struct Rows {
    std::vector<png_byte> pixels;
    size_t stride = 0;
    std::mutex mutex;
    std::condition_variable more;
    int ready = 0;
    bool readFailed = false;
    std::atomic<bool> writeFailed{false};

    void finished(int row) {
        {
            std::lock_guard lock(mutex);
            ready = row + 1;
        }
        more.notify_one();
    }
    void failed() {
        {
            std::lock_guard lock(mutex);
            readFailed = true;
        }
        more.notify_one();
    }
    // False when the reader gave up before the row.
    bool wait(int row) {
        std::unique_lock lock(mutex);
        more.wait(lock, [&] { return ready > row || readFailed; });
        return ready > row;
    }
};

// Written as the reader finishes rows, at zlib level 1 as the general road asks of Qt's
// writer. Each row is filtered with Sub or Up, whichever suits it: within 1.5 % of the
// bytes of libpng's choice among all five on photographs and screenshots, in two thirds
// of the time.
void writePng(Rows& rows, int width, int height, int channels, const Colour& colour, QByteArray& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && guarded(png, [&] {
                  png_set_write_fn(png, &out, writeOutput, flushOutput);
                  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                               channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
                  png_set_compression_level(png, 1);
                  png_set_filter(png, 0, PNG_FILTER_SUB | PNG_FILTER_UP);
                  writeColour(png, info, colour);
                  png_write_info(png, info);
              });
    for (int y = 0; ok && y < height; ++y) {
        if (!rows.wait(y)) {
            ok = false;
            break;
        }
        png_bytep line = rows.pixels.data() + size_t(y) * rows.stride;
        ok = guarded(png, [&] { png_write_row(png, line); });
    }
    ok = ok && guarded(png, [&] { png_write_end(png, nullptr); });
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) rows.writeFailed = true;
}

// The source columns one output column averages: the first and the last with their
// weights, every one between them whole.
struct Cell {
    int first = -1, last = -1;
    uint32_t firstWeight = 0, lastWeight = 0;
};

std::vector<Cell> cells(const std::vector<Span>& columns, int to) {
    std::vector<Cell> out(static_cast<size_t>(to));
    const auto add = [&](int cell, int column, uint32_t weight) {
        if (weight == 0 || cell >= to) return;
        Cell& c = out[size_t(cell)];
        if (c.first < 0) c.first = column, c.firstWeight = weight;
        c.last = column, c.lastWeight = weight;
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        add(columns[i].to, int(i), columns[i].weight);
        add(columns[i].to + 1, int(i), 256 - columns[i].weight);
    }
    return out;
}

// Sums of one source row per output column, in registers: 255 × 256 × (the ratio + 1)
// fits 32 bits for a side of up to 79 million pixels; the allocation limit lets 67 through.
template <int CH> void sumAcross(const png_byte* source, const std::vector<Cell>& cells, uint32_t* out) {
    for (const Cell& c : cells) {
        // Named sums, so they stay in registers.
        uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        const png_byte* end = source + c.last * CH;
        for (const png_byte* p = source + (c.first + 1) * CH; p < end; p += CH) {
            s0 += p[0], s1 += p[1], s2 += p[2];
            if constexpr (CH == 4) s3 += p[3];
        }
        const png_byte* first = source + c.first * CH;
        const uint32_t wf = c.firstWeight, wl = c.last > c.first ? c.lastWeight : 0;
        out[0] = s0 * 256 + first[0] * wf + end[0] * wl;
        out[1] = s1 * 256 + first[1] * wf + end[1] * wl;
        out[2] = s2 * 256 + first[2] * wf + end[2] * wl;
        if constexpr (CH == 4) out[3] = s3 * 256 + first[3] * wf + end[3] * wl;
        out += CH;
    }
}

// Area averaging of whole rows into two output rows at a time (the row being made and the
// one after, which a source row that straddles them shares). Alpha is averaged
// premultiplied, as Qt's smooth scale does, so transparent pixels lend no colour.
struct Averager {
    int width, channels;
    const std::vector<Cell> columns;
    std::vector<double> columnInverse;
    std::vector<uint32_t> across;
    std::vector<uint64_t> current, next;
    std::vector<png_byte> premultiplied;

    Averager(int w, int ch, int sourceWidth, const std::vector<Span>& spans,
             const std::vector<double>& inverse)
        : width(w), channels(ch), columns(cells(spans, w)), columnInverse(inverse),
          across(size_t(w) * size_t(ch)), current(across.size()), next(across.size()),
          premultiplied(ch == 4 ? size_t(sourceWidth) * 4 : 0) {}

    void add(const png_byte* source, uint32_t rowWeight) {
        if (channels == 3) {
            sumAcross<3>(source, columns, across.data());
        } else {
            png_byte* out = premultiplied.data();
            for (const png_byte* p = source; out < premultiplied.data() + premultiplied.size();
                 p += 4, out += 4) {
                for (int k = 0; k < 3; ++k) {
                    const uint32_t v = p[k] * uint32_t(p[3]) + 128;
                    out[k] = png_byte((v + (v >> 8)) >> 8);
                }
                out[3] = p[3];
            }
            sumAcross<4>(premultiplied.data(), columns, across.data());
        }
        const uint32_t w1 = rowWeight, w2 = 256 - rowWeight;
        const uint32_t* __restrict a = across.data();
        uint64_t* __restrict now = current.data();
        uint64_t* __restrict after = next.data();
        const size_t m = across.size();
        if (w2 == 0) {
            // A row wholly inside the output row, as most are.
            for (size_t i = 0; i < m; ++i)
                now[i] += uint64_t(a[i]) << 8;
            return;
        }
        for (size_t i = 0; i < m; ++i) {
            now[i] += uint64_t(a[i]) * w1;
            after[i] += uint64_t(a[i]) * w2;
        }
    }

    void finish(png_byte* out, double rowInverse) {
        for (int x = 0; x < width; ++x) {
            const uint64_t* a = current.data() + size_t(x) * size_t(channels);
            png_byte* o = out + size_t(x) * size_t(channels);
            const double scale = columnInverse[size_t(x)] * rowInverse;
            if (channels == 3) {
                for (int c = 0; c < 3; ++c)
                    o[c] = png_byte(std::min(255.0, double(a[c]) * scale + 0.5));
            } else {
                o[3] = png_byte(std::min(255.0, double(a[3]) * scale + 0.5));
                const double perAlpha = a[3] ? 255.0 / double(a[3]) : 0;
                for (int c = 0; c < 3; ++c)
                    o[c] = png_byte(std::min(255.0, double(a[c]) * perAlpha + 0.5));
            }
        }
        current.swap(next);
        std::fill(next.begin(), next.end(), 0);
    }
};

struct Header {
    png_uint_32 width = 0, height = 0;
    int channels = 0, interlace = 0;
    // 8-bit RGB or RGBA without a transparent colour: the rows are the file's bytes.
    bool plain = false;
};

// A large buffer straight from the kernel, already zero, in huge pages where the system
// allows: tens of megabytes in 4 KiB pages cost thousands of page faults per capture.
class Pages {
  public:
    Pages() = default;
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;
    ~Pages() {
        if (data_) munmap(data_, size_);
    }
    bool allocate(size_t size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        madvise(p, size, MADV_HUGEPAGE);
        data_ = static_cast<png_byte*>(p);
        size_ = size;
        return true;
    }
    png_byte* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    png_byte* data_ = nullptr;
    size_t size_ = 0;
};

// Paeth's filter: each byte predicted from the left, above and above-left ones, whichever
// is nearest to left + above - above-left. A pixel's channels go together in 16-bit lanes,
// which screenshots need (most of their rows use it).
template <size_t bpp> void unpaeth(png_byte* row, const png_byte* above, size_t n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xff);
    // Three bytes put together in a register: a copy of three would go through memory.
    const auto load = [&](const png_byte* p) {
        uint32_t v;
        if constexpr (bpp == 4)
            std::memcpy(&v, p, 4);
        else
            v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero);
    };
    const auto magnitude = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    __m128i a = zero, c = zero;
    for (size_t i = 0; i + bpp <= n; i += bpp) {
        const __m128i b = load(above + i);
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = magnitude(bc), pb = magnitude(ac), pc = magnitude(_mm_add_epi16(bc, ac));
        const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i useA = _mm_cmpeq_epi16(least, pa), useB = _mm_cmpeq_epi16(least, pb);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
        const __m128i predicted = _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, bOrC));
        const __m128i x = _mm_and_si128(_mm_add_epi16(load(row + i), predicted), low);
        const uint32_t out = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(x, zero)));
        if constexpr (bpp == 4) {
            std::memcpy(row + i, &out, 4);
        } else {
            row[i] = png_byte(out), row[i + 1] = png_byte(out >> 8), row[i + 2] = png_byte(out >> 16);
        }
        a = x;
        c = b;
    }
#else
    for (size_t i = 0; i < bpp; ++i)
        row[i] = png_byte(row[i] + above[i]);
    for (size_t i = bpp; i < n; ++i) {
        const int a = row[i - bpp], b = above[i], c = above[i - bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        row[i] = png_byte(row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
    }
#endif
}

// One row of the file's data unfiltered in place, against the row above (unfiltered already,
// or zeros for the first). False for an unknown filter.
[[maybe_unused]] bool unfilter(png_byte* __restrict row, const png_byte* __restrict above, size_t n,
                               size_t bpp, int filter) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = bpp; i < n; ++i)
            row[i] = png_byte(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = png_byte(row[i] + above[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bpp; ++i)
            row[i] = png_byte(row[i] + above[i] / 2);
        for (size_t i = bpp; i < n; ++i)
            row[i] = png_byte(row[i] + (row[i - bpp] + above[i]) / 2);
        return true;
    case 4:
        // Only whole pixels of 3 or 4 bytes come this road.
        bpp == 3 ? unpaeth<3>(row, above, n) : unpaeth<4>(row, above, n);
        return true;
    default:
        return false;
    }
}

#if BRISEL_HAVE_LIBDEFLATE
// What the whole road's two buffers (the joined data and the inflated rows) may hold
// together, beside the file itself: within a picture copy's memory budget whatever the
// history keeps. A 1440p screenshot fits; larger pictures take libpng's rows.
constexpr size_t kWholeBudget = size_t(12) << 20;

uint32_t bigEndian(const png_byte* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The whole image data, from the first IDAT on: every chunk's CRC checked up to IEND, the
// IDATs joined and inflated at once by libdeflate, which is several times faster than
// zlib's streaming inflate. Exactly `size` bytes or false.
bool inflateAll(const png_byte* file, size_t fileSize, size_t at, size_t size, Pages& out) {
    Pages joined;
    if (!joined.allocate(fileSize - at)) return false;
    size_t joinedSize = 0;
    bool inData = false, dataEnded = false;
    for (;;) {
        if (fileSize - at < 12) return false;
        const uint32_t length = bigEndian(file + at);
        if (length > 0x7fffffffu || length > fileSize - at - 12) return false;
        const png_byte* type = file + at + 4;
        if (libdeflate_crc32(0, type, size_t(length) + 4) != bigEndian(type + 4 + length)) return false;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            if (dataEnded) return false;
            inData = true;
            std::memcpy(joined.data() + joinedSize, type + 4, length);
            joinedSize += length;
        } else {
            dataEnded = inData;
            if (std::memcmp(type, "IEND", 4) == 0) break;
        }
        at += size_t(length) + 12;
    }
    if (!inData) return false;
    if (!out.allocate(size)) return false;
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) return false;
    const libdeflate_result result =
        libdeflate_zlib_decompress(inflater, joined.data(), joinedSize, out.data(), out.size(), nullptr);
    libdeflate_free_decompressor(inflater);
    return result == LIBDEFLATE_SUCCESS;
}
#endif

} // namespace

std::optional<QByteArray> shrink(const QByteArray& encoded, double maxSide, int allocationLimitMB) {
    const auto* bytes = reinterpret_cast<const png_byte*>(encoded.constData());
    if (encoded.size() < 8 || png_sig_cmp(bytes, 0, 8) != 0) return std::nullopt;
    Input input{bytes, size_t(encoded.size()), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    struct Cleanup {
        png_structp& png;
        png_infop& info;
        ~Cleanup() {
            if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        }
    } cleanup{png, info};
    if (!info) return std::nullopt;

    Header header;
    Colour colour;
    if (!guarded(png, [&] {
            png_set_read_fn(png, &input, readInput);
            png_read_info(png, info);
            readColour(png, info, colour);
            header.interlace = png_get_interlace_type(png, info);
            header.plain = png_get_bit_depth(png, info) == 8 && !png_get_valid(png, info, PNG_INFO_tRNS) &&
                           (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB ||
                            png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB_ALPHA);
            // Every kind as 8-bit RGB or RGBA: palettes, grey, a transparent colour and
            // 16-bit channels are turned into those while the rows are read.
            png_set_expand(png);
            png_set_scale_16(png);
            png_set_gray_to_rgb(png);
            png_read_update_info(png, info);
            header.width = png_get_image_width(png, info);
            header.height = png_get_image_height(png, info);
            header.channels = png_get_channels(png, info);
        }))
        return std::nullopt;
    const int64_t limit = int64_t(allocationLimitMB) << 20;
    if (header.interlace != PNG_INTERLACE_NONE || header.width == 0 || header.height == 0 ||
        int64_t(header.width) * int64_t(header.height) * 4 > limit ||
        (header.channels != 3 && header.channels != 4))
        return std::nullopt;

    const int sw = int(header.width), sh = int(header.height), channels = header.channels;
    const double scale = std::min(1.0, maxSide / double(std::max(sw, sh)));
    const int w = std::max(1, int(std::floor(sw * scale)));
    const int h = std::max(1, int(std::floor(sh * scale)));
    std::vector<double> columnInverse, rowInverse;
    const std::vector<Span> columns = spans(sw, w, columnInverse);
    const std::vector<Span> lines = spans(sh, h, rowInverse);
    const size_t rowBytes = size_t(sw) * size_t(channels);
    Averager averager(w, channels, sw, columns, columnInverse);

    // libpng has read up to the first IDAT's length and type.
    Pages inflated;
    bool whole = false;
#if BRISEL_HAVE_LIBDEFLATE
    // The whole road holds a copy of the file's data and its inflated rows at once; past
    // the budget the rows go through libpng, slower but in a row's memory.
    const size_t inflatedSize = (rowBytes + 1) * size_t(sh);
    if (header.plain && input.at >= 8 && inflatedSize + (input.size - input.at) <= kWholeBudget &&
        std::memcmp(bytes + input.at - 4, "IDAT", 4) == 0) {
        if (!inflateAll(bytes, input.size, input.at - 8, inflatedSize, inflated)) return std::nullopt;
        whole = true;
    }
#endif
    std::vector<png_byte> source(rowBytes);

    Rows rows;
    rows.stride = size_t(w) * size_t(channels);
    rows.pixels.resize(rows.stride * size_t(h));
    QByteArray out;
    out.reserve(qsizetype(rows.pixels.size() / 2));
    std::thread writer([&] { writePng(rows, w, h, channels, colour, out); });

    int made = 0;
    bool ok = true;
    for (int y = 0; ok && y < sh && !rows.writeFailed; ++y) {
        png_bytep line = source.data();
        if (whole) {
            png_byte* at = inflated.data() + size_t(y) * (rowBytes + 1);
            line = at + 1;
            // The first row's above is zeros: the scratch row, never written on this road.
            const png_byte* above = y == 0 ? source.data() : at - rowBytes;
            ok = unfilter(line, above, rowBytes, size_t(channels), at[0]);
        } else {
            ok = guarded(png, [&] { png_read_row(png, line, nullptr); });
        }
        if (!ok) break;
        const Span s = lines[size_t(y)];
        if (s.to > made) {
            averager.finish(rows.pixels.data() + size_t(made) * rows.stride, rowInverse[size_t(made)]);
            rows.finished(made++);
        }
        averager.add(line, s.weight);
    }
    // The trailing chunks too, so a file cut short or damaged at the end is not taken (the
    // whole road has checked them already).
    ok = ok && (whole || guarded(png, [&] { png_read_end(png, nullptr); }));
    if (ok && made == h - 1) {
        averager.finish(rows.pixels.data() + size_t(made) * rows.stride, rowInverse[size_t(made)]);
        rows.finished(made++);
    } else {
        rows.failed();
    }
    writer.join();
    if (!ok || made != h || rows.writeFailed) return std::nullopt;
    return out;
}

} // namespace PngShrink
