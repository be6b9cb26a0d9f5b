#pragma once
// Windows of other applications as library items, read from the project's window inputs:
// "/kWindowsInputs" holds one directory per application with window inputs, each holding one
// item per window input. Both levels follow the window-capture switch of the video inputs:
// while capture is off they list nothing and no window item finds its input.

#include <mutex>
#include <vector>

#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/TapCarrierProtocol.h"
#include "app/video_io/LiveInput.h"

class KXWindowInputFileManager : public KXLiveSourceDirectory {
public:
    static constexpr const char* kTopPath = "/kWindowsInputs";
    static KXFileClass fileClass();
    static Ref<KXWindowInputFileManager> createWithPath(const std::string& path);
    // Whether window capture is switched on in the video inputs.
    static bool windowCaptureRunning();
    void generalInit() override;
    // Its items lose it and refresh, and go to the purge.
    void unload() override;
    bool isTop() const { return filePath() == kTopPath; }
    std::string emptyDirectoryString() const override;
    Ref<KXFile> parent() override;
    void fileDidLoad(const Ref<KXFile>& item) override { fileDidChange(item); }
    // Passed on for the items it holds.
    void fileDidChange(const Ref<KXFile>& item) override;

protected:
    KXWindowInputFileManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override;
    int64_t itemType() const override;
    Texts texts() const override;
    bool keepsItemsLoaded() const override { return isTop(); }
    // Each listed item takes its application's or window's name and refreshes.
    void itemsListed(const std::vector<Ref<KXFile>>& items) override;
};

// A window item plays through its window input's tap: loading it switches the input on and
// binds a consumer to the tap; unloading switches the input off unless the user keeps it on.
class KXWindowInputFile : public KXFile, public TapCarrierProtocol {
public:
    static KXFileClass fileClass();
    static Ref<KXWindowInputFile> createWithPath(const std::string& path);

    void generalInit() override;
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool allowAutomaticRelinking() const override { return false; }
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    void threadedLoadMethod() override;
    void refresh() override;
    void unload() override;
    void prepareToBeDeleted() override;
    // The window input whose in-app name is the display name, else the one of the path's
    // application with the item's window number; nullptr while window capture is off.
    Ref<LiveInput> windowInput() const;
    // The consumer bound to the input's tap: made by loading, dropped by a refresh that finds
    // no input.
    Ref<KXTapReceive> receiver() const;
    // The name of the tap the consumer is bound to; nullopt without a bound consumer.
    std::optional<std::string> receiverName() const override;
    // The window-system number of the window, from its input.
    int32_t winNum() const { return winNum_.load(); }
    void setWinNum(int32_t n) { winNum_.store(n); }

protected:
    KXWindowInputFile() = default;
    friend struct ::ObjectFactory;

private:
    // Stores the status, with the stop glyph while it is missing.
    void store(int64_t status);
    void dropReceiver();
    mutable std::mutex receiverLock_;
    Ref<KXTapReceive> receiver_;
    std::atomic<int32_t> winNum_{0};
    NotificationToken nameToken_;
};
