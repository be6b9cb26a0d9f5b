/*
 * Builds Hap frames byte by byte and checks that the decoder gives back the texture data they were
 * made from. Patterned plane bytes are optionally compressed with Snappy or split into chunks,
 * then wrapped in nested sections. Sound frames go through both the two-step path, parsing a
 * layout and then decompressing with it, and the single decodeFrame call, with and without worker
 * threads. Damaged frames must be refused with an error text. The last test runs the worker pool
 * alone, including two callers at once.
 */
#include "platform/hap/HapFrame.h"

#include <gtest/gtest.h>
#include <snappy-c.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "platform/hap/ChunkWorkers.h"

using hap::TextureFormat;
using Bytes = std::vector<uint8_t>;

namespace {

// Puts a header before the body: a 24-bit little-endian length and the type, or three zero bytes,
// the type and a 32-bit length. The length leaves the header out. 64 bytes of type 0xAB start with
// 40 00 00 AB in hex, or 00 00 00 AB 40 00 00 00 in the long form. An empty body in the short form
// gives 00 00 00 and the type, just as a long header begins.
Bytes section(uint8_t type, const Bytes& body, bool longHeader = false) {
    Bytes out;
    size_t n = body.size();
    if (longHeader || n > 0xFFFFFF) {
        out = {0, 0, 0, type, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    } else {
        out = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), type};
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
Bytes le32s(std::initializer_list<uint32_t> vs) {
    Bytes out;
    for (uint32_t v : vs)
        for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
    return out;
}

Bytes snappy(const Bytes& in) {
    // n goes in as the room available and comes back as the compressed size, to which the buffer
    // is then cut.
    size_t n = snappy_max_compressed_length(in.size());
    Bytes out(n);
    snappy_compress(reinterpret_cast<const char*>(in.data()), in.size(), reinterpret_cast<char*>(out.data()), &n);
    out.resize(n);
    return out;
}

// Texture bytes whose value tells their position.
Bytes pattern(size_t n, uint8_t seed = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed);
    return b;
}

// A chunked frame of `parts` (compressor per chunk), with or without an offset table.
Bytes chunked(uint8_t format, const Bytes& texture, const std::vector<uint8_t>& comps, bool withOffsets,
              bool reverseOrder = false) {
    // The division rounds down and the last chunk takes the rest: 128 bytes in three chunks are
    // 42, 42 and 44.
    size_t n = comps.size(), per = texture.size() / n;
    std::vector<Bytes> chunks;
    for (size_t i = 0; i < n; ++i) {
        Bytes part(texture.begin() + long(i * per), i + 1 == n ? texture.end() : texture.begin() + long((i + 1) * per));
        // Only 0x0B compresses. Any other value is stored plain, so a test can name an invalid
        // compressor over intact bytes.
        chunks.push_back(comps[i] == 0x0B ? snappy(part) : part);
    }
    Bytes sizes, offsets, data;
    std::vector<size_t> at(n);
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (reverseOrder) std::reverse(order.begin(), order.end());
    for (size_t i : order) {
        // Indexed by chunk, not by place in the data, so the offset table stays in chunk order
        // when the chunks are stored backwards.
        at[i] = data.size();
        data.insert(data.end(), chunks[i].begin(), chunks[i].end());
    }
    for (size_t i = 0; i < n; ++i) {
        Bytes s = le32s({uint32_t(chunks[i].size())}), o = le32s({uint32_t(at[i])});
        sizes.insert(sizes.end(), s.begin(), s.end());
        offsets.insert(offsets.end(), o.begin(), o.end());
    }
    Bytes instr = cat({section(0x02, Bytes(comps.begin(), comps.end())), section(0x03, sizes)});
    // Without this table nothing records where a chunk starts, so reversed chunks need it.
    if (withOffsets) instr = cat({instr, section(0x04, offsets)});
    // Compressor in the high four bits, format in the low four: 0x0F gives 0xCF. The chunk data
    // follows the instruction section, and offsets count from the start of that data.
    return section(uint8_t(0xC0 | format), cat({section(0x01, instr), data}));
}

}  // namespace

