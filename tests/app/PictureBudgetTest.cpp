// What a picture's header says its decode would cost, before anything is decoded: the road
// that puts a borrowed clipboard back decodes an offered picture only when it is cheap.
#include <gtest/gtest.h>

#include <QImage>

#include "CraftedPictures.h"
#include "base/PictureBudget.h"
#include "features/ClipCapture.h"

using CraftedPictures::encoded;

// The verdict does not follow pixel count alone: 3840 x 2160 at 8,294,400 pixels passes, while
// 2400 x 2400 at 5,760,000 fails once its samples are 16 bits deep.
TEST(PictureBudget, OnlyAPictureThatDecodesCheaplyIsDecodedWhole) {
    struct Case {
        const char* name;
        QByteArray data;
        bool whole;
    };
    // Rows come in pairs that differ in one thing, such as size, sample depth or the picture held
    // inside an icon. An icon or drawing is judged by what it embeds, not by its own small size,
    // and data that is no picture counts as not cheap.
    const std::vector<Case> cases = {
        {"a screenshot-sized PNG", encoded(1920, 1080, "png"), true},
        {"a 4K PNG", encoded(3840, 2160, "png"), true},
        {"an interlaced PNG of 8192 x 8192", CraftedPictures::interlacedGrey(8192, 8192, 1), false},
        {"a baseline JPEG of 8192 x 8192", CraftedPictures::jpegDeclaring(8192, 8192, false), false},
        {"a progressive JPEG of 2000 x 1500", CraftedPictures::jpegDeclaring(2000, 1500, true), true},
        {"a progressive JPEG of 4000 x 3000", CraftedPictures::jpegDeclaring(4000, 3000, true), false},
        {"a run-length BMP of 8192 x 8192", CraftedPictures::rle8Bmp(8192, 8192), false},
        {"a run-length BMP of 300 x 200", CraftedPictures::rle8Bmp(300, 200), true},
        {"a 16-bit PNG of 2400 x 2400", CraftedPictures::greyRgba(2400, 2400, 16), false},
        {"an 8-bit PNG of 2400 x 2400", CraftedPictures::greyRgba(2400, 2400, 8), true},
        {"an icon of 16 x 16 holding a PNG of 5000 x 5000",
         CraftedPictures::iconHolding(CraftedPictures::greyRgba(5000, 5000, 8)), false},
        {"an icon of 16 x 16 holding a PNG of 16 x 16",
         CraftedPictures::iconHolding(CraftedPictures::greyRgba(16, 16, 8)), true},
        {"an icon as Qt writes it", encoded(64, 64, "ico"), true},
        {"a drawing of 100 x 100 embedding a PNG of 5000 x 5000",
         CraftedPictures::svgEmbedding(100, 100, CraftedPictures::greyRgba(5000, 5000, 8)), false},
        {"no picture", QByteArray("not a picture"), false},
    };
    // The name is streamed into the failure message, because nothing else tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(PictureBudget::decodesWhole(c.data), c.whole) << c.name;
}

