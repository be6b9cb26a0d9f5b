/*
 * Decodes Hap video frames into block-compressed texture planes in two steps. parseFrame walks the
 * nested sections and produces a layout that says where each chunk lies in the frame and where its
 * output goes, without decompressing anything. decompressFrame checks that layout against the
 * frame again, sizes the output and runs one job per chunk, on a worker pool if given. decodeFrame
 * does both in turn. Failures return false and put a reason in the optional error string.
 */
#include "platform/hap/HapFrame.h"

#include <snappy-c.h>

#include <atomic>
#include <cstring>

#include "platform/hap/ChunkWorkers.h"

namespace hap {

namespace {

// Section types: the first marks a frame that holds several planes, the other four are looked for
// inside a chunked plane.
constexpr uint8_t kMultipleImages = 0x0D;
constexpr uint8_t kDecodeInstructions = 0x01;
constexpr uint8_t kChunkCompressorTable = 0x02;
constexpr uint8_t kChunkSizeTable = 0x03;
constexpr uint8_t kChunkOffsetTable = 0x04;
// A chunk count above this is not a frame any encoder writes.
constexpr size_t kMaxChunks = 1 << 16;

// Offsets count from the start of the frame, not of the enclosing section, so nested sections are
// read from the same span.
struct Section {
    uint8_t type = 0;
    size_t start = 0;  // payload offset in the frame
    size_t size = 0;   // payload length
};

// Assembled byte by byte, so p needs no alignment and the host's byte order does not matter: 10 27
// 00 00 gives 0x2710, or 10000.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Returns false so that a caller can report and leave in one statement; error may be null.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The section at `at`, which must lie inside [at, end).
bool readSection(std::span<const uint8_t> data, size_t at, size_t end, Section& s, std::string* error) {
    if (end > data.size() || at > end || end - at < 4) return fail(error, "section header past the end");
    const uint8_t* p = data.data() + at;
    // The header is a 3-byte little-endian size and a type byte: 00 01 00 BB is a 256-byte payload
    // of type 0xBB. A size of 0 means that a 32-bit size follows, making the header 8 bytes long.
    size_t size = size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16;
    size_t header = 4;
    if (size == 0) {
        if (end - at < 8) return fail(error, "long section header past the end");
        size = le32(p + 4);
        header = 8;
    }
    // The checks above ensure that the header fits, so this subtraction cannot wrap below zero.
    if (size > end - at - header) return fail(error, "section longer than its container");
    s.type = p[3];
    s.start = at + header;
    s.size = size;
    return true;
}

// The format comes from a nibble of the file, so values outside the enumeration do arrive here.
bool isKnownFormat(uint8_t f) {
    switch (TextureFormat(f)) {
        case TextureFormat::rgbDXT1:
        case TextureFormat::rgbaDXT5:
        case TextureFormat::ycocgDXT5:
        case TextureFormat::alphaRGTC1:
        case TextureFormat::rgbaBPTC:
        case TextureFormat::rgbBPTCUFloat:
        case TextureFormat::rgbBPTCSFloat: return true;
        default: return false;
    }
}

// Finds the decoded size without decoding: snappy stores it at the front of its data. The chunk's
// offset and size must already be checked against the frame, since that front is read here.
bool chunkOutSize(std::span<const uint8_t> data, Chunk& c, std::string* error) {
    if (c.compressor == Compressor::none) {
        c.outSize = c.size;
        return true;
    }
    if (c.compressor != Compressor::snappy) return fail(error, "unknown chunk compressor");
    size_t n = 0;
    if (snappy_uncompressed_length(reinterpret_cast<const char*>(data.data() + c.offset), c.size, &n) != SNAPPY_OK)
        return fail(error, "bad snappy header");
    c.outSize = n;
    return true;
}

// A texture section (type: compressor in the high nibble, format in the low one).
bool parsePlane(std::span<const uint8_t> data, const Section& s, int width, int height, PlaneLayout& plane,
                std::string* error) {
    uint8_t format = s.type & 0x0F;
    Compressor comp = Compressor(s.type & 0xF0 ? (s.type >> 4) : 0);
    if (!isKnownFormat(format)) return fail(error, "unknown texture format");
    plane.format = TextureFormat(format);
    plane.byteSize = planeByteSize(plane.format, width, height);
    if (plane.byteSize == 0) return fail(error, "frame size out of range");
    plane.chunks.clear();

    if (comp == Compressor::none || comp == Compressor::snappy) {
        // The whole payload is a single chunk that writes from the start of the plane.
        Chunk c{s.start, s.size, comp, 0, 0};
        if (!chunkOutSize(data, c, error)) return false;
        plane.chunks.push_back(c);
    } else if (comp == Compressor::complex) {
        // A chunked payload starts with the decode instructions, a section holding the tables; the
        // chunk data follows directly after it.
        Section instr;
        if (!readSection(data, s.start, s.start + s.size, instr, error)) return false;
        if (instr.type != kDecodeInstructions) return fail(error, "chunked frame without decode instructions");
        std::span<const uint8_t> comps, sizes, offsets;
        // Tables may come in any order, unknown types are skipped, and a repeated table replaces
        // the earlier one. Each header takes at least 4 bytes, so the loop always advances.
        for (size_t at = instr.start; at < instr.start + instr.size;) {
            Section t;
            if (!readSection(data, at, instr.start + instr.size, t, error)) return false;
            std::span<const uint8_t> body = data.subspan(t.start, t.size);
            if (t.type == kChunkCompressorTable)
                comps = body;
            else if (t.type == kChunkSizeTable)
                sizes = body;
            else if (t.type == kChunkOffsetTable)
                offsets = body;
            at = t.start + t.size;
        }
        // The compressor table has one byte per chunk and so sets the count; the other tables have
        // 4 bytes per entry. Three chunks need 3, 12 and, if offsets are present, 12 bytes.
        size_t n = comps.size();
        if (n == 0 || n > kMaxChunks) return fail(error, "bad chunk count");
        if (sizes.size() != n * 4) return fail(error, "chunk size table does not match the chunk count");
        if (!offsets.empty() && offsets.size() != n * 4) return fail(error, "chunk offset table does not match");
        const size_t dataStart = instr.start + instr.size;
        const size_t dataSize = s.start + s.size - dataStart;
        size_t running = 0, out = 0;
        for (size_t i = 0; i < n; ++i) {
            Chunk c;
            c.compressor = Compressor(comps[i]);
            c.size = le32(sizes.data() + 4 * i);
            // Without an offset table the chunks lie back to back: sizes 100 and 50 start at 0 and
            // 100. Offsets are relative to the end of the instructions.
            size_t rel = offsets.empty() ? running : le32(offsets.data() + 4 * i);
            // Comparing with what is left, rather than adding rel and size, keeps large table
            // values from wrapping around.
            if (rel > dataSize || c.size > dataSize - rel) return fail(error, "chunk past the end of the frame");
            c.offset = dataStart + rel;
            running = rel + c.size;
            if (!chunkOutSize(data, c, error)) return false;
            c.outOffset = out;
            // out never exceeds byteSize, because each chunk has to fit in the remainder before it
            // is added; the subtraction relies on that.
            if (c.outSize > plane.byteSize - out) return fail(error, "chunks decode to more than the texture");
            out += c.outSize;
            plane.chunks.push_back(c);
        }
    } else {
        return fail(error, "unknown section compressor");
    }
    // Requires an exact fit, so the chunks cover the plane with no gap at its end. For a
    // single-chunk plane this is the only test of its decoded size.
    size_t total = 0;
    for (const Chunk& c : plane.chunks) total += c.outSize;
    if (total != plane.byteSize) return fail(error, "decoded size does not match the frame size");
    return true;
}

bool decompressChunk(std::span<const uint8_t> data, const Chunk& c, uint8_t* plane) {
    if (c.compressor == Compressor::none) {
        std::memcpy(plane + c.outOffset, data.data() + c.offset, c.size);
        return true;
    }
    // On entry n is the room for the output, on return the bytes written; a chunk that decodes
    // short counts as failed.
    size_t n = c.outSize;
    return snappy_uncompress(reinterpret_cast<const char*>(data.data() + c.offset), c.size,
                             reinterpret_cast<char*>(plane + c.outOffset), &n) == SNAPPY_OK &&
           n == c.outSize;
}

}  // namespace

// Textures are stored in 4x4 blocks of 8 or 16 bytes, with partial blocks rounded up. 1920 x 1080
// is 480 * 270 = 129600 blocks, so 1036800 or 2073600 bytes. 0 stands for a size out of range or
// an unknown format, and callers treat it as an error.
size_t planeByteSize(TextureFormat format, int width, int height) {
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) return 0;
    size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    switch (format) {
        case TextureFormat::rgbDXT1:
        case TextureFormat::alphaRGTC1: return blocks * 8;
        case TextureFormat::rgbaDXT5:
        case TextureFormat::ycocgDXT5:
        case TextureFormat::rgbaBPTC:
        case TextureFormat::rgbBPTCUFloat:
        case TextureFormat::rgbBPTCSFloat: return blocks * 16;
        default: return 0;
    }
}

