#pragma once
// The displays of the X server as library items, and the "/DisplayInputs" directory that lists
// them. A display item's path is "Display <n>", n its screen's place in the screen list (main
// screen first); it reads as missing while the project has no display input of that ID.

#include <string>
#include <vector>

#include "app/library/live/KXDeviceBoundFile.h"
#include "app/library/live/KXLiveSourceDirectory.h"

inline constexpr const char* kDisplayInputDevicesReloadedNotification = "DisplayInputDevicesReloaded";

class KXDisplayInputFile : public KXDeviceBoundFile {
public:
    static KXFileClass fileClass();
    static Ref<KXDisplayInputFile> createWithPath(const std::string& path);
    // "Display 0", "Display 1", ... for the screens of the X server; none without one.
    static std::vector<std::string> displayInputIDs();

    void generalInit() override;
    void threadedLoadMethod() override;
    Ref<KXFile> parent() override;
    // Whether the project has a display input of the item's ID.
    bool devicePresent() const override;
    // The project's display input with the item's ID; nullptr without one.
    Ref<LiveInput> videoInput() const override;

protected:
    KXDisplayInputFile() = default;
    friend struct ::ObjectFactory;
};

class KXDisplayInputFileManager : public KXLiveSourceDirectory {
public:
    static constexpr const char* kPath = "/DisplayInputs";
    static KXFileClass fileClass();
    static Ref<KXDisplayInputFileManager> createWithPath(const std::string& path);
    void generalInit() override;
    void unload() override;
    void fileDidLoad(const Ref<KXFile>& item) override { fileDidChange(item); }
    void fileDidChange(const Ref<KXFile>& item) override;
    std::string emptyDirectoryString() const override { return "No Display Inputs Available"; }

protected:
    KXDisplayInputFileManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override { return KXDisplayInputFile::displayInputIDs(); }
    int64_t itemType() const override { return kxfiletype::DisplayInput; }
    Texts texts() const override;
    bool keepsItemsLoaded() const override { return false; }
};
