#pragma once
// What a movie or sound file holds, read once when it is opened: duration, the first video
// track's size, rate and codec, the audio channel count, chapters and metadata. One frame can
// be grabbed as a bounded RGBA image (thumbnails, inspectors). The asset keeps the file open
// until closeFile(); it is safe to use from one thread at a time and to hand between threads.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/media/MediaTime.h"

namespace media {

namespace ffmpeg {
class FormatContext;
class StreamProbe;
}  // namespace ffmpeg

// Frames wider or taller than this are refused before any decoder or buffer is made.
inline constexpr int kMaxFrameDimension = 8192;
// Chapter lists longer than this are cut.
inline constexpr size_t kMaxChapterCount = 1000;

struct Chapter {
    double time = 0;    // seconds from the start, finite, within [0, duration]
    std::string title;  // empty when the file names none
    bool operator==(const Chapter&) const = default;
};

struct TrackInfo {
    enum class Kind { video, audio, other };
    Kind kind = Kind::other;
    int streamIndex = -1;
    std::string codecName;  // FFmpeg's short codec name ("h264", "prores", "hap", "aac"), "" when unknown
    std::string fourCC;     // the container's four-character code ("avc1", "apcn", "Hap1"), trimmed; may be ""
    int width = 0, height = 0;
    double frameRate = 0;  // nominal frames per second, 0 when unknown
    int channels = 0;
    int sampleRate = 0;
    bool decodable = false;  // a decoder exists in this build
};

struct RGBAImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * 4 bytes per row, top row first, straight alpha
    bool empty() const { return width <= 0 || height <= 0; }
};

class MediaAsset : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr with a reason in *error for missing, empty, truncated or unreadable files and for
    // files with neither a decodable video nor a decodable audio track.
    static Ref<MediaAsset> open(const std::string& path, std::string* error = nullptr);

    const std::string& path() const { return path_; }
    double durationInSeconds() const { return duration_; }
    MediaTime duration() const { return MediaTime::fromSeconds(duration_); }

    bool hasVideo() const { return videoTrack_ >= 0; }
    bool hasAudio() const { return audioTrack_ >= 0; }
    // The first decodable video track's encoded size; 0 x 0 without video.
    gfx::Size naturalSize() const;
    double nominalFrameRate() const;
    std::string videoCodecName() const;
    std::string videoFourCC() const;
    bool isHap() const;
    std::string audioCodecName() const;
    std::string audioFourCC() const;
    int audioChannelCount() const;
    int audioSampleRate() const;

    const std::vector<TrackInfo>& tracks() const { return tracks_; }
    const TrackInfo* videoTrack() const { return videoTrack_ >= 0 ? &tracks_[size_t(videoTrack_)] : nullptr; }
    const TrackInfo* audioTrack() const { return audioTrack_ >= 0 ? &tracks_[size_t(audioTrack_)] : nullptr; }
    // Sorted by time; see sanitizeChapters.
    const std::vector<Chapter>& chapters() const { return chapters_; }
    // Container-level tags ("title", "artist", "encoder", ...), keys lower-cased.
    const std::map<std::string, std::string>& metadata() const { return metadata_; }

    // The frame shown at `seconds` (clamped into the movie), scaled to fit maxDimension on its
    // longer side keeping the aspect ratio (never enlarged). Empty with a reason in *error when
    // there is no video or no frame could be decoded.
    // A closed asset opens its file for the grab and closes it again after.
    RGBAImage copyFrameAtTime(double seconds, int maxDimension = 256, std::string* error = nullptr);
    // Lets the open file go (its descriptor and the demuxer's buffers and index, some 50 KB for
    // a small movie); what was read of the file stays.
    void closeFile();

    // Hands the open, probed file over to a reader of its own (the movie decoder); the asset
    // grabs no frames after that.
    ffmpeg::FormatContext takeFormatContext();
    // What the probe learnt of the file's streams, for a reader that opens it again.
    const std::shared_ptr<const ffmpeg::StreamProbe>& streamProbe() const;

    ~MediaAsset() override;

protected:
    MediaAsset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    double duration_ = 0;
    std::vector<TrackInfo> tracks_;
    int videoTrack_ = -1;
    int audioTrack_ = -1;
    std::vector<Chapter> chapters_;
    std::map<std::string, std::string> metadata_;
};

// Chapter lists from files and stored settings: drops non-finite or negative times and those
// past `duration` (when duration > 0), sorts by time (stable), and keeps at most
// kMaxChapterCount entries.
std::vector<Chapter> sanitizeChapters(std::vector<Chapter> chapters, double duration);

// The four-character code of a 32-bit tag as stored in the file (least significant byte
// first), white space trimmed at both ends; "" for 0.
std::string fourCCString(uint32_t tag);

}  // namespace media
