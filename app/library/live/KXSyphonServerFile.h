#pragma once
// Items for the taps into which frames shared by other applications are received, and the
// "/Syphon" directory that lists them. An item's path is its tap's name; while loaded it holds
// a consumer bound to that name and reads as missing while no tap has it.

#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/library/live/KXTapBoundFile.h"

class KXSyphonServerFile : public KXTapBoundFile {
public:
    static KXFileClass fileClass();
    static Ref<KXSyphonServerFile> createWithPath(const std::string& path);

    void generalInit() override;
    Ref<KXFile> parent() override;
    void loadSnapshot(const Value& snap) override;
    void updateStatus() override;
    // An unload queued before the source went leaves the item missing, not ready to load.
    void unload() override;
    void refresh() override;
    void threadedLoadMethod() override;
    // The bound tap's name while the item has a consumer, else nullopt.
    std::optional<std::string> receiverName() const override;

protected:
    KXSyphonServerFile() = default;
    // Whether the source of the item is there (here: a tap of the item's name).
    virtual bool sourcePresent() const { return bool(KXTapSend::findTapNamed(fileName())); }
    friend struct ::ObjectFactory;
};

class KXSyphonFileManager : public KXLiveSourceDirectory {
public:
    static KXFileClass fileClass();
    static Ref<KXSyphonFileManager> createWithPath(const std::string& path);
    void generalInit() override;
    std::string emptyDirectoryString() const override { return "No Syphon Servers Discovered"; }

protected:
    KXSyphonFileManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override;
    int64_t itemType() const override { return kxfiletype::SyphonServer; }
    Texts texts() const override;
};
