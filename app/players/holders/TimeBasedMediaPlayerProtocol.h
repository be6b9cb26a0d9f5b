#pragma once
// The contract between the movie player and the holders that turn a time-based file (movie,
// animated GIF, PDF) into frames on a clock. The movie player keeps exactly one holder at a
// time and drives it through these operations; the media library uses the same contract to
// pre-load and pre-roll a movie holder. All operations may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/CoreAudioTypes.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/media/MediaTime.h"

class KXBuffer;
class KXAudioBufferList;
namespace media {
class MediaAsset;
class TextureCache;
}  // namespace media

// Loop modes, in the order the movie player's loop menu lists them.
enum TimeBasedLoopMode : int64_t {
    kLoopModeCutToBlack = 0,     // stop at the end, hand out no frame, ask for black
    kLoopModeHoldOnEnd = 1,      // stop at the end, the last frame stays
    kLoopModeLoop = 2,           // wrap to the other end, same direction
    kLoopModeReversingLoop = 3,  // palindrome; loopReverseFlag tells the direction
};

// Sent to a delegate that adopts it.
class TimeBasedMediaPlayerDelegateProtocol {
public:
    virtual ~TimeBasedMediaPlayerDelegateProtocol() = default;
    // Once per end of the in/out range reached while playing.
    virtual void playerDidReachEnd(Object* holder) = 0;
};

class TimeBasedMediaPlayerProtocol {
public:
    virtual ~TimeBasedMediaPlayerProtocol() = default;

    // Kept weakly; which delegate protocols it adopts is recorded now. nullptr stops all callbacks.
    virtual void setDelegate(const Ref<Object>& delegate) = 0;
    // A file URL ("file://...") or a plain path. False for an empty one or a file that cannot play.
    virtual bool loadFileAtURL(const std::string& url) = 0;
    virtual bool loadFileAtPath(const std::string& path) = 0;
    // False when the asset has no usable video or audio (GIF and PDF holders: always false).
    virtual bool loadAsset(const Ref<media::MediaAsset>& asset) = 0;
    virtual bool preroll() = 0;
    virtual bool prerollWithRate(double rate, double startTimeInSeconds) = 0;
    // Once per render pass, before allocBufferWithTexCache.
    virtual void renderUpkeep() = 0;
    // With allocBufferWithTexCache answering nullptr: true shows black, false keeps the last frame.
    virtual bool wantsBlackFrame() = 0;
    // The frame for this render pass as a new buffer the caller owns; nullptr when there is no
    // new frame. Never waits for a load or seek. Runs on the render thread with its context
    // current; the cache makes the GL textures.
    virtual Ref<KXBuffer> allocBufferWithTexCache(const Ref<media::TextureCache>& texCache) = 0;

    virtual double currentTime() = 0;
    virtual void seekToTime(double seconds) = 0;
    virtual double startTime() = 0;
    virtual void setStartTime(double seconds) = 0;
    virtual double endTime() = 0;
    virtual void setEndTime(double seconds) = 0;
    virtual int64_t loopMode() = 0;
    virtual void setLoopMode(int64_t mode) = 0;
    virtual double rate() = 0;
    virtual void setRate(double rate) = 0;
    virtual double volume() = 0;
    virtual void setVolume(double volume) = 0;
    virtual media::MediaTime duration() = 0;
    virtual double durationInSeconds() = 0;
    virtual double fps() = 0;
    virtual gfx::Size presentationSize() = 0;

    virtual AudioStreamBasicDescription audioStreamBasicDescription() = 0;
    virtual void setAudioOutputDeviceUniqueID(const std::string& uid) = 0;
    virtual void setAudioStreamBasicDescription(const AudioStreamBasicDescription& format) = 0;
    virtual uint32_t audioChannelOffset() = 0;
    virtual void setAudioChannelOffset(uint32_t offset) = 0;
    virtual bool useDefaultAudioDevice() = 0;
    virtual void setUseDefaultAudioDevice(bool flag) = 0;
    virtual void writeOutputToAudioBuffer(KXAudioBufferList* buffer) = 0;
    virtual void setOutputAudioBufferSize(uint32_t bytes) = 0;
    virtual double systemSampleRate() = 0;
    virtual void setSystemSampleRate(double hz) = 0;

    // Beyond the protocol, on every holder.
    virtual double idealNormalizedCurrentTime() = 0;
    virtual double idealCurrentTimeInSeconds() = 0;
    // True while a reversing loop runs backwards; the movie player negates its rate then.
    virtual bool loopReverseFlag() = 0;
    virtual void resetReverseFlag() = 0;
    // Installs a ready-made item (a GIF or PDF item of the library; a MediaAsset for movies).
    virtual bool loadPlayerItem(const Ref<Object>& item) = 0;
    virtual bool isAVFPlayerHolder() const { return false; }
    virtual bool isGIFPlayerHolder() const { return false; }
    virtual bool isPDFPlayerHolder() const { return false; }
};

// "file:///a/b.mov" → "/a/b.mov" (percent escapes decoded); a plain path is returned as is.
std::string pathFromFileURL(const std::string& url);
