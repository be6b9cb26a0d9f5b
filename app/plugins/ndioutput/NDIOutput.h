#pragma once
// The NDI® output ("NDI® Output" in the plug-in list): sends one tap as the network source
// "JEXO-<plug-in name>" (renamed with the plug-in), cropped, resized and paced as its options
// say, with the sound of one audio input device in blocks of 1/30 s. A black-out button sends
// black, a mute button silence. The tap and audio pop-ups and both buttons are item models the
// plug-in owns (its panel shows them), so receivers and the inspector reach them.
//
// Threads: frames arrive on the tap's producer thread, audio on the device's thread, controls
// on the main thread. A newly bound tap's held frame is sent from the plug-in's own serial queue
// (the tap's locks may be held where the binding is told), so a still tap is seen at once; held
// and rendered frames go out one at a time under sendLock_. localLock_ guards the sender's
// replacement; audioLock_ the device, its relay and the pending samples; the relay is detached
// under it before the plug-in goes, so a device never delivers into a torn-down plug-in. During
// a preset restore no frames are sent.

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "app/audio/KXAudioDevice.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/ndioutput/NDIOutputOptions.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "kits/glkit/FPSThrottler.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ndi/KXNDIKit.h"

class ButtonUIObject;
class PopUpButtonUIObject;

class NDIOutput : public KXPlugin, public TapReceiveDelegateProtocol, public TapReceiveEveryFrameDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kNone = "<None>";
    static constexpr const char* kDefault = "<Default>";
    static constexpr double kAudioFPS = 30;
    static Ref<NDIOutput> make();
    static std::string senderNameFor(const std::string& pluginName) { return "JEXO-" + pluginName; }
    // Bytes of one 1/30-s output block of 32-bit float samples for an input format (whatever
    // its own sample size).
    static size_t outputBufferBytesFor(const AudioStreamBasicDescription& input);

    void setPluginName(const std::string& name) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    // Bound to a tap: the frame it holds goes out (queued), unless a rendered one came first.
    void tapReceiveChanged(KXTapReceive& receiver) override;
    void tapReceivedNewFrame(KXTapReceive& receiver) override;
    // The buttons' actions; a call from elsewhere also sets the button.
    void blackOutButtonUsed(bool on);
    void muteButtonUsed(bool on);
    const Ref<PopUpButtonUIObject>& tapPopUpButton() const { return tapPopUp_; }
    const Ref<ButtonUIObject>& blackOutButton() const { return blackOutButton_; }
    const Ref<PopUpButtonUIObject>& audioRxrPopUpButton() const { return audioPopUp_; }
    const Ref<ButtonUIObject>& muteButton() const { return muteButton_; }
    // Refills the tap and audio pop-ups and shows the current choices. Main thread.
    void updateMenus();
    // A title of the audio menu (nullopt or "<None>": no audio).
    void chooseAudioDevice(const std::optional<std::string>& title);
    std::optional<std::string> preferredAudioDeviceName() const;
    // "<None>", "<Default>" and the input devices' names; empty without input devices.
    static std::vector<std::string> audioMenuTitles();
    void audioDevicesChanged();

    // From the options.
    void setAlpha(bool on);
    void setRGBFlag(bool on);
    bool rgbFlag() const;
    void setThrottleFPS(bool on);
    void setTargetFPS(double fps);

    const Ref<NDIOutputOptions>& options() const { return opts_; }
    const Ref<KXTapReceive>& tapReceiver() const { return rTap_; }
    Ref<KXNDIServer> sender() const;
    Ref<KXAudioDevice> attachedAudioDevice() const;
    bool blackOut() const { return black_.load(); }
    bool muted() const { return mute_.load(); }
    uint64_t framesSent() const { return framesSent_.load(); }
    uint64_t audioBlocksSent() const { return audioBlocks_.load(); }
    // The window's controls follow the plug-in (main thread).
    void setPanelRefresh(std::function<void()> refresh);

    void presetStarted(bool restoring) { restoringPreset_.store(restoring); }
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setInspected(bool inspected) override;
    void prepareToBeDeleted() override;

protected:
    NDIOutput();

private:
    struct AudioRelay;
    void attachAudio();
    void audioReceived(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer);
    void refreshPanel();
    // Crops, resizes and sends one frame of the tap, one at a time (a held frame only while no
    // frame went out since unlessSentSince was read).
    void sendTapsFrame(Ref<KXBuffer> buffer, std::optional<uint64_t> unlessSentSince = std::nullopt);
    void sendHeldFrame(uint64_t sentWhenBound);

    Ref<NDIOutputOptions> opts_ = NDIOutputOptions::make();
    Ref<KXTapReceive> rTap_;
    Ref<FPSThrottler> throttler_ = FPSThrottler::make();
    Ref<dispatch::Queue> heldFrameQueue_ = dispatch::Queue::createSerial("NDIOutputHeldFrame");
    std::mutex sendLock_;
    mutable std::mutex localLock_;
    Ref<KXNDIServer> output_;
    std::atomic<bool> restoringPreset_{false}, black_{false}, mute_{false};
    std::atomic<uint64_t> framesSent_{0}, audioBlocks_{0};
    mutable std::mutex audioLock_;
    std::optional<std::string> preferred_;
    Ref<KXAudioDevice> device_;
    std::shared_ptr<AudioRelay> relay_;
    bool deviceWasDisconnected_ = false;
    std::vector<float> pending_;  // interleaved, not yet sent
    uint32_t pendingChannels_ = 0;
    double pendingRate_ = 0;
    std::mutex panelLock_;
    std::function<void()> panelRefresh_;
    Ref<PopUpButtonUIObject> tapPopUp_, audioPopUp_;  // made with the plug-in, never replaced
    Ref<ButtonUIObject> blackOutButton_, muteButton_;
    std::vector<NotificationToken> observers_;
};
