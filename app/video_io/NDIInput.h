#pragma once
// A network-video source as a live input. The input is made when the finder announces its
// source and dropped when the source goes (NDIVidInputsCtrlr); while started its receiver's
// frames are published on the input's tap at once (no copy beyond the upload). The source's
// audio feeds the input's audio device (chosen by audio users like a sound card) and an
// audio-kit input node that the tab's play-through routes to an output.
//
// Its unique ID is its in-app name (the project keys the tab's snapshot by it). The source
// name (deviceName) is what the finder reports; in-app names are made from it (cleaned, at
// most 255 bytes, unique across all kinds). Receiver callbacks arrive on the kit's thread.

#include <atomic>

#include "app/video_io/LiveInput.h"
#include "kits/audiokit/KXAudioInputNode.h"
#include "kits/audiokit/KXAudioPlayThru.h"
#include "platform/ndi/KXNDIKit.h"

class KXLiveAudioSource;
class KXNDIAudioDevice;
class NDIInputController;

inline constexpr const char* kNDIInputRunningChangedNotification = "kNDIInputRunningChangedNotification";

class NDIInput : public LiveInput, public KXNDIClientDelegate {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMaxNameBytes = 255;
    // The audio-kit node type of network sources.
    static constexpr int64_t kAudioNodeType = 32;
    // Main thread (the tab is made with it).
    static Ref<NDIInput> initWithServerName(const std::string& sourceName);

    LiveInputKind kind() const override { return LiveInputKind::NDI; }
    std::string uniqueID() const override { return JEXOName(); }
    void setRGBFlag(bool rgb);
    bool rgbFlag() const;
    const Ref<KXNDIClient>& ndiClient() const { return client_; }
    Ref<KXNDIAudioDevice> audioDevice() const { return audioDevice_.get(); }
    Ref<KXAudioInputNode> audioInputNode() const { return inputNode_.get(); }
    Ref<KXAudioPlayThru> audioPlayThru() const { return playThru_.get(); }
    Ref<NDIInputController> controller() const { return controller_.get(); }
    uint64_t framesPublished() const { return published_.load(); }
    uint64_t audioBlocksDelivered() const { return audioBlocks_.load(); }

    // The tab's snapshot ("enabled", "rgb", the play-through controls).
    Value createSnapshot() const override;
    void loadSnapshot(const Value& snapshot) override;

    void clientHasNewVideoFrame(KXNDIClient* client) override;
    void clientHasNewAudioBufferList(KXNDIClient* client) override;
    void prepareToBeDeleted() override;

protected:
    explicit NDIInput(const std::string& sourceName) : LiveInput(sourceName) {}
    const char* runningChangedNotification() const override { return kNDIInputRunningChangedNotification; }
    bool startSource(const Ref<KXTapSend>& tap) override;
    void stopSource() override;
    Ref<KXTapSend> makeTap(const std::string& name) override;

private:
    void setUp();

    Ref<KXNDIClient> client_ = KXNDIClient::make();
    LockedValue<Ref<KXTapSend>> liveTap_;
    LockedValue<Ref<KXNDIAudioDevice>> audioDevice_;
    LockedValue<Ref<KXAudioInputNode>> inputNode_;
    LockedValue<Ref<KXAudioPlayThru>> playThru_;
    LockedValue<Ref<NDIInputController>> controller_;
    // The input node's format and buffer (frames per channel) since the last start.
    std::mutex audioLock_;
    bool audioFirstBuffer_ = false;
    AudioStreamBasicDescription nodeFormat_;
    uint32_t nodeFrames_ = 0;
    std::atomic<uint64_t> published_{0}, audioBlocks_{0};
    std::shared_ptr<KXLiveAudioSource> face_;
};
