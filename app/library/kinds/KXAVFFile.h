#pragma once
// Movie and sound files (QuickTime, MPEG-4, AVI, MP3, WAVE, AIFF; Hap movies too). A load
// probes the file once: duration, frame size, rate, codecs and chapters. Its 256-pixel
// thumbnail is made only once a view asks for it (iconForDisplay). Cached (status 12), the item
// pre-rolls a player holder at its clip's in-point so a movie source can take it over
// (trySetPreloadDelegate).

#include <atomic>
#include <mutex>

#include "app/library/items/KXFile.h"
#include "app/library/kinds/KXPreloadedPlayerHolder.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"

namespace media {
class MediaAsset;
}

class KXAVFFile : public KXFile {
public:
    using HolderRef = std::shared_ptr<KXPreloadedPlayerHolder>;
    // Makes an empty holder; installed by the players subsystem.
    static Hook<HolderRef()> playerHolderFactory;
    // The output sample rate given to pre-rolled holders (0: none); installed by the audio side.
    static Hook<double()> defaultOutputSampleRate;

    static KXFileClass fileClass();
    static Ref<KXAVFFile> createWithPath(const std::string& path);
    static Ref<KXAVFFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    // The video codec name for a four-character code ("Uncompressed" for an empty code).
    static std::string videoCodecName(const std::string& fourCC);
    static std::string audioCodecName(const std::string& fourCC);

    void generalInit() override;
    void threadedLoadMethod() override;
    void iconWanted() override;
    bool threadedCacheMethod() override;
    bool finishCacheMethod() override;
    void clearCache() override;
    void unload() override;
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    int64_t sizingMode() const override { return -1; }

    // Hands the pre-rolled holder to a movie source (nullptr lets it go again).
    bool trySetPreloadDelegate(const Ref<Object>& delegate);
    HolderRef playerHolder() const;
    Ref<media::MediaAsset> avAsset() const;
    // The reason the last load could not read the file; empty after a good load.
    std::string loadError() const;
    std::string videoCodec() const;
    int audioChannels() const;
    // The frames decoded for thumbnails by every item so far (for tests).
    static uint64_t thumbnailDecodes();
    // The one queue, for the process, on which thumbnails asked for after a load are made, one at
    // a time; the exit waits for those queued, and a quit (scanguard::stop) makes no more.
    static const Ref<dispatch::Queue>& thumbnailQueue();

protected:
    KXAVFFile() = default;
    friend struct ::ObjectFactory;

private:
    // Sets the thumbnail from the thumbnail cache or, with none there, from a frame of the
    // load's open asset (nullptr: of a file opened for it, since a read item's asset may be lent
    // to a player meanwhile).
    void makeIcon(Ref<media::MediaAsset> asset);
    void makeIconLater();
    std::vector<Ref<KXFile>> clipsWantingCache();

    mutable std::mutex holderLock_;  // the holder, its claimant and the asset
    HolderRef playerHolder_;
    Ref<media::MediaAsset> avAsset_;
    int preloadFailAttempts_ = 0;
    Ref<Object> preloadDelegate_;
    std::string loadError_;
    std::string videoCodec_;
    int audioChannels_ = 0;
    std::mutex iconMakeLock_;              // one thumbnail at a time, and no closing of the asset meanwhile
    std::atomic<bool> iconWanted_{false};  // a view showed the item
    std::atomic<bool> probed_{false};      // the current load has read the file's facts
    std::atomic<bool> iconTaken_{false};   // the current load's thumbnail is made or being made
};
