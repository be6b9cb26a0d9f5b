#pragma once
// The capture-card output ("BlackMagic Output" in the plug-in list): plays one tap out on a
// card's output in a chosen mode ("<DISABLED>" switches it off), cut by a crop rectangle
// ("Crop Video Src") and black while black-out is on. No audio is sent. The tap, device and
// mode pop-ups and "Black" are item controls: their receivers, senders and presets are saved
// with the plug-in ("devicePUB" and "modePUB" of older projects, an id and a mode code, still
// load).
//
// Threads: frames arrive on the tap's producer thread; the crop element's pixel size follows
// the source on the main thread. Kit notices (any thread) rebuild the device menu on the main
// thread. localLock_ guards the device in use, so a frame never reaches a device that is being
// replaced. During a preset restore no frames are sent.

#include <atomic>
#include <mutex>

#include "app/elements/rectangle/RectangleElement.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "platform/blackmagic/KXBlackmagicKit.h"

class ButtonUIObject;
class PopUpButtonUIObject;

class BlackMagicOutput : public KXPlugin,
                         public TapReceiveDelegateProtocol,
                         public TapReceiveEveryFrameDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kDisabled = "<DISABLED>";
    static Ref<BlackMagicOutput> make();

    void tapReceiveChanged(KXTapReceive&) override {}
    void tapReceivedNewFrame(KXTapReceive& receiver) override;
    void blackOutButtonUsed(bool on);
    // The device of that topological ID (nothing for 0 or less, an unknown one, or the one in
    // use); the new device plays nothing until a mode is chosen.
    void chooseDevice(int64_t topologicalID);
    // A mode code of the device in use (0 switches it off); a refused mode leaves it off.
    void chooseMode(uint32_t mode);
    Ref<KXBMOutput> device() const;
    const Ref<KXTapReceive>& tapReceiver() const { return rTap_; }
    const Ref<PopUpButtonUIObject>& tapPopUpButton() const { return tapPopUp_; }
    const Ref<PopUpButtonUIObject>& devicePUB() const { return devicePopUp_; }
    const Ref<PopUpButtonUIObject>& modePUB() const { return modePopUp_; }
    const Ref<ButtonUIObject>& blackOutButton() const { return blackOutButton_; }
    const Ref<RectangleElement>& cropElement() const { return crop_; }
    uint64_t framesPlayed() const { return played_.load(); }

    // The device menu ("<name> / <unique name>") and the mode menu, each refilled keeping its
    // items' settings and showing the device and mode in use (the tap receiver keeps the tap
    // menu filled). Any thread: the menus are models.
    void populateDevices();
    void populateModes();
    // The pop-ups' actions (any thread): the device or mode of the chosen title.
    void devicePUBUsed();
    void modePUBUsed();

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    void prepareToBeDeleted() override;

protected:
    BlackMagicOutput();

private:
    void deviceWillGo(const Ref<KXBMOutput>& output);

    Ref<KXTapReceive> rTap_;
    Ref<RectangleElement> crop_ = RectangleElement::make();
    // Made with the plug-in (its panel shows them), never replaced.
    Ref<PopUpButtonUIObject> tapPopUp_, devicePopUp_, modePopUp_;
    Ref<ButtonUIObject> blackOutButton_;
    Ref<TapPopUpProtocol> tapAdapter_;
    mutable std::mutex localLock_;
    Ref<KXBMOutput> output_;
    std::atomic<bool> restoringPreset_{false}, black_{false};
    std::atomic<uint64_t> played_{0};
    std::atomic<int64_t> cropSize_{0};  // width << 32 | height last given to the element
    std::vector<NotificationToken> observers_;
};
