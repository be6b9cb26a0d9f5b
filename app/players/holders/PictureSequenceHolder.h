#pragma once
// Holders that play an animated GIF or the pages of a PDF like a movie: a playback clock plus a
// player item that makes the frame for a media time. No audio. While the clock stays inside one
// frame the same buffer is handed out again; a new picture is made only when the time leaves it.
// The end is reported once per end reached while playing (rate not 0).
//
// Locks: the render lock (recursive) guards the item; the property lock guards the clock, the
// last frame and the flags. The delegate is called outside both.

#include <mutex>
#include <string>
#include <vector>

#include "app/players/holders/PictureSequenceItem.h"
#include "app/players/holders/TimeBasedMediaPlayerProtocol.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"

class PictureSequenceHolder : public Object, public TimeBasedMediaPlayerProtocol {
public:
    void prepareToBeDeleted() override;

    void setDelegate(const Ref<Object>& delegate) override;
    bool loadFileAtURL(const std::string& url) override;
    bool loadFileAtPath(const std::string& path) override { return loadFileAtURL(path); }
    bool loadAsset(const Ref<media::MediaAsset>&) override { return false; }
    bool preroll() override { return true; }
    bool prerollWithRate(double, double) override { return true; }
    void renderUpkeep() override;
    bool wantsBlackFrame() override;
    Ref<KXBuffer> allocBufferWithTexCache(const Ref<media::TextureCache>& texCache) override;
    double currentTime() override;
    void seekToTime(double seconds) override;
    double startTime() override;
    void setStartTime(double seconds) override;
    double endTime() override;
    void setEndTime(double seconds) override;
    int64_t loopMode() override;
    void setLoopMode(int64_t mode) override;
    double rate() override;
    void setRate(double rate) override;
    double volume() override { return 0; }
    void setVolume(double) override {}
    media::MediaTime duration() override;
    double durationInSeconds() override;
    double fps() override;
    gfx::Size presentationSize() override;
    AudioStreamBasicDescription audioStreamBasicDescription() override { return {}; }
    void setAudioOutputDeviceUniqueID(const std::string&) override {}
    void setAudioStreamBasicDescription(const AudioStreamBasicDescription&) override {}
    uint32_t audioChannelOffset() override { return 0; }
    void setAudioChannelOffset(uint32_t) override {}
    bool useDefaultAudioDevice() override { return true; }
    void setUseDefaultAudioDevice(bool) override {}
    void writeOutputToAudioBuffer(KXAudioBufferList*) override {}
    void setOutputAudioBufferSize(uint32_t) override {}
    double systemSampleRate() override { return 0; }
    void setSystemSampleRate(double) override {}
    double idealNormalizedCurrentTime() override;
    double idealCurrentTimeInSeconds() override;
    bool loopReverseFlag() override;
    void resetReverseFlag() override {}
    // A KXGIFPlayerItem / KXPDFPlayerItem of this holder's kind, or nullptr; true when installed.
    bool loadPlayerItem(const Ref<Object>& item) override;

    // Installs an item (nullptr empties the holder).
    void setPlayerItem(const Ref<KXPictureSequenceItem>& item);
    Ref<KXPictureSequenceItem> playerItem();
    // Pictures are kept within this (the largest texture, or for PDF pages the canvas).
    void setMaxPictureSize(gfx::Size size);
    // The reason the last load failed ("" when none).
    std::string lastError();

protected:
    PictureSequenceHolder();
    virtual Ref<KXPictureSequenceItem> _makeItem(const std::string& path, gfx::Size bound) = 0;
    virtual bool _accepts(const Ref<Object>& item) const = 0;
    virtual void _tellLoaded(Object* delegate, const std::string& path) = 0;

private:
    // Caller holds the property lock: starts end detection afresh from the clock's position.
    void _rebaseEnd();

    std::recursive_mutex renderLock_;
    Ref<KXPictureSequenceItem> playerItem_;
    gfx::Size maxPictureSize_{0, 0};

    std::mutex propertyLock_;
    Ref<KXMoviePlaybackTimeCalc> timeCalc_;
    bool wantsBlackFrame_ = true;
    uint64_t loopCount_ = 0;
    bool endReported_ = false;
    Ref<KXPictureFrame> lastFrame_;
    std::string lastError_;

    std::mutex delegateLock_;
    WeakRef<Object> delegate_;
};

class GIFPlayerHolderDelegate {
public:
    virtual ~GIFPlayerHolderDelegate() = default;
    virtual void gifPlayerHolderFinishedLoadingFileAtPath(Object* holder, const std::string& path) = 0;
};

class PDFPlayerHolderDelegate {
public:
    virtual ~PDFPlayerHolderDelegate() = default;
    virtual void pdfPlayerHolderFinishedLoadingFileAtPath(Object* holder, const std::string& path) = 0;
};

class GIFPlayerHolder : public PictureSequenceHolder {
    friend struct ::ObjectFactory;

public:
    static Ref<GIFPlayerHolder> init();
    static Ref<GIFPlayerHolder> initWithURL(const std::string& url);
    static std::vector<std::string> supportedFileExtensions() { return {"gif"}; }
    bool isGIFPlayerHolder() const override { return true; }

protected:
    GIFPlayerHolder() = default;
    Ref<KXPictureSequenceItem> _makeItem(const std::string& path, gfx::Size bound) override;
    bool _accepts(const Ref<Object>& item) const override;
    void _tellLoaded(Object* delegate, const std::string& path) override;
};

class PDFPlayerHolder : public PictureSequenceHolder {
    friend struct ::ObjectFactory;

public:
    static Ref<PDFPlayerHolder> init();
    static Ref<PDFPlayerHolder> initWithURL(const std::string& url);
    static std::vector<std::string> supportedFileExtensions() { return {"pdf"}; }
    bool isPDFPlayerHolder() const override { return true; }
    double fps() override { return 8.0; }

protected:
    PDFPlayerHolder() = default;
    Ref<KXPictureSequenceItem> _makeItem(const std::string& path, gfx::Size bound) override;
    bool _accepts(const Ref<Object>& item) const override;
    void _tellLoaded(Object* delegate, const std::string& path) override;
};