TEST(HapFrameTest, PlaneSizesFollowWholeBlocks) {
    struct Case {
        TextureFormat f;
        int w, h;
        size_t bytes;
    };
    // Sides round up to whole 4x4 blocks: 5x4 takes two DXT1 blocks of 8 bytes, and 3x9 takes 1 by
    // 3 blocks. A zero, negative or too large side, or no format, gives 0.
    for (Case c :
         {Case{TextureFormat::rgbDXT1, 4, 4, 8}, Case{TextureFormat::rgbDXT1, 5, 4, 16},
          Case{TextureFormat::ycocgDXT5, 1920, 1080, 480u * 270 * 16}, Case{TextureFormat::alphaRGTC1, 3, 9, 1 * 3 * 8},
          Case{TextureFormat::rgbaDXT5, 0, 4, 0}, Case{TextureFormat::rgbaDXT5, 4, -4, 0},
          Case{TextureFormat::rgbaDXT5, 16385, 4, 0}, Case{TextureFormat::none, 4, 4, 0}})
        EXPECT_EQ(hap::planeByteSize(c.f, c.w, c.h), c.bytes) << hap::formatName(c.f) << " " << c.w << "x" << c.h;
}

TEST(HapFrameTest, DecodesEverySectionLayout) {
    const int w = 16, h = 8;
    // 16x8 is 8 blocks, so this plane and the alpha plane are both 64 bytes; the different seeds
    // tell them apart.
    const Bytes dxt1 = pattern(hap::planeByteSize(TextureFormat::rgbDXT1, w, h), 1);
    const Bytes dxt5 = pattern(hap::planeByteSize(TextureFormat::ycocgDXT5, w, h), 2);
    const Bytes alpha = pattern(hap::planeByteSize(TextureFormat::alphaRGTC1, w, h), 3);
    struct Case {
        const char* name;
        Bytes frame;
        std::vector<Bytes> planes;
        const char* code;
    };
    const Case cases[] = {
        {"plain", section(0xAB, dxt1), {dxt1}, "Hap1"},
        {"plain long header", section(0xAB, dxt1, true), {dxt1}, "Hap1"},
        {"snappy", section(0xBE, snappy(dxt5)), {dxt5}, "Hap5"},
        {"chunks, snappy and plain, no offsets", chunked(0x0F, dxt5, {0x0B, 0x0A, 0x0B, 0x0B}, false), {dxt5}, "HapY"},
        {"chunks stored out of order", chunked(0x0F, dxt5, {0x0B, 0x0B, 0x0A}, true, true), {dxt5}, "HapY"},
        {"two planes", section(0x0D, cat({section(0xBF, snappy(dxt5)), section(0xA1, alpha)})), {dxt5, alpha}, "HapM"},
        {"alpha only", section(0xB1, snappy(alpha)), {alpha}, "HapA"},
    };
    hap::ChunkWorkers workers(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hap::FrameLayout layout;
        std::string error;
        ASSERT_TRUE(hap::parseFrame(c.frame, w, h, layout, &error)) << error;
        EXPECT_EQ(hap::variantCode(layout), c.code);
        // The layout kept apart from its bytes decodes them the same, and is checked again
        // against fewer bytes or another frame size.
        hap::DecodedFrame apart;
        ASSERT_TRUE(hap::decompressFrame(c.frame, layout, w, h, apart, &workers, &error)) << error;
        ASSERT_EQ(apart.planes.size(), c.planes.size());
        for (size_t i = 0; i < c.planes.size(); ++i)
            EXPECT_TRUE(std::ranges::equal(apart.planes[i].bytes, c.planes[i])) << "plane " << i;
        // One byte short: the layout was parsed from the whole frame and now reaches past the end.
        const std::span<const uint8_t> cut = std::span<const uint8_t>(c.frame).first(c.frame.size() - 1);
        EXPECT_FALSE(hap::decompressFrame(cut, layout, w, h, apart, &workers, &error));
        // 20x8 needs 10 blocks where the frame holds 8.
        EXPECT_FALSE(hap::decompressFrame(c.frame, layout, w + 4, h, apart, nullptr, &error));
        for (hap::ChunkWorkers* pool : {static_cast<hap::ChunkWorkers*>(nullptr), &workers}) {
            hap::DecodedFrame out;
            ASSERT_TRUE(hap::decodeFrame(c.frame, w, h, out, pool, &error)) << error;
            ASSERT_EQ(out.planes.size(), c.planes.size());
            for (size_t i = 0; i < c.planes.size(); ++i)
                EXPECT_TRUE(std::ranges::equal(out.planes[i].bytes, c.planes[i])) << "plane " << i;
        }
    }
}

