#pragma once
// The gamma ramp of the CRTC that shows one XRandR output, read and written through a connection
// of its own to the X server that $DISPLAY names (libX11 and libXrandr loaded at run time). A
// second connection stays idle for the crash path: the bytes of one request that puts a ramp back,
// written there with write(2) alone, which a signal handler may call where no Xlib call is safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gl {

struct GammaRamp {
    std::vector<uint16_t> red, green, blue;
    size_t size() const { return red.size(); }
    bool operator==(const GammaRamp&) const = default;
};

// Channel tables with values from 0 to 1.
struct UnitTables {
    std::vector<float> red, green, blue;
};

namespace gammaramp {
// At most `maxCount` entries, taken evenly across the ramp (its ends kept), interpolated linearly.
UnitTables toUnit(const GammaRamp& ramp, size_t maxCount);
// `size` entries, interpolated linearly between the tables' entries; values clamped to 0..1.
GammaRamp fromUnit(const UnitTables& tables, size_t size);
// The RandR request that sets a CRTC's ramp, in this machine's byte order.
std::vector<uint8_t> setCrtcGammaRequest(uint8_t majorOpcode, uint32_t crtc, const GammaRamp& ramp);
}  // namespace gammaramp

class CrtcGamma {
public:
    // Why open() found no ramp.
    enum Error : int { kNoServer = 1, kNoOutput = 2, kNoGamma = 3 };

    // nullptr, with the reason in `error`, when there is no X server or XRandR, no such connected
    // output with a CRTC, or that CRTC has no gamma ramp.
    static std::unique_ptr<CrtcGamma> open(int32_t outputID, int* error = nullptr);
    ~CrtcGamma();
    CrtcGamma(const CrtcGamma&) = delete;
    CrtcGamma& operator=(const CrtcGamma&) = delete;

    size_t size() const { return size_; }
    std::optional<GammaRamp> read();
    // False when the ramp's size is not the CRTC's.
    bool write(const GammaRamp& ramp);

    // The socket of the idle connection and the request that puts `ramp` back on this CRTC,
    // followed by one the server answers (GetInputFocus): its answer means the first was carried
    // out (crash::LastWrite::awaitAnswer).
    struct RawRestore {
        int fd = -1;
        std::vector<uint8_t> bytes;
    };
    RawRestore rawRestore(const GammaRamp& ramp) const;

private:
    struct Connections;
    CrtcGamma(std::unique_ptr<Connections> c, unsigned long crtc, size_t size, uint8_t opcode);

    std::unique_ptr<Connections> c_;
    unsigned long crtc_ = 0;
    size_t size_ = 0;
    uint8_t opcode_ = 0;
};

}  // namespace gl
