#pragma once
// Movies whose frames carry their index, made by ffmpeg, and the indices read back from a
// recording of them. A frame is 14 columns: white, black, then the index's 12 bits from the
// lowest, white for 1. Any scaling that keeps the columns keeps the code.

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/avfexport/ProbeSupport.h"

namespace framecodes {
constexpr int kColumns = 14;

// A movie of the size and rate whose frame n shows the code n (mod 4096), coded with ffmpeg's
// `codec` ("-c:v" and what follows); false when ffmpeg fails.
inline bool makeMovie(const std::string& path, int width, int height, int fps, double seconds,
                      const std::string& codec = "") {
    const std::string filter = "nullsrc=size=14x2:rate=" + std::to_string(fps) +
                               ":duration=" + std::to_string(seconds) +
                               ",format=gray,geq=lum='255*if(eq(X\\,0)\\,1\\,if(eq(X\\,1)\\,0\\,mod(floor(N/"
                               "pow(2\\,X-2))\\,2)))',scale=" +
                               std::to_string(width) + ":" + std::to_string(height) + ":flags=neighbor,format=yuv420p";
    return std::system(("ffmpeg -v error -y -f lavfi -i \"" + filter + "\" " +
                        (codec.empty() ? "-c:v libx264 -preset veryfast -g " + std::to_string(fps) : codec) + " '" +
                        path + "' </dev/null")
                           .c_str()) == 0;
}

// The code of one frame from its columns' brightness (0..255); -1 when it shows none (its
// reference columns are not white and black).
inline int decode(const std::array<int, kColumns>& px) {
    const int white = px[0], black = px[1];
    if (white - black < 96) return -1;
    const int mid = (white + black) / 2;
    int code = 0;
    for (int b = 0; b < 12; ++b)
        if (px[size_t(2 + b)] > mid) code |= 1 << b;
    return code;
}

// Each decoded frame's code in order (-1 for a frame that shows none).
inline std::vector<int> read(const std::string& path) {
    const std::string raw = probesupport::run("ffmpeg -v error -i '" + path +
                                              "' -map 0:v:0 -vsync passthrough -vf \"scale=14:1:flags=area,"
                                              "format=gray\" -f rawvideo - 2>/dev/null");
    std::vector<int> codes;
    for (size_t at = 0; at + kColumns <= raw.size(); at += kColumns) {
        std::array<int, kColumns> px{};
        for (int c = 0; c < kColumns; ++c) px[size_t(c)] = static_cast<unsigned char>(raw[at + size_t(c)]);
        codes.push_back(decode(px));
    }
    return codes;
}

// The video stream's frame times in seconds, as decoded (in showing order).
inline std::vector<double> times(const std::string& path) {
    const std::string out = probesupport::run(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
        "-of csv=p=0 '" +
        path + "' 2>/dev/null");
    std::vector<double> t;
    for (size_t at = 0; at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size());
        if (end > at) t.push_back(std::atof(out.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return t;
}

// The stream's r_frame_rate, e.g. "30/1".
inline std::string frameRate(const std::string& path) {
    std::string r =
        probesupport::run("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" +
                          path + "' 2>/dev/null");
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
    return r;
}

// How a run of codes moves from frame to frame.
struct Steps {
    long frames = 0;
    long differ = 0;     // frames whose code moves on from the one before's
    long repeats = 0;    // frames showing the code before again
    long skips = 0;      // jumps forward by more than one code
    long skipped = 0;    // codes jumped over by them
    long backwards = 0;  // jumps back, and frames without a code
};

inline Steps steps(const std::vector<int>& codes) {
    Steps s;
    s.frames = long(codes.size());
    for (size_t i = 1; i < codes.size(); ++i) {
        const int a = codes[i - 1], b = codes[i];
        if (a < 0 || b < 0 || b < a) {
            ++s.backwards;
        } else if (b == a) {
            ++s.repeats;
        } else if (b == a + 1) {
            ++s.differ;
        } else {
            ++s.differ;
            ++s.skips;
            s.skipped += b - a - 1;
        }
    }
    return s;
}

// Frame periods of `rate` between consecutive times beyond one (the slots left empty), and
// whether every time lies on the rate's grid from the first (within 1 ms) and moves forward.
struct Grid {
    bool regular = true;
    long emptySlots = 0;
};

inline Grid grid(const std::vector<double>& t, double rate) {
    Grid g;
    for (size_t i = 1; i < t.size(); ++i) {
        const double slots = (t[i] - t[0]) * rate, step = (t[i] - t[i - 1]) * rate;
        if (std::abs(slots - std::round(slots)) * 1000 > rate || std::round(step) < 1) g.regular = false;
        if (std::round(step) > 1) g.emptySlots += long(std::round(step)) - 1;
    }
    return g;
}
}  // namespace framecodes