const char* formatName(TextureFormat format) {
    switch (format) {
        case TextureFormat::rgbDXT1: return "RGB DXT1";
        case TextureFormat::rgbaDXT5: return "RGBA DXT5";
        case TextureFormat::ycocgDXT5: return "YCoCg DXT5";
        case TextureFormat::alphaRGTC1: return "Alpha RGTC1";
        case TextureFormat::rgbaBPTC: return "RGBA BPTC";
        case TextureFormat::rgbBPTCUFloat: return "RGB BPTC unsigned float";
        case TextureFormat::rgbBPTCSFloat: return "RGB BPTC signed float";
        default: return "none";
    }
}

// On failure out may still hold a plane parsed before the bad one, so it is meaningful only after
// true.
bool parseFrame(std::span<const uint8_t> frame, int width, int height, FrameLayout& out, std::string* error) {
    out.planes.clear();
    Section top;
    if (!readSection(frame, 0, frame.size(), top, error)) return false;
    if (top.type == kMultipleImages) {
        for (size_t at = top.start; at < top.start + top.size;) {
            Section s;
            if (!readSection(frame, at, top.start + top.size, s, error)) return false;
            // Tested before parsing, so a third section is refused whatever it contains.
            if (out.planes.size() == 2) return fail(error, "more than two planes");
            PlaneLayout plane;
            if (!parsePlane(frame, s, width, height, plane, error)) return false;
            out.planes.push_back(std::move(plane));
            at = s.start + s.size;
        }
        if (out.planes.empty()) return fail(error, "no planes in a multi-plane frame");
        return true;
    }
    PlaneLayout plane;
    if (!parsePlane(frame, top, width, height, plane, error)) return false;
    out.planes.push_back(std::move(plane));
    return true;
}

