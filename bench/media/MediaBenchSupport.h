#pragma once
// Clocks and test movies the media benches share.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace bench::mediabench {

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds of CPU time on a clock such as CLOCK_PROCESS_CPUTIME_ID or CLOCK_THREAD_CPUTIME_ID.
inline double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// A test pattern of `frames` frames at `rate` fps and `size` (WxH), encoded with the ffmpeg
// options `codec` into dir/name; empty (with a line) when ffmpeg fails.
inline std::string makeMovie(const std::string& dir, const std::string& name, const std::string& size, int frames,
                             const std::string& codec, int rate = 30) {
    const std::string path = dir + "/" + name;
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc2=s=" + size +
                            ":r=" + std::to_string(rate) + "\" -frames:v " + std::to_string(frames) + " " + codec +
                            " " + path;
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "could not make %s\n", name.c_str());
        return {};
    }
    return path;
}

}  // namespace bench::mediabench
