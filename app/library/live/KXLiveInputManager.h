#pragma once
// "Live Inputs": the capture devices present (V4L2 video capture nodes) as library items.
// A device item's path is its unique ID; it reads as missing while no device has that ID.

#include "app/library/live/KXDeviceBoundFile.h"
#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/media/CaptureDevices.h"

class KXLiveInputDevice : public KXDeviceBoundFile {
public:
    static KXFileClass fileClass();
    static Ref<KXLiveInputDevice> createWithPath(const std::string& path);

    void generalInit() override;
    Ref<KXFile> parent() override;
    // The device node of the item's ID, empty when the device is gone.
    std::string deviceNode() const;
    bool devicePresent() const override { return !deviceNode().empty(); }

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
    Texts texts() const override;
    bool keepsItemsLoaded() const override { return false; }
};
