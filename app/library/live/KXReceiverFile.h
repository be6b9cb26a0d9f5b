#pragma once
// Items for the video taps of the canvas, layers and groups, and the "/Layers" directory
// that lists them. An item's path is its tap's name; while loaded it holds a consumer bound
// to that name, follows the tap through renames and reads as missing while no tap has it.

#include "app/library/live/KXLiveSourceDirectory.h"
#include "app/library/live/KXTapBoundFile.h"

class KXReceiverFile : public KXTapBoundFile {
public:
    static KXFileClass fileClass();
    static Ref<KXReceiverFile> createWithPath(const std::string& path);

    void generalInit() override;
    Ref<KXFile> parent() override;

    void threadedLoadMethod() override;
    void refresh() override;

protected:
    KXReceiverFile() = default;
    friend struct ::ObjectFactory;
};

class KXReceiverFileManager : public KXLiveSourceDirectory {
public:
    static KXFileClass fileClass();
    static Ref<KXReceiverFileManager> createWithPath(const std::string& path);
    void generalInit() override;
    // While the taps' notices are held back (all layers being deleted) a receiver's change is
    // not passed to every player that lists the layers: the one notice after it relists them.
    void fileDidChange(const Ref<KXFile>& item) override;

protected:
    KXReceiverFileManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override;
    int64_t itemType() const override { return kxfiletype::VideoReceiver; }
    Texts texts() const override;
};
