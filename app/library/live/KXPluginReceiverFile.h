#pragma once
// Items for the image taps that control plug-ins publish, and the "/Plugins" directory that
// lists them. An item's path is its tap's name; while loaded it holds a consumer bound to that
// name and reads as missing while no tap has it.

#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/library/live/KXTapBoundFile.h"

class KXPluginReceiverFile : public KXTapBoundFile {
public:
    static KXFileClass fileClass();
    static Ref<KXPluginReceiverFile> createWithPath(const std::string& path);

    void generalInit() override;
    Ref<KXFile> parent() override;
    void threadedLoadMethod() override;
    void refresh() override;

protected:
    KXPluginReceiverFile() = default;
    friend struct ::ObjectFactory;
};

class KXPluginReceiverFileManager : public KXLiveSourceDirectory {
public:
    static KXFileClass fileClass();
    static Ref<KXPluginReceiverFileManager> createWithPath(const std::string& path);
    void generalInit() override;
    void refresh() override;
    std::string emptyDirectoryString() const override {
        return "No Image Plugins Active - See Plugins Section of Workspace Manager";
    }

protected:
    KXPluginReceiverFileManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override;
    int64_t itemType() const override { return kxfiletype::PluginReceiver; }
    Texts texts() const override;
};
