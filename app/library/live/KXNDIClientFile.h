#pragma once
// Network-video sources in the media library: "/NDI®" lists the project's NDI inputs, each as
// an item whose path is the input's in-app name (its tap's name). An item behaves as a
// frame-sharing item (a consumer bound to the tap while loaded), but reads as missing while no
// NDI input has its name, and a player that wants it ready starts the input.

#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/library/live/KXSyphonServerFile.h"

class KXNDIClientFile : public KXSyphonServerFile {
public:
    static KXFileClass fileClass();
    static Ref<KXNDIClientFile> createWithPath(const std::string& path);

    void generalInit() override;
    Ref<KXFile> parent() override;
    bool threadedCacheMethod() override;
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    void prepareToBeDeleted() override;

protected:
    KXNDIClientFile() = default;
    friend struct ::ObjectFactory;
    bool sourcePresent() const override;

private:
    NotificationToken reloadToken_;
};

class KXNDIClientFileManager : public KXLiveSourceDirectory {
public:
    static constexpr const char* kPath = "/NDI\u00ae";
    static KXFileClass fileClass();
    static Ref<KXNDIClientFileManager> createWithPath(const std::string& path);
    void generalInit() override;
    std::string emptyDirectoryString() const override { return "No NDI\u00ae Servers Discovered"; }

protected:
    KXNDIClientFileManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override;
    int64_t itemType() const override { return kxfiletype::NDIClient; }
    Texts texts() const override;
};
