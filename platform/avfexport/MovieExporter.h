#pragma once
// Writes a movie from RGBA frames and interleaved float audio: FFmpeg encodes and muxes on a
// writer thread of its own, so the callers (the render thread, an audio thread, the main
// thread) only queue. The file is a fragmented QuickTime movie: its header is in the file from
// the start and a fragment is closed every half second, each written whole, so a process killed
// at any moment, a crash or a full disk leaves a movie that plays all but its last second.
//
// Video codecs by their four-character identifiers: "jpeg" (Photo-JPEG), "avc1" (H.264),
// "apcn" (ProRes 422), "ap4h" (ProRes 4444), "Hap1", "Hap5", "HapY" (Hap, Hap Alpha, Hap Q).
// Audio formats: 'lpcm' (16-bit), 'aac ', 'alac'.
//
// The end of a recording is reported once through the delegate, on the writer thread and never
// from inside a call on the exporter: status 0 when the file was written, 1 when it failed.
// Frames that find the queue full are dropped and reported as a slow drive. A started exporter
// lives until its end was reported, so a report may drop the last outside reference.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"

class MovieExporter;

class MovieExporterDelegate {
public:
    virtual ~MovieExporterDelegate() = default;
    virtual void exporterFinishedWritingFile(MovieExporter& exporter, const std::string& path, int64_t status) = 0;
    virtual void exporterReportsSlowDrive(MovieExporter& exporter) = 0;
};

struct MovieVideoSettings {
    std::string codec;      // four-character identifier (above)
    double quality = 0.76;  // 0 to 1, Photo-JPEG and Hap
    int width = 0, height = 0;
    int32_t timescale = 0;  // units per second of presentation times (frame rate x 100)
};

struct MovieAudioSettings {
    uint32_t format = 0;  // 'lpcm', 'aac ', 'alac'
    int sampleRate = 0;
    int channels = 0;  // written channel count; input is converted to it
};

// One frame: eight-bit RGBA rows from the top of the picture.
struct MovieFrame {
    int width = 0, height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> pixels;
};

class MovieExporter : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<MovieExporter> make();
    ~MovieExporter() override;

    void setDelegate(const std::shared_ptr<MovieExporterDelegate>& delegate);
    // Validates the settings, opens the file and starts the writer thread. Answers false (and
    // logs why) when nothing was started; no report follows then.
    bool startExportingToFile(const std::string& path, const std::optional<MovieAudioSettings>& audio,
                              const MovieVideoSettings& video);
    // Queued, never blocking: a frame at a time in seconds from the recording's start.
    void exportVideoFrame(std::shared_ptr<const MovieFrame> frame, double seconds);
    // Interleaved samples with inputChannels channels; seconds is the time of the first sample on
    // the same clock as the frames. Audio before the first frame and after the stop is dropped.
    void exportAudio(const float* samples, size_t frames, int inputChannels, double seconds);
    // Finishes the file; the end is reported through the delegate.
    void stopExporting();
    // Waits (at most the bound) until the end was reported; answers whether it was.
    bool waitUntilFinished(double seconds);
    bool started() const { return started_.load(); }
    bool finished() const { return finished_.load(); }
    // An encode or write failed (the rest of the queue is dropped).
    bool failed() const { return failed_.load(); }
    const std::string& path() const { return path_; }
    int64_t framesWritten() const { return framesWritten_.load(); }
    int64_t framesDropped() const { return framesDropped_.load(); }
    // Frames the queue holds before it drops (tests lower it).
    void setMaxQueuedFrames(size_t count) { maxQueuedFrames_.store(count); }
    void prepareToBeDeleted() override;

    static bool isKnownVideoCodec(const std::string& codec);
    static bool isKnownAudioFormat(uint32_t format);

protected:
    MovieExporter() = default;

private:
    struct Encoder;
    struct Job {
        std::shared_ptr<const MovieFrame> frame;
        std::vector<float> audio;
        int audioChannels = 0;
        double seconds = 0;
    };
    void run();

    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;
    size_t queuedFrames_ = 0;
    bool stopRequested_ = false;
    bool haveFirstFrame_ = false;
    bool hasAudio_ = false;
    std::atomic<bool> started_{false}, finished_{false}, failed_{false};
    std::atomic<size_t> maxQueuedFrames_{32};
    std::atomic<int64_t> framesWritten_{0}, framesDropped_{0};
    std::atomic<bool> slowReported_{false};
    std::weak_ptr<MovieExporterDelegate> delegate_;
    std::string path_;
    std::unique_ptr<Encoder> encoder_;
    std::thread thread_;
};
