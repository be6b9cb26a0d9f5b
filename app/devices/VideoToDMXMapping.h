#pragma once
// How the video-to-DMX plug-in turns a small read-back pixel grid (4 bytes a pixel, rows of W
// pixels) into DMX channels: the read order (start corner, rows or columns, serpentine lines),
// one channel per colour component (grey 1, RGB/HSV 3, CMYK 4), padding channels left as the
// port holds them, a number of pixels per universe from a start channel, and consecutive
// outputs. The settings are bounded where they are set; the writer never leaves a universe.

#include <cstdint>
#include <utility>
#include <vector>

#include "app/devices/J5DMXManager.h"

namespace videotodmx {

struct Settings {
    int readStartCorner = 0;  // 0 (0,0), 1 (W-1,0), 2 (0,H-1), 3 (W-1,H-1)
    int readDirection = 0;    // 0 along rows, else along columns
    int readWrapMode = 0;     // 1 serpentine, else every line the same way
    int64_t colorMode = 1;    // 0 grey, 1 RGB, 2 HSV, 3 CMYK
    int pixelPadding = 0;
    int pixelsPerUniverse = 48;
    int startChannel = 1;  // 1-based, in every universe
};

// Each setter's bound, with a log line when a value was out of it: corner 0-3, colour mode
// 0-3 (else refused: false), padding 0-511, pixels per universe 1-512, start channel 1-512.
bool setReadStartCorner(Settings& s, int64_t v);
bool setColorMode(Settings& s, int64_t v);
bool setPixelPadding(Settings& s, int64_t v);
bool setPixelsPerUniverse(Settings& s, int64_t v);
bool setStartChannel(Settings& s, int64_t v);
// A grid side: 1-512.
int boundedGridSide(double v);

int componentsPerPixel(int64_t colorMode);
// The place of pixel number p (0-based) of the read order in a W x H grid.
std::pair<int, int> pixelPosition(int p, int w, int h, const Settings& s);

// One frame into the outputs, from the first (ports[0]) on; pixels after the last output are
// dropped. Blackout writes 0 in every pixel channel. Each universe is written in one edit.
void writeFrame(const uint8_t* pixels, int w, int h, const Settings& s, bool blackout,
                const std::vector<Ref<J5DMXPort>>& ports);

}  // namespace videotodmx
