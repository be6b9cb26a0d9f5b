#pragma once
// The base of items that stand for a device of the system (a capture device, a display): the
// item holds nothing of the device and reads as missing while the device is absent, recovering
// at the next refresh or status query once it is back. Its live input (looked up anew each
// time) names the tap a player binds to, is started when a player wants the item ready, and
// refreshes the item when it starts or stops.

#include "app/library/items/KXFile.h"
#include "app/render/taps/TapCarrierProtocol.h"
#include "app/video_io/LiveInput.h"
#include "platform/foundation/NotificationCenter.h"

class KXDeviceBoundFile : public KXFile, public TapCarrierProtocol {
public:
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    void threadedLoadMethod() override;
    void updateStatus() override;
    // Missing: every refresh tells the delegates; present: changed and looked at again.
    void refresh() override;
    void unload() override;
    // Whether the device of the item's path is there.
    virtual bool devicePresent() const = 0;
    // The project's input for the item's path; nullptr without one.
    virtual Ref<LiveInput> videoInput() const = 0;
    // The input's in-app name: the tap a layer's player binds to.
    std::optional<std::string> receiverName() const override;
    // A player wants the item ready: the input starts.
    bool threadedCacheMethod() override;
    void prepareToBeDeleted() override;

protected:
    KXDeviceBoundFile() = default;
    // From generalInit: the input's running changes (that notification) refresh the item.
    void observeRunningChanges(const char* notification);

private:
    NotificationToken runningToken_;
};
