#pragma once
// Reading movies back with the ffprobe and ffmpeg tools.

#include <cstdio>
#include <string>

namespace probesupport {
// The command's standard output.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// "key=value" lines of the stream's entries, frames counted.
inline std::string probe(const std::string& path, const std::string& stream, const std::string& entries) {
    return run("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries stream=" + entries +
               " -of default=nw=1 '" + path + "' 2>/dev/null");
}
}  // namespace probesupport
