/*
 * Turns a grid of 4-byte pixels into DMX channel bytes. The setters bring a value into range or
 * refuse it before it reaches Settings. writeFrame then runs one channel count across the ports
 * and asks pixelPosition where in the grid the pixel behind that count lies. No state is kept
 * between calls.
 */
#include "app/devices/VideoToDMXMapping.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"

namespace videotodmx {
namespace {
// Compares and clamps in 64 bits before narrowing to int, so a huge value cannot wrap round into
// the range.
int bounded(int64_t v, int64_t lo, int64_t hi, const char* what) {
    if (v < lo || v > hi)
        KXLog("\t\terr: %s %lld out of %lld-%lld, clamped", what, static_cast<long long>(v), static_cast<long long>(lo),
              static_cast<long long>(hi));
    return int(std::clamp(v, lo, hi));
}
}  // namespace

// An out-of-range value is still stored, clamped: 7 becomes corner 3 and the result is false.
bool setReadStartCorner(Settings& s, int64_t v) {
    s.readStartCorner = bounded(v, 0, 3, "readStartCorner");
    return v >= 0 && v <= 3;
}

bool setColorMode(Settings& s, int64_t v) {
    if (v < 0 || v > 3) {
        KXLog("\t\terr: colorMode %lld refused", static_cast<long long>(v));
        return false;
    }
    s.colorMode = v;
    return true;
}

bool setPixelPadding(Settings& s, int64_t v) {
    s.pixelPadding = bounded(v, 0, 511, "pixelPadding");
    return v >= 0 && v <= 511;
}

bool setPixelsPerUniverse(Settings& s, int64_t v) {
    s.pixelsPerUniverse = bounded(v, 1, 512, "pixelsPerUniverse");
    return v >= 1 && v <= 512;
}

bool setStartChannel(Settings& s, int64_t v) {
    s.startChannel = bounded(v, 1, 512, "startChannel");
    return v >= 1 && v <= 512;
}

int boundedGridSide(double v) {
    // NaN would pass through the clamp, and converting it to int is undefined, so non-finite sizes
    // become 1.
    if (!std::isfinite(v)) return 1;
    return int(std::clamp(v, 1.0, 512.0));
}

int componentsPerPixel(int64_t colorMode) { return colorMode == 0 ? 1 : colorMode == 3 ? 4 : 3; }

std::pair<int, int> pixelPosition(int p, int w, int h, const Settings& s) {
    const bool rows = s.readDirection == 0;
    const int lineLength = rows ? w : h;
    const int q = p / lineLength;
    int r = p % lineLength;
    if (s.readWrapMode == 1 && q % 2 == 1) r = lineLength - 1 - r;
    const bool fromRight = s.readStartCorner == 1 || s.readStartCorner == 3;
    const bool fromBottom = s.readStartCorner == 2 || s.readStartCorner == 3;
    int x = rows ? r : q, y = rows ? q : r;
    if (fromRight) x = w - 1 - x;
    if (fromBottom) y = h - 1 - y;
    return {x, y};
}

void writeFrame(const uint8_t* pixels, int w, int h, const Settings& s, bool blackout,
                const std::vector<Ref<J5DMXPort>>& ports) {
    if (!pixels || w <= 0 || h <= 0 || ports.empty()) return;
    const int c = componentsPerPixel(s.colorMode);
    const int pad = std::clamp(s.pixelPadding, 0, 511);
    const int stride = c + pad;
    const int64_t n = int64_t(w) * h;
    // No padding follows the last pixel, so its trailing channels are not counted.
    const int64_t total = n * stride - pad;
    const int start = std::clamp(s.startChannel, 1, 512);
    const int perUniverse = std::clamp(s.pixelsPerUniverse, 1, 512);
    // Last 1-based channel used in a universe. Start 1 with 48 RGB pixels gives 144; 200 pixels
    // would need 600 and stop at 512, so pixel 170 puts two components there and its third in the
    // next port.
    const int last = int(std::min<int64_t>(int64_t(start) - 1 + int64_t(stride) * perUniverse, 512));
    int64_t i = 0;
    for (const Ref<J5DMXPort>& port : ports) {
        if (i >= total || !port) break;
        port->editChannels([&](std::array<uint8_t, 512>& bytes) {
            for (int ch = start; i < total; ++ch, ++i) {
                const int k = int(i % stride);
                if (k < c) {
                    uint8_t value = 0;
                    if (!blackout) {
                        const auto [x, y] = pixelPosition(int(i / stride), w, h, s);
                        const uint8_t* px = pixels + (size_t(x) + size_t(y) * size_t(w)) * 4;
                        // The sum is made in int, as three bytes can exceed 255.
                        value = c == 1 ? uint8_t((int(px[0]) + px[1] + px[2]) / 3) : px[k];
                    }
                    bytes[size_t(ch - 1)] = value;
                }
                // The break skips the loop's own increment, so i is advanced here; otherwise the
                // next port would repeat this component.
                if (ch >= last) {
                    ++i;
                    break;
                }
            }
        });
    }
}

}  // namespace videotodmx
