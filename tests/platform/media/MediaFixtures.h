#pragma once
// Movies and sound files made by the ffmpeg tool, once per build tree, shared by the media,
// Hap and holder tests. Video fixtures carry their frame number as a grey level (n * 8 in
// every channel), so a decoded frame tells which frame it is.

#include <snappy-c.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tests/support/TreePaths.h"

#ifndef JEXO_MEDIA_FIXTURE_DIR
#error "JEXO_MEDIA_FIXTURE_DIR must name the fixture folder"
#endif

namespace mediafix {

inline constexpr int kWidth = 64, kHeight = 48, kFps = 10, kFrames = 20;  // 2 s

inline int run(const std::string& cmd) { return std::system(cmd.c_str()); }

inline std::string dir() {
    std::string d = JEXO_MEDIA_FIXTURE_DIR;
    ::mkdir(d.c_str(), 0755);
    return d;
}

// The ffmpeg arguments after the input that make each named fixture.
inline const std::map<std::string, std::string>& recipes() {
    static const std::map<std::string, std::string> r = {
        {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -crf 4 -g 5 -bf 2"},
        {"h264_faststart.mp4", "-c:v libx264 -pix_fmt yuv420p -crf 4 -g 5 -movflags +faststart"},
        {"prores.mov", "-c:v prores_ks -profile:v 2"},
        {"mjpeg.avi", "-c:v mjpeg -q:v 1"},
        {"hap.mov", "-c:v hap -format hap"},
        {"hap_alpha.mov", "-pix_fmt rgba -c:v hap -format hap_alpha"},
        {"hapq.mov", "-c:v hap -format hap_q"},
        {"hap_chunks.mov", "-c:v hap -format hap -chunks 4"},
        {"hapq_chunks.mov", "-c:v hap -format hap_q -chunks 8"},
        {"hap_nosnappy.mov", "-c:v hap -format hap -compressor none"},
    };
    return r;
}

inline std::string videoInput(int w = kWidth, int h = kHeight, int frames = kFrames) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "-f lavfi -i \"color=black:s=%dx%d:r=%d:d=%g,format=rgb24,geq=r='N*8':g='N*8':b='N*8'\"", w, h, kFps,
                  double(frames) / kFps);
    return buf;
}

// Makes the file atomically (temp name, then rename) so parallel test processes share it.
inline std::string make(const std::string& name, const std::string& command) {
    std::string path = dir() + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return path;
    std::string ext = name.substr(name.rfind('.'));
    std::string tmp = dir() + "/.tmp" + std::to_string(::getpid()) + "_" + name;
    if (run(command + " -f " +
            (ext == ".mov"   ? "mov"
             : ext == ".avi" ? "avi"
             : ext == ".wav" ? "wav"
                             : "mp4") +
            " " + tmp + " > /dev/null 2>&1") != 0) {
        ::unlink(tmp.c_str());
        return {};
    }
    ::rename(tmp.c_str(), path.c_str());
    return path;
}

// Colour-bar variants for pixel comparisons: "hap_colour.mov", "hapq_colour.mov", "hapa_colour.mov".
inline std::string colourVideo(const std::string& name) {
    const char* args = name == "hap_colour.mov"    ? "-c:v hap -format hap"
                       : name == "hapq_colour.mov" ? "-c:v hap -format hap_q"
                       : name == "hapa_colour.mov" ? "-pix_fmt rgba -c:v hap -format hap_alpha"
                                                   : nullptr;
    if (!args) return {};
    return make(name, std::string("ffmpeg -v error -y -f lavfi -i \"testsrc2=s=64x48:r=10:d=0.5\" ") + args);
}

inline std::string video(const std::string& name) {
    if (name.find("_colour") != std::string::npos) return colourVideo(name);
    auto it = recipes().find(name);
    if (it == recipes().end()) return {};
    return make(name, "ffmpeg -v error -y " + videoInput() + " " + it->second);
}

// Stereo AAC in MP4, mono PCM in WAV; 1 s of 440 Hz.
inline std::string audio(const std::string& name) {
    if (name == "aac.m4a")
        return make(name, "ffmpeg -v error -y -f lavfi -i \"sine=f=440:d=1:sample_rate=48000\" -ac 2 -c:a aac");
    if (name == "mono.wav")
        return make(name, "ffmpeg -v error -y -f lavfi -i \"sine=f=440:d=1:sample_rate=44100\" -c:a pcm_s16le");
    return {};
}

