#pragma once
// Plays one movie file for the movie player and for the media library's pre-loading. The
// picture comes from a decode thread of platform/media and is placed in time by two playback
// clocks: the player clock, re-anchored at every loop end, and the ideal clock, which takes the
// same commands but keeps its own loop arithmetic (quantised playback compares the two).
//
// Locks: the render lock (recursive) guards the decoder, the path and the frame state; the
// property lock guards the clocks and flags and is never held while the render lock is taken.
// Frame fetches only try the render lock. Delegate callbacks run outside every lock; the
// load-finished callback is queued on the main queue (a loading thread never waits for the
// main thread).

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/players/holders/TimeBasedMediaPlayerProtocol.h"
#include "kits/audiokit/KXAudioConverter.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MovieAudioDecoder.h"
#include "platform/media/MovieDecoder.h"

class SwizzleNode;

class AVFPlayerHolder : public Object, public TimeBasedMediaPlayerProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<AVFPlayerHolder> init();
    // init, then loadFileAtURL when the URL is not empty.
    static Ref<AVFPlayerHolder> initWithURL(const std::string& url);
    static Ref<AVFPlayerHolder> playerWithURL(const std::string& url) { return initWithURL(url); }
    static std::vector<std::string> supportedFileExtensions() { return {"mov", "mp4", "avi"}; }
    // The time base that holders made from now on play by (nullptr: the system clock), so a
    // test can step the picture clock with the sound it pulls.
    static void setClockForNewHolders(const Ref<KXGLKitClock>& clock);

    void prepareToBeDeleted() override;
    ~AVFPlayerHolder() override;

    // TimeBasedMediaPlayerProtocol
    void setDelegate(const Ref<Object>& delegate) override;
    bool loadFileAtURL(const std::string& url) override;
    bool loadFileAtPath(const std::string& path) override;
    bool loadAsset(const Ref<media::MediaAsset>& asset) override;
    bool preroll() override;
    bool prerollWithRate(double rate, double startTimeInSeconds) override;
    void renderUpkeep() override;
    bool wantsBlackFrame() override;
    Ref<KXBuffer> allocBufferWithTexCache(const Ref<media::TextureCache>& texCache) override;
    double currentTime() override;
    void seekToTime(double seconds) override;
    double startTime() override;
    void setStartTime(double seconds) override { setStartTime(seconds, false); }
    double endTime() override;
    void setEndTime(double seconds) override { setEndTime(seconds, false); }
    int64_t loopMode() override;
    void setLoopMode(int64_t mode) override;
    double rate() override;
    void setRate(double rate) override;
    double volume() override;
    void setVolume(double volume) override;
    media::MediaTime duration() override;
    double durationInSeconds() override;
    double fps() override;
    gfx::Size presentationSize() override;
    AudioStreamBasicDescription audioStreamBasicDescription() override;
    void setAudioOutputDeviceUniqueID(const std::string& uid) override;
    void setAudioStreamBasicDescription(const AudioStreamBasicDescription& format) override;
    uint32_t audioChannelOffset() override;
    void setAudioChannelOffset(uint32_t offset) override;
    bool useDefaultAudioDevice() override;
    void setUseDefaultAudioDevice(bool flag) override;
    void writeOutputToAudioBuffer(KXAudioBufferList* buffer) override;
    void setOutputAudioBufferSize(uint32_t bytes) override;
    double systemSampleRate() override;
    void setSystemSampleRate(double hz) override;
    double idealNormalizedCurrentTime() override;
    double idealCurrentTimeInSeconds() override;
    bool loopReverseFlag() override;
    void resetReverseFlag() override;
    bool loadPlayerItem(const Ref<Object>& item) override;
    bool isAVFPlayerHolder() const override { return true; }

    // Movie holder operations.
    void setStartTime(double seconds, bool skipSeekAction);
    void setEndTime(double seconds, bool skipSeekAction);
    // Back to empty: no movie, black; clocks' settings and the delegate stay.
    void unload();
    // The encoded size of the first video track (16 x 9 before the first load, 0 x 0 without video).
    gfx::Size naturalSize();
    // (0, 0, natural / presentation) per axis; (0, 0, 1, 1) when a size is not above 0.
    gfx::Rect cleanApertureSettings();
    // 0 nothing loaded yet, 1 ready to play, 2 the last load or the stream failed.
    int playerStatus();
    std::string path();
    bool audioOnly();
    bool isHap();
    // The reason of the last failure ("" when none): a load that failed or a stream that broke off.
    std::string lastError();
    // Runs the end handling (what the player's end-of-item notification does).
    void itemDidPlayToEnd();
    // Both flags are raised while a command re-times playback.
    bool videoWaitingForTimeSeek();
    bool audioWaitingForTimeSeek();
    Ref<media::MovieDecoder> decoder();
    // The loaded movie's chapter markers, checked and sorted (see MovieChapters.h for the
    // attribute form); empty without a movie.
    std::vector<media::Chapter> chapters();
    // The loaded movie's machine-learning analysis: the container's tags with "synopsis" in
    // their names (the names lower-case), which hold for the whole movie. The keys; the values.
    // Null without a movie or without such tags.
    Value synopsisMetadataKeys();
    Value synopsisDataDict();

    // Audio path: away from the default device the movie's audio is decoded into this converter
    // (its tap side) and pulled through writeOutputToAudioBuffer.
    Ref<KXAudioConverter> audioConverter() { return audioConverter_; }
    AudioStreamBasicDescription movieAudioStreamBasicDescription();
    bool audioTapInstalled() const { return audioTapInstalled_.load(); }
    // The movie's audio decoder (nullptr without audio).
    Ref<media::MovieAudioDecoder> audioDecoder();
    // Called on the audio decode thread when a stream starts; never waits for a lock.
    void audioConverterReceivedStartOfStream(KXAudioConverter* converter);

