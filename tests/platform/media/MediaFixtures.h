#pragma once
// Movies and sound files made by the ffmpeg tool, once per build tree, shared by the media,
// Hap and holder tests. Video fixtures carry their frame number as a grey level (n * 8 in
// every channel), so a decoded frame tells which frame it is.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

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

// The frame number a grey-coded pixel stands for.
inline int frameCode(int grey) { return int(std::lround(grey / 8.0)); }

}  // namespace mediafix
