#pragma once
// "Live Inputs": the project's capture inputs (without a video-input list, the V4L2 capture
// nodes present) as library items. A device item's path is its input's unique ID; it reads as
// missing while no input has that ID, and a player that wants it ready starts the input.

#include "app/library/live/KXDeviceBoundFile.h"
#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/render/taps/TapCarrierProtocol.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/media/CaptureDevices.h"

class KXLiveInputDevice : public KXDeviceBoundFile, public TapCarrierProtocol {
public:
    static KXFileClass fileClass();
    static Ref<KXLiveInputDevice> createWithPath(const std::string& path);

    void generalInit() override;
    void prepareToBeDeleted() override;
    Ref<KXFile> parent() override;
    // The project's capture input with the item's ID, looked up anew each time; nullptr without
    // one (or without a video-input list).
    Ref<LiveInput> videoInput() const;
    // The device node of the item's ID, empty when the device is gone.
    std::string deviceNode() const;
    // The project's input is there, or, without a video-input list, the device.
    bool devicePresent() const override;
    // The input's in-app name: the tap a layer's player binds to.
    std::optional<std::string> receiverName() const override;
    // A player wants the item ready: the input starts.
    bool threadedCacheMethod() override;

protected:
    KXLiveInputDevice() = default;
    friend struct ::ObjectFactory;

private:
    NotificationToken runningToken_;
};

class KXLiveInputManager : public KXLiveSourceDirectory {
public:
    static KXFileClass fileClass();
    static Ref<KXLiveInputManager> createWithPath(const std::string& path);
    void generalInit() override;
    void refresh() override;
    std::string emptyDirectoryString() const override { return "No Video Digitizers Found"; }

protected:
    KXLiveInputManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override;
    int64_t itemType() const override { return kxfiletype::LiveInput; }
    Texts texts() const override;
    bool keepsItemsLoaded() const override { return false; }
};
