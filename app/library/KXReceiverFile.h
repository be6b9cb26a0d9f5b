#pragma once
// Items for the video taps of the canvas, layers and groups, and the "/Layers" directory
// that lists them. An item's path is its tap's name; while loaded it holds a consumer bound
// to that name, follows the tap through renames and reads as missing while no tap has it.

#include "app/library/KXLiveSourceDirectory.h"
#include "app/render/taps/KXTapReceive.h"

class KXReceiverFile : public KXFile, public TapReceiveDelegateProtocol {
public:
    static KXFileClass fileClass();
    static Ref<KXReceiverFile> createWithPath(const std::string& path);

    void generalInit() override;
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool allowAutomaticRelinking() const override { return false; }
    Ref<KXFile> parent() override;

    void threadedLoadMethod() override;
    void refresh() override;
    void unload() override;
    void prepareToBeDeleted() override;
    void tapReceiveChanged(KXTapReceive& receiver) override;

    Ref<KXTapReceive> receiver() const;
    // The bound tap's name, the path while there is no consumer, empty while unbound.
    std::string receiverName() const;

protected:
    KXReceiverFile() = default;
    friend struct ::ObjectFactory;

private:
    // Takes the bound tap's name as display name and path; a path another kind holds is
    // refused and the item keeps its own.
    void followName(const std::string& name);
    // Detaches and ends the consumer.
    void dropReceiver();

    mutable std::mutex receiverLock_;
    Ref<KXTapReceive> receiver_;
};

class KXReceiverFileManager : public KXLiveSourceDirectory {
public:
    static KXFileClass fileClass();
    static Ref<KXReceiverFileManager> createWithPath(const std::string& path);
    void generalInit() override;

protected:
    KXReceiverFileManager() = default;
    friend struct ::ObjectFactory;
    std::vector<std::string> sourcePaths() const override;
    int64_t itemType() const override { return kxfiletype::VideoReceiver; }
    Texts texts() const override;
};
