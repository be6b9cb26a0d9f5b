#pragma once
// "Live Inputs": the project's capture inputs (without a video-input list, the V4L2 capture
// nodes present), then its capture-card inputs (KXBlackMagicInputFile), as library items. A device item's path is its input's unique ID; it reads as
// missing while no input has that ID, and a player that wants it ready starts the input.

#include "app/library/live/KXDeviceBoundFile.h"
#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/media/CaptureDevices.h"

class KXLiveInputDevice : public KXDeviceBoundFile {
public:
    static KXFileClass fileClass();
    static Ref<KXLiveInputDevice> createWithPath(const std::string& path);

    void generalInit() override;
    // Takes the input's in-app name as display name.
    void threadedLoadMethod() override;
    Ref<KXFile> parent() override;
    // The project's capture input with the item's ID; nullptr without one (or without a
    // video-input list).
    Ref<LiveInput> videoInput() const override;
    // The device node of the item's ID, empty when the device is gone.
    std::string deviceNode() const;
    // The project's input is there, or, without a video-input list, the device.
    bool devicePresent() const override;

protected:
    KXLiveInputDevice() = default;
    friend struct ::ObjectFactory;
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
    std::vector<std::pair<std::string, int64_t>> typedSources() const override;
    Texts texts() const override;
    bool keepsItemsLoaded() const override { return false; }
};
