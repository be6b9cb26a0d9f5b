#pragma once
// Hap frames: the section layout of one compressed video frame (plain, snappy or chunked
// sections, one or two texture planes) and its decoding into the block-compressed texture
// data that GL takes as is. Input comes from movie files: every length and offset is checked
// against the frame's bytes and the texture size before anything is written.

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace hap {

enum class TextureFormat : uint8_t {
    none = 0,
    rgbDXT1 = 0x0B,     // Hap
    rgbaDXT5 = 0x0E,    // Hap Alpha
    ycocgDXT5 = 0x0F,   // Hap Q (scaled YCoCg in DXT5)
    alphaRGTC1 = 0x01,  // the alpha plane of Hap Q Alpha
    rgbaBPTC = 0x0C,    // Hap R
    rgbBPTCUFloat = 0x02,
    rgbBPTCSFloat = 0x03,
};

enum class Compressor : uint8_t { none = 0x0A, snappy = 0x0B, complex = 0x0C };

// Largest frame edge accepted (texture sizes are checked again against GL at upload).
inline constexpr int kMaxDimension = 16384;

// Bytes of one plane for a frame of width x height (rounded up to whole 4 x 4 blocks);
// 0 for an unknown format or a size outside [1, kMaxDimension].
size_t planeByteSize(TextureFormat format, int width, int height);
const char* formatName(TextureFormat format);

struct Chunk {
    size_t offset = 0;  // into the frame's bytes
    size_t size = 0;
    Compressor compressor = Compressor::none;
    size_t outOffset = 0;  // into the plane
    size_t outSize = 0;
};

struct PlaneLayout {
    TextureFormat format = TextureFormat::none;
    size_t byteSize = 0;  // decoded bytes, from the frame size
    std::vector<Chunk> chunks;
};

struct FrameLayout {
    std::vector<PlaneLayout> planes;  // one, or two for Hap Q Alpha (colour first, then alpha)
};

// Reads the section headers of a frame coded at width x height. False with a reason for
// sections that overrun the frame, unknown types, chunk tables that disagree, or decoded
// sizes that do not fill the plane exactly.
bool parseFrame(std::span<const uint8_t> frame, int width, int height, FrameLayout& out, std::string* error);

// Decoded planes start half a page past a page boundary. The compressed upload copies a plane
// into texture storage: with the software GL a source starting 1 to 63 bytes into a page made
// that copy 1.6 times slower (1080p DXT1: 49 us against 30 us at the other offsets tried), and
// where the heap put a plane was chance.
template <class T>
struct PlaneAllocator {
    using value_type = T;
    static constexpr size_t kPage = 4096, kOffset = 2048;
    PlaneAllocator() = default;
    template <class U>
    PlaneAllocator(const PlaneAllocator<U>&) {}
    T* allocate(size_t n) {
        auto* base = static_cast<uint8_t*>(::operator new(n * sizeof(T) + kOffset, std::align_val_t(kPage)));
        return reinterpret_cast<T*>(base + kOffset);
    }
    void deallocate(T* p, size_t) {
        ::operator delete(reinterpret_cast<uint8_t*>(p) - kOffset, std::align_val_t(kPage));
    }
    friend bool operator==(const PlaneAllocator&, const PlaneAllocator&) { return true; }
};
using PlaneBytes = std::vector<uint8_t, PlaneAllocator<uint8_t>>;

struct DecodedPlane {
    TextureFormat format = TextureFormat::none;
    PlaneBytes bytes;
};

struct DecodedFrame {
    int width = 0, height = 0;  // the coded size; the texture is rounded up to whole blocks
    std::vector<DecodedPlane> planes;
    int textureWidth() const { return (width + 3) & ~3; }
    int textureHeight() const { return (height + 3) & ~3; }
};

class ChunkWorkers;

// Parses and decompresses a frame into `out` (whose buffers are reused). Chunks run on
// `workers` when given and the frame has more than one, else on the calling thread.
bool decodeFrame(std::span<const uint8_t> frame, int width, int height, DecodedFrame& out, ChunkWorkers* workers,
                 std::string* error);

// Decompresses a frame whose sections parseFrame read into `layout` (at the same width x
// height), as decodeFrame does; the layout's chunks are checked against the frame's bytes again.
bool decompressFrame(std::span<const uint8_t> frame, const FrameLayout& layout, int width, int height,
                     DecodedFrame& out, ChunkWorkers* workers, std::string* error);

// The four-character code that names the variant in movie files ("Hap1", "Hap5", "HapY",
// "HapM", "HapA", "Hap7"), from the first plane's format (and the plane count).
std::string variantCode(const FrameLayout& layout);

}  // namespace hap
