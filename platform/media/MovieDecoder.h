#pragma once
// Decodes one movie's video on a thread of its own and keeps a small window of frames around
// the time the player asks for: ahead of it while playing forwards, behind it while playing
// backwards. Hap frames are handed over as read, their sections parsed and checked: their
// planes are decompressed where they are uploaded (VideoFrame::decodeHap), so the core that
// writes a plane also uploads it. Every other codec goes through libavcodec; its picture is
// handed over as decoded and converted to RGBA where it is uploaded (VideoFrame::rgbaPixels),
// for the same reason, when its samples have 8 bits, and on the decode thread otherwise.
//
// The thread starts with the decoder and is joined by prepareToBeDeleted() (also run when the
// last reference goes), so it never outlives its owner. All operations may be called from any
// thread; frameForTime never waits for decoding.

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "platform/foundation/Object.h"
#include "platform/hap/HapFrame.h"

namespace media {

class MediaAsset;
namespace ffmpeg {
class FormatContext;
}
struct DecodedPicture;  // a libavcodec picture, shared with the codec's own buffers

struct VideoFrame {
    enum class Kind { rgba, hap };
    Kind kind = Kind::rgba;
    double time = 0;      // presentation time in seconds from the movie's start
    double duration = 0;  // until the next frame (the nominal frame length for the last)
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // Kind::rgba: width * 4 bytes per row, top row first
    // Kind::rgba from a decoder: the decoded picture of width x height in place of `rgba`.
    std::shared_ptr<const DecodedPicture> picture;
    // Kind::hap: the frame's bytes as the file holds them (shared, not copied) and their
    // sections, read at width x height.
    std::shared_ptr<const uint8_t> hapPacket;
    size_t hapPacketSize = 0;
    hap::FrameLayout hapLayout;
    std::string hapCode;    // "Hap1", "Hap5", "HapY", "HapM", ...
    uint64_t serial = 0;    // distinct per decoded frame
    double nextTime = NAN;  // the stream's next frame, once decoded (the decoder's own book-keeping)

    std::span<const uint8_t> hapBytes() const { return {hapPacket.get(), hapPacketSize}; }
    // Makes this a Kind::hap frame of `size` bytes at `packet`, coded at width x height: false
    // with a reason when its sections do not parse.
    bool setHapPacket(std::shared_ptr<const uint8_t> packet, size_t size, std::string* error);
    // The planes of a Kind::hap frame, decompressed into `out` (whose buffers are reused; chunks
    // run on `workers` as hap::decodeFrame runs them). False with a reason for corrupt data.
    bool decodeHap(hap::DecodedFrame& out, hap::ChunkWorkers* workers, std::string* error) const;
    // The pixels of a Kind::rgba frame, width * 4 bytes per row, top row first: `rgba`, or the
    // decoded picture converted into `scratch` (whose buffer is reused). nullptr with a reason
    // when the frame holds no picture of its size or it cannot be converted.
    const uint8_t* rgbaPixels(std::vector<uint8_t>& scratch, std::string* error) const;
};

class MovieDecoder : public Object {
    friend struct ::ObjectFactory;

public:
    struct Options {
        // Decoded frames kept beyond the asked time; Hap reads up to eight times as many
        // (within 32 MB of packets) each time it is woken.
        int framesAhead = 6;
        int codecThreads = 0;  // libavcodec threads (0: by the frame's size, codecThreadsFor)
    };
    // The threads a movie of that frame size decodes on: the options' own, or one for each
    // million pixels (at least one, at most eight and the cores).
    static int codecThreadsFor(const Options& options, int width, int height);

    // nullptr with a reason for files without a decodable video stream, or frames above the
    // size limit.
    static Ref<MovieDecoder> open(const std::string& path, std::string* error = nullptr);
    static Ref<MovieDecoder> open(const std::string& path, const Options& options, std::string* error);
    // The asset's movie, opened again with what its probe found (probed anew where that cannot
    // be reused: a changed file, a container whose header leaves streams out).
    static Ref<MovieDecoder> open(const Ref<MediaAsset>& asset, const Options& options, std::string* error);

    void prepareToBeDeleted() override;
    ~MovieDecoder() override;
    // The window's state: buffered frame times, the asked time and direction, flags.
    std::string description() const override;

    double durationInSeconds() const { return duration_; }
    double frameRate() const { return fps_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool isHap() const { return hap_; }

    // The frame on screen at `seconds` (clamped into the movie; NaN counts as 0), or nullptr
    // while it is not decoded yet. `rate` tells which way playback goes (its sign) so the
    // thread decodes ahead in that direction; 0 keeps the window where it is.
    std::shared_ptr<const VideoFrame> frameForTime(double seconds, double rate = 1.0);

    // Set when the stream broke off (read or decode errors, the file vanished or changed);
    // the frames decoded before stay available.
    bool failed() const { return failed_.load(); }
    std::string errorString() const;

    // Counters for tests and benchmarks.
    uint64_t framesDecoded() const { return decoded_.load(); }
    uint64_t seeks() const { return seeks_.load(); }
    int framesBuffered() const;
    bool threadRunning() const { return running_.load(); }
    // Number of decode threads alive in the process.
    static int liveThreadCount();

protected:
    MovieDecoder() = default;

private:
    struct Impl;
    static Ref<MovieDecoder> start(const MediaAsset& asset, ffmpeg::FormatContext format, const Options& options,
                                   std::string* error);
    enum class Step { frame, again, end, error };
    void threadMain();
    bool decodeStep(std::unique_lock<std::mutex>& lock);
    // Thread only, without the lock.
    void reposition(double seconds);
    // With the lock: releases it around reposition().
    void repositionUnlocked(std::unique_lock<std::mutex>& lock, double seconds);
    Step decodeNext(std::shared_ptr<VideoFrame>& out, std::string& why);
    // With the lock: files the frame unless a fill already has it; false when dropped.
    bool insert(std::shared_ptr<VideoFrame> frame);
    void trim();
    void recycle(std::shared_ptr<VideoFrame> frame);

    std::unique_ptr<Impl> impl_;
    std::string path_;
    double duration_ = 0, fps_ = 0;
    int width_ = 0, height_ = 0;
    bool hap_ = false;
    Options options_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<VideoFrame>> frames_;  // sorted by time
    double wanted_ = 0;
    double direction_ = 1;
    bool seekPending_ = true;
    double seekTo_ = 0;
    bool atEnd_ = false;
    bool busy_ = false;             // a seek or fill is running
    bool seekPassRunning_ = false;  // decoding from a seek up to its target
    double seekTarget_ = -1;        // the last seek's time
    uint64_t firstSerialAfterSeek_ = 0;
    double backwardStalled_ = -1;  // a backward fill from this time found nothing earlier
    bool stop_ = false;
    std::string error_;
    std::atomic<bool> failed_{false};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> decoded_{0}, seeks_{0};
    std::thread thread_;
};

}  // namespace media