// A progressive JPEG refines its blocks over several scans, so a decoder has to hold all
// coefficients until the last one. A block has 64 of them at 2 bytes, which gives the 128. Partial
// blocks round up: 100 x 50 has 13 x 7 luma blocks and 7 x 4 in each chroma plane, so 147 blocks
// or 18,816 bytes.
TEST(PictureBudget, AProgressiveJpegCostsItsCoefficients) {
    struct Case {
        const char* name;
        QByteArray data;
        // Zero and empty differ: zero is a JPEG that was read and keeps no coefficients, empty
        // means that no frame could be read at all.
        std::optional<qint64> bytes;
    };
    // Qt writes half-size colour: a luma block per 8 x 8 pixels and two chroma blocks per
    // 16 x 16, 128 bytes each.
    const std::vector<Case> cases = {
        {"8192 x 8192", CraftedPictures::jpegDeclaring(8192, 8192, true),
         qint64(1024 * 1024 + 2 * 512 * 512) * 128},
        {"100 x 50", CraftedPictures::jpegDeclaring(100, 50, true), qint64(13 * 7 + 2 * 7 * 4) * 128},
        {"a baseline JPEG", CraftedPictures::jpegDeclaring(8192, 8192, false), 0},
        {"cut before its frame", CraftedPictures::jpegDeclaring(100, 50, true).left(20), std::nullopt},
        {"not a JPEG", QByteArray("GIF89a"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureBudget::progressiveCoefficients(c.data), c.bytes) << c.name;
}

// metadataBytes, decodesWhole and lean must agree on one bound: within it the data passes
// untouched, past it the picture is refused whole, and lean has to yield a small copy with the
// same pixels.
TEST(PictureBudget, WhatOnlyDescribesAPictureCountsAndIsLeftOutPastItsBound) {
    // The plain pictures that each row is built from; the lean copies are compared with them
    // further down.
    const QByteArray jpeg = encoded(100, 100, "jpeg"), png = encoded(100, 100, "png");
    // The bound is on the sum over all segments, since a JPEG segment's 16-bit length keeps each
    // one below 64 KiB. A compressed profile counts by what it inflates to, so 2000 bytes of file
    // can still exceed it.
    const qint64 most = PictureBudget::kMaxMetadataBytes;
    struct Case {
        const char* name;
        QByteArray data;
        bool within;
    } cases[] = {
        {"a JPEG with 4 KiB of EXIF", CraftedPictures::withSegments(jpeg, 0xE1, 1, 4096), true},
        {"a JPEG with 3 MB of EXIF in 50 segments", CraftedPictures::withSegments(jpeg, 0xE1, 50, 65000),
         false},
        {"a JPEG with 3 MB of comments", CraftedPictures::withSegments(jpeg, 0xFE, 50, 65000), false},
        {"a PNG with a real profile",
         CraftedPictures::withChunk(png, "iCCP", CraftedPictures::iccpData(4096, 9)), true},
        {"a PNG with a stored 4 MB profile",
         CraftedPictures::withChunk(png, "iCCP", CraftedPictures::iccpData(4 << 20, 0)), false},
        {"a PNG whose few compressed bytes hold a 4 MB profile",
         CraftedPictures::withChunk(png, "iCCP", CraftedPictures::iccpData(4 << 20, 9).left(2000)), false},
        {"a PNG with 2 MB of text",
         CraftedPictures::withChunk(png, "tEXt", "Comment\0" + QByteArray(2 << 20, 't')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureBudget::metadataBytes(c.data) <= most, c.within);
        EXPECT_EQ(PictureBudget::decodesWhole(c.data), c.within) << "what the decoder keeps counts";
        const QByteArray lean = PictureBudget::lean(c.data);
        if (c.within) {
            // Comparing the pointers, not the contents, proves that lean handed back the same
            // buffer without copying it.
            EXPECT_EQ(lean.constData(), c.data.constData()) << "within the bound it is left as it is";
            continue;
        }
        EXPECT_LT(lean.size(), 64 << 10);
        EXPECT_TRUE(PictureBudget::decodesWhole(lean));
        // The third letter of the row's name picks the plain picture, so a new row must be named
        // "a JPEG ..." or "a PNG ...".
        const QImage original = QImage::fromData(c.name[2] == 'J' ? jpeg : png),
                     leaner = QImage::fromData(lean);
        ASSERT_FALSE(leaner.isNull());
        // Both sides go through one pixel format, so only the pixels decide and not the format
        // each decode happened to choose.
        EXPECT_EQ(leaner.convertToFormat(QImage::Format_RGB32),
                  original.convertToFormat(QImage::Format_RGB32));
        // The stored clip carries none of it on.
        const auto stored = ClipCapture::png(c.data, ClipCapture::kMaxSide);
        ASSERT_TRUE(stored);
        EXPECT_LT(stored->size(), 64 << 10);
    }
    // A compressed text's inflated size nothing tells: it never reaches a decoder.
    const QByteArray zipped = CraftedPictures::withChunk(png, "zTXt", QByteArray("Comment\0\0x", 10));
    // Equal to the plain PNG byte for byte: the chunk goes and nothing else changes.
    EXPECT_EQ(PictureBudget::lean(zipped), png);
}
