#pragma once
// Windows of other applications as library items: "/kWindowsInputs" holds one directory per
// application with capturable windows, each holding one item per window. Read from the
// window system's top-level windows; with no window system both levels are empty.

#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/render/taps/TapCarrierProtocol.h"
#include "app/video_io/LiveInput.h"

class KXWindowInputFileManager : public KXLiveSourceDirectory {
public:
    static constexpr const char* kTopPath = "/kWindowsInputs";
    static KXFileClass fileClass();
    static Ref<KXWindowInputFileManager> createWithPath(const std::string& path);
    void generalInit() override;
    void refresh() override;
    bool isTop() const { return filePath() == kTopPath; }
    std::string emptyDirectoryString() const override;
    Ref<KXFile> parent() override;

protected:
    KXWindowInputFileManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override;
    int64_t itemType() const override;
    Texts texts() const override;
    bool keepsItemsLoaded() const override { return isTop(); }
};

// A window item plays through its window input's tap: loading it starts the input while window
// capture is on (the item reads as missing while it is off or the window is gone).
class KXWindowInputFile : public KXFile, public TapCarrierProtocol {
public:
    static KXFileClass fileClass();
    static Ref<KXWindowInputFile> createWithPath(const std::string& path);
    // "<application>-<title>", the name the item and its path carry.
    static std::string inputName(const std::string& application, const std::string& title);

    void generalInit() override;
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool allowAutomaticRelinking() const override { return false; }
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    void threadedLoadMethod() override;
    void refresh() override;
    void unload() override;
    // The project's window input of the item (by name, else by window number); nullptr while
    // window capture is off or the window is gone.
    Ref<LiveInput> windowInput() const;
    // The input's in-app name: the tap a layer's player binds to.
    std::optional<std::string> receiverName() const override;
    // The window-system number of the window, 0 while it is not found.
    int32_t winNum() const { return winNum_.load(); }
    void setWinNum(int32_t n) { winNum_.store(n); }

protected:
    KXWindowInputFile() = default;
    friend struct ::ObjectFactory;

private:
    // Finds the window by name; answers whether it exists.
    bool findWindow();
    std::atomic<int32_t> winNum_{0};
};