// A 2 s H.264 movie with three chapters ("Intro" at 0, "Middle" at 0.5, an untitled one at 1.5).
inline std::string chapters() {
    std::string meta = dir() + "/chapters.ffmeta";
    {
        std::ofstream f(meta);
        f << ";FFMETADATA1\ntitle=Chaptered\n"
             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Intro\n"
             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1500\ntitle=Middle\n"
             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2000\n";
    }
    return make("chapters.mp4", "ffmpeg -v error -y " + videoInput() + " -i " + meta +
                                    " -map 0 -map_metadata 1 -map_chapters 1 -c:v libx264 -pix_fmt yuv420p");
}

// Writes bytes to a file in `folder` (a per-process folder: fixtures are shared).
inline std::string writeFile(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// How many of this process's descriptors have the file open.
inline int openDescriptors(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::canonical(path, ec);
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec))
        if (std::filesystem::read_symlink(e.path(), ec) == file) ++n;
    return n;
}

// ---- Hap Q Alpha, which the ffmpeg tool does not write

inline constexpr int kHapQAlphaFrames = 10;

// The alpha of the 4 x 4 block (bx, by) in hapQAlpha's frames, block rows from the top.
inline uint8_t hapAlphaAt(int bx, int by) { return uint8_t(20 + 12 * bx + 3 * by); }

// FFmpeg's uncompressed Hap Q movie of colour bars (testsrc2, 64 x 48, 10 frames).
inline std::string hapQPlainColour() {
    return make("hapq_plain_colour.mov",
                "ffmpeg -v error -y -f lavfi -i \"testsrc2=s=64x48:r=10:d=1\""
                " -c:v hap -format hap_q -compressor none");
}

// hapQPlainColour with each frame's section rewritten in place, at the same byte size, into a
// two-plane frame: a multiple-images section holding the YCoCg plane (snappy-compressed so it
// fits) and an uncompressed RGTC1 alpha plane of hapAlphaAt, then zeros. Frames whose numbers
// are in `onePlane` keep their single plane. The sample description's 'HapY' becomes 'HapM'.
// Empty when the source is not as expected or a frame does not fit.
inline std::string hapQAlpha(const std::string& name, const std::set<int>& onePlane = {}) {
    const std::string path = dir() + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return path;
    const std::string source = hapQPlainColour();
    if (source.empty()) return {};
    std::string movie = readFile(source);
    const int blocksWide = kWidth / 4, blocksHigh = kHeight / 4;
    const uint32_t colourBytes = uint32_t(blocksWide * blocksHigh * 16), alphaBytes = colourBytes / 2;
    auto le = [](uint32_t v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i) b += char(v >> (8 * i) & 0xff);
        return b;
    };
    // FFmpeg writes the long header form: a zero 24-bit size, the type, the 32-bit size.
    const std::string header = std::string("\0\0\0\xAF", 4) + le(colourBytes, 4);
    const size_t frameBytes = header.size() + colourBytes;
    std::string alpha;
    for (int by = 0; by < blocksHigh; ++by)
        for (int bx = 0; bx < blocksWide; ++bx)  // both end points the alpha, every index 0
            alpha += std::string(2, char(hapAlphaAt(bx, by))) + std::string(6, '\0');
    int frame = 0;
    for (size_t at = movie.find(header); at != std::string::npos; at = movie.find(header, at + 1), ++frame) {
        if (onePlane.count(frame)) continue;
        std::string packed(snappy_max_compressed_length(colourBytes), '\0');
        size_t packedSize = packed.size();
        if (snappy_compress(movie.data() + at + header.size(), colourBytes, packed.data(), &packedSize) != SNAPPY_OK)
            return {};
        packed.resize(packedSize);
        std::string colour = le(uint32_t(packed.size()), 3) + char(0xBF) + packed;
        std::string planes = colour + le(alphaBytes, 3) + char(0xA1) + alpha;
        std::string section = le(uint32_t(planes.size()), 3) + char(0x0D) + planes;
        if (section.size() > frameBytes) return {};
        section.resize(frameBytes, '\0');
        movie.replace(at, frameBytes, section);
        at += frameBytes - 1;
    }
    const size_t tag = movie.find("HapY");
    if (frame != kHapQAlphaFrames || tag == std::string::npos || movie.find("HapY", tag + 1) != std::string::npos)
        return {};
    movie.replace(tag, 4, "HapM");
    const std::string tmp = dir() + "/.tmp" + std::to_string(::getpid()) + "_" + name;
    std::ofstream(tmp, std::ios::binary | std::ios::trunc) << movie;
    ::rename(tmp.c_str(), path.c_str());
    return path;
}

// The frame number a grey-coded pixel stands for.
inline int frameCode(int grey) { return int(std::lround(grey / 8.0)); }

}  // namespace mediafix