TEST(HapFrameTest, RefusesMalformedFrames) {
    const int w = 8, h = 8;
    // 8x8 is 4 blocks, 32 bytes; the sizes in the cases below follow from that.
    const Bytes dxt1 = pattern(hap::planeByteSize(TextureFormat::rgbDXT1, w, h));
    Bytes corruptSnappy = snappy(dxt1);
    corruptSnappy.resize(corruptSnappy.size() - 3);  // the header still promises the whole plane
    Bytes overrun = section(0xAB, dxt1);
    overrun[0] += 1;  // claims one byte more than the frame has
    Bytes chunkPastEnd = chunked(0x0B, dxt1, {0x0A, 0x0A}, true);
    // Both chunks are plain, so the data is the last 32 bytes and the offset entry the 4 before
    // it. The second chunk's offset goes from 16 to 127, far past the data.
    chunkPastEnd[chunkPastEnd.size() - dxt1.size() - 4] = 0x7F;  // last offset entry's low byte
    Bytes badCount = chunked(0x0B, dxt1, {0x0A, 0x0A}, false);
    badCount[4 + 4 + 4] = 3;  // compressor table claims 3 chunks: the tables disagree
    // The chunk bytes themselves are intact; only the second entry of the compressor table is
    // wrong.
    const Bytes badChunkComp = chunked(0x0B, dxt1, {0x0A, 0x0C}, false);
    struct Case {
        const char* name;
        Bytes frame;
    };
    const Case cases[] = {
        {"empty", {}},
        {"short header", {8, 0, 0}},
        {"long header cut", {0, 0, 0, 0xAB, 8}},
        {"overrun", overrun},
        {"too little data", section(0xAB, Bytes(dxt1.begin(), dxt1.end() - 8))},
        {"too much data", section(0xAB, cat({dxt1, Bytes(8)}))},
        {"unknown format", section(0xA7, dxt1)},
        {"unknown compressor", section(0x5B, dxt1)},
        {"corrupt snappy", section(0xBB, corruptSnappy)},
        {"chunk past the end", chunkPastEnd},
        {"chunk tables disagree", badCount},
        {"nested chunk compressor", badChunkComp},
        {"chunked without instructions", section(0xCB, section(0x02, {0x0A}))},
        {"three planes", section(0x0D, cat({section(0xAB, dxt1), section(0xAB, dxt1), section(0xAB, dxt1)}))},
        {"empty multi-plane", section(0x0D, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hap::DecodedFrame out;
        std::string error;
        EXPECT_FALSE(hap::decodeFrame(c.frame, w, h, out, nullptr, &error));
        // A refusal must also say why.
        EXPECT_FALSE(error.empty());
    }
    // A well-formed frame is refused for a size it was not made for.
    hap::DecodedFrame out;
    // 16x16 needs 128 bytes and the frame has 32. These calls also pass no error string, which the
    // decoder has to accept.
    EXPECT_FALSE(hap::decodeFrame(section(0xAB, dxt1), 16, 16, out, nullptr, nullptr));
    EXPECT_FALSE(hap::decodeFrame(section(0xAB, dxt1), 16384 * 2, 8, out, nullptr, nullptr));
}

TEST(HapFrameTest, WorkersRunEveryTaskOnceAcrossBatches) {
    hap::ChunkWorkers workers(4);
    // Batches both smaller and larger than the pool of 4.
    for (size_t n : {1u, 2u, 7u, 64u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> hits(n);
            // `hits` is read right after this call and destroyed with the round, so run may return
            // only when all its tasks are done.
            workers.run(n, [&](size_t i) { hits[i].fetch_add(1); });
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << n << " tasks, task " << i;
        }
    }
    // Two movies decoding at once share the pool.
    std::atomic<int> total{0};
    std::thread a([&] {
        for (int i = 0; i < 50; ++i) workers.run(8, [&](size_t) { total++; });
    });
    // Runs while thread a does the same: 2 callers, 50 batches each, 8 tasks a batch, 800 in all.
    // A lost or repeated task would change the total.
    for (int i = 0; i < 50; ++i) workers.run(8, [&](size_t) { total++; });
    a.join();
    EXPECT_EQ(total.load(), 800);
}