// The first plane's format decides; the plane count matters only for YCoCg, where a second plane
// turns HapY into HapM.
std::string variantCode(const FrameLayout& layout) {
    if (layout.planes.empty()) return {};
    switch (layout.planes[0].format) {
        case TextureFormat::rgbDXT1: return "Hap1";
        case TextureFormat::rgbaDXT5: return "Hap5";
        case TextureFormat::ycocgDXT5: return layout.planes.size() > 1 ? "HapM" : "HapY";
        case TextureFormat::alphaRGTC1: return "HapA";
        case TextureFormat::rgbaBPTC: return "Hap7";
        case TextureFormat::rgbBPTCUFloat:
        case TextureFormat::rgbBPTCSFloat: return "HapH";
        default: return {};
    }
}

bool decompressFrame(std::span<const uint8_t> frame, const FrameLayout& layout, int width, int height,
                     DecodedFrame& out, ChunkWorkers* workers, std::string* error) {
    // The layout travels apart from the bytes: each chunk is checked against both again.
    for (const PlaneLayout& plane : layout.planes) {
        // Guards against a layout used with another frame size: the buffers below are sized from
        // byteSize.
        if (plane.byteSize == 0 || plane.byteSize != planeByteSize(plane.format, width, height))
            return fail(error, "plane size does not match the frame size");
        for (const Chunk& c : plane.chunks)
            if (c.offset > frame.size() || c.size > frame.size() - c.offset || c.outOffset > plane.byteSize ||
                c.outSize > plane.byteSize - c.outOffset)
                return fail(error, "chunk outside the frame");
    }
    out.width = width;
    out.height = height;
    out.planes.resize(layout.planes.size());
    // Points into the layout and the output planes, so neither may be resized while jobs run.
    struct Job {
        const Chunk* chunk;
        uint8_t* plane;
    };
    std::vector<Job> jobs;
    for (size_t i = 0; i < layout.planes.size(); ++i) {
        out.planes[i].format = layout.planes[i].format;
        // Each buffer gets its final size before its address goes into a job.
        out.planes[i].bytes.resize(layout.planes[i].byteSize);
        for (const Chunk& c : layout.planes[i].chunks) jobs.push_back({&c, out.planes[i].bytes.data()});
    }
    // Tasks only ever clear the flag, so relaxed stores are enough; it is read after all of them
    // have finished. A bad chunk does not stop the others, and out may be partly written on
    // failure.
    std::atomic<bool> ok{true};
    auto task = [&](size_t i) {
        if (!decompressChunk(frame, *jobs[i].chunk, jobs[i].plane)) ok.store(false, std::memory_order_relaxed);
    };
    // A lone chunk gains nothing from the pool and is decoded on the calling thread.
    if (workers && jobs.size() > 1)
        workers->run(jobs.size(), task);
    else
        for (size_t i = 0; i < jobs.size(); ++i) task(i);
    if (!ok) return fail(error, "snappy data is corrupt");
    return true;
}

// Parsing comes first, so a malformed frame is refused before out is touched.
bool decodeFrame(std::span<const uint8_t> frame, int width, int height, DecodedFrame& out, ChunkWorkers* workers,
                 std::string* error) {
    FrameLayout layout;
    if (!parseFrame(frame, width, height, layout, error)) return false;
    return decompressFrame(frame, layout, width, height, out, workers, error);
}

}  // namespace hap
