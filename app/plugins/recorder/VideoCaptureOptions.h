#pragma once
// The movie recorder's options: still type, codec and quality, frame-rate throttle, frame size,
// audio format, what happens to a finished file and where files go. They become the exporter's
// settings, test the export folder, and are saved in the recorder's snapshot under "opts".
// Every field is read and written under one lock, so the render and audio threads read them
// while the inspector edits them on the main thread.
//
// The file naming of recordings lives here too (recordingnames): date, tap name and counter,
// always a plain file name inside the chosen folder.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/avfexport/MovieExporter.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class VideoCaptureOptions : public Object {
    friend struct ::ObjectFactory;

public:
    // The initial values, from the user defaults and the canvas rate.
    static Ref<VideoCaptureOptions> make();

    static constexpr uint32_t kLPCM = 0x6C70636D, kAAC = 0x61616320, kALAC = 0x616C6163;
    static constexpr double kMaxSize = 16384;

    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);

    int64_t imgCapFileType() const;
    void setImgCapFileType(int64_t type);
    std::optional<std::string> vidCodecIdentifier() const;
    void setVidCodecIdentifier(const std::optional<std::string>& codec);
    bool alpha() const;
    void setAlpha(bool flag);
    double vidQuality() const;
    void setVidQuality(double quality);
    bool throttleFPS() const;
    void setThrottleFPS(bool flag);
    double fps() const;
    // 0.01 to 1000 frames a second; anything else keeps the old rate with a log line.
    bool setFPS(double fps);
    bool nativeRes() const;
    void setNativeRes(bool flag);
    gfx::Size res() const;
    // 1 to kMaxSize each way; anything else keeps the old size with a log line.
    bool setRes(gfx::Size size);
    bool audio() const;
    void setAudio(bool flag);
    uint32_t audioFormat() const;
    void setAudioFormat(uint32_t format);
    bool addToPage() const;
    void setAddToPage(bool flag);
    bool addEmptyFXChain() const;
    void setAddEmptyFXChain(bool flag);
    bool addQuantized() const;
    void setAddQuantized(bool flag);
    bool ignoreWorkspacePresets() const;
    void setIgnoreWorkspacePresets(bool flag);
    bool doCustomExport() const;
    // On with no custom folder set copies the default recording folder.
    void setDoCustomExport(bool flag);
    std::optional<std::string> customExportDir() const;
    void setCustomExportDir(const std::optional<std::string>& dir);

    // The exporter's settings; the recorder adds the size, timescale and device entries.
    MovieVideoSettings createVideoExportSettings() const;
    MovieAudioSettings createAudioExportSettings() const;
    // The folder recordings go to ("~" expanded, no trailing "/"); empty when none is set.
    std::string exportDir() const;
    bool exportDirIsUsable() const;
    bool customExportDirIsUsable() const;
    // The folder test of the one in use.
    bool chosenExportDirIsUsable() const;

    // Called after every change (the inspector refreshes); any thread, never under the lock.
    void setChangeHandler(std::function<void()> handler);
    bool inspected() const;
    void setInspected(bool flag);
    // The recorder the options belong to (held weakly).
    Ref<Object> plugin() const;
    void setPlugin(const Ref<Object>& plugin);

    // The initial throttle rate for a canvas rate: halved while above 30.
    static double initialFPSForCanvasFPS(double canvasFPS);
    // A folder that exists, is a directory and is writable ("~" expanded).
    static bool dirIsUsable(const std::optional<std::string>& dir);

protected:
    VideoCaptureOptions() = default;

private:
    void changed();

    mutable std::mutex attribLock_;
    int64_t imgCapFileType_ = 3;
    std::optional<std::string> vidCodecIdentifier_ = std::string("jpeg");
    bool alpha_ = true;
    double vidQuality_ = 0.76;
    bool throttleFPS_ = true;
    double fps_ = 30;
    bool nativeRes_ = true;
    gfx::Size res_{640, 480};
    bool audio_ = true;
    uint32_t audioFormat_ = kLPCM;
    bool addToPage_ = true;
    bool addEmptyFXChain_ = false;
    bool addQuantized_ = false;
    bool ignoreWorkspacePresets_ = true;
    bool doCustomExport_ = false;
    std::optional<std::string> customExportDir_;
    bool inspected_ = false;
    std::function<void()> changeHandler_;
    WeakRef<Object> plugin_;
};

namespace recordingnames {
// A tap name made safe for a file name: ', " and ` removed, "/" and NUL replaced by "_", and
// a name of only dots or nothing replaced by "_".
std::string safeTapName(const std::string& tapName);
// "yy.MM.dd-<name>-HH.mm.ss<ext>", or with counter > 0 "...-HH.mm.ss-NN<ext>" (at least two
// digits), in local time.
std::string fileName(std::time_t when, const std::string& tapName, const std::string& extension, int counter);
// The first free path in the folder: the plain name, else counters 1, 2, ...; nullopt without
// a folder or a name, or when no counter up to 9999 is free.
std::optional<std::string> uniquePath(const std::string& folder, const std::string& tapName,
                                      const std::string& extension, std::time_t when);
// The extension of a still type (1 JPEG, 2 PNG, 3 TIFF); nullopt for others (0 logs).
std::optional<std::string> imageExtension(int64_t type);
}  // namespace recordingnames