protected:
    AVFPlayerHolder();

private:
    void generalInit();
    // Caller holds the property lock.
    void _refreshLoopStart();
    void _checkForEnd();
    Ref<Object> _delegate(bool* conformsTimeBased, bool* conformsAVF);
    // `corrupt`: set when the frame's data cannot be decoded.
    Ref<KXBuffer> _bufferForFrame(const media::VideoFrame& frame, const Ref<media::TextureCache>& cache, bool* corrupt);
    // Caller holds the render lock.
    void _prepareAudioTap();
    void _destroyAudioTap();
    // Decoding from the player clock's time into the converter (render lock held). The sound
    // follows the clock: at rate r it is resampled by r (pitch moves with it), it is silent while
    // paused or playing backwards, and it wraps at the loop points sample for sample.
    void _startAudioAt(double seconds);
    bool _acceptAudioBlock(const media::AudioBlock& block, uint64_t pass);
    // Keeps the sound on the player clock (render lock held): where the last pull left the sound
    // is compared with the clock at that instant; a sound that stays behind skips ahead, one that
    // stays ahead starts again at the clock's time.
    void _keepSoundWithClock();

    std::atomic<bool> deleted_{false};
    std::recursive_mutex renderLock_;
    std::string path_;
    Ref<media::MediaAsset> asset_;
    Ref<media::MovieDecoder> decoder_;
    bool isHap_ = false;
    std::string hapTrackCode_;  // the Hap track's variant code ("HapY", "HapM", ...); empty when unnamed
    uint64_t lastServedSerial_ = 0;
    uint64_t corruptFrames_ = 0;  // Hap frames whose data did not decode (render lock held)
    int consecutiveCorrupt_ = 0;  // of them, in a row
    Ref<SwizzleNode> hapSwizzleNode_;
    std::atomic<uint64_t> loadGeneration_{0};
    Ref<KXAudioConverter> audioConverter_;
    Ref<KXAudioConverterDelegateProtocol> audioDelegate_;
    Ref<media::MovieAudioDecoder> audioDecoder_;
    std::vector<float> audioScratch_;  // the decode thread's interleaved block
    uint32_t audioTapChannels_ = 0;    // channels fed to the converter (mono is fed as both)
    AudioBufferList audioTapList_;     // wraps audioScratch_
    std::atomic<bool> audioTapInstalled_{false};
    std::atomic<bool> audioLoading_{false};
    std::atomic<bool> audioRestartPending_{false};
    Ref<KXGLKitClock> audioClock_;  // the player clock's time base
    // The decode pass under way (render lock): its number, start, speed and range.
    uint64_t audioPass_ = 0;
    double audioPassStart_ = 0, audioPassSpeed_ = 0;
    media::AudioRange audioPassRange_;
    std::atomic<uint64_t> audioWrittenPass_{0};  // the pass whose first block is in the converter
    // The last pull, published by the pulling thread; the count is odd while it writes.
    std::atomic<uint64_t> pullSeq_{0}, pullPass_{0}, pullOutputFrames_{0}, pullSkippedBytes_{0}, pullFrames_{0};
    std::atomic<double> pulledAt_{0};
    uint64_t driftSeenSeq_ = 0;  // render lock
    int driftRun_ = 0;           // pulls in a row out of step the same way
    double driftSmallest_ = 0;   // the smallest lead of that run (seconds; < 0: behind)

    std::mutex propertyLock_;
    Ref<KXMoviePlaybackTimeCalc> avfTimeCalc_;
    Ref<KXMoviePlaybackTimeCalc> idealTimeCalc_;
    bool wantsBlackFrame_ = true;
    double prerollRate_ = 1.0;
    double prerollStartTime_ = 0;
    double lastRate_ = 1.0;
    double lastVolume_ = 1.0;
    double durationInSeconds_ = 0;
    double fps_ = 0;
    gfx::Size naturalSize_{16, 9};
    gfx::Size presentationSize_{0, 0};
    int64_t loopMode_ = kLoopModeLoop;
    bool reverse_ = false;
    bool reachedEnd_ = false;
    bool videoWaitingForTimeSeek_ = false;
    bool audioWaitingForTimeSeek_ = false;
    bool audioOnly_ = false;
    bool loadingInProgress_ = false;
    int playerStatus_ = 0;
    uint64_t lastLoopCount_ = 0;
    std::string lastError_;
    AudioStreamBasicDescription targetFormat_{};
    AudioStreamBasicDescription movieAudioFormat_{};
    std::string audioOutputDeviceUniqueID_;
    uint32_t audioChannelOffset_ = 0;
    bool useDefaultAudioDevice_ = true;
    uint32_t outputAudioBufferSize_ = 0;
    double systemSampleRate_ = 48000;

    std::mutex delegateLock_;
    WeakRef<Object> delegate_;
    bool delegateConformsToAVFPlayerHolder_ = false;
    bool delegateConformsToTimeBasedPlayer_ = false;
};
