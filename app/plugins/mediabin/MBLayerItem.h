#pragma once
// The trigger state a media bin keeps for one layer it can target: the clip most recently
// triggered to it that is not yet released or cleared, the receiver event that asked for it,
// and whether that trigger waits for its release.
//
// Triggers (main, MIDI, OSC, key threads) and releases (the clock pass, the movie-end thread)
// reach one item from several threads: each runs its steps on the item inside triggerLock(), so
// a trigger that lands between a release's load and its clear is never lost.

#include <atomic>
#include <mutex>

#include "app/plugins/mediabin/MBMenuItemStub.h"

class MBLayerItem : public MBMenuItemStub {
    friend struct ::ObjectFactory;

public:
    // nullptr for an empty name.
    static Ref<MBLayerItem> createWithLayerName(const std::string& name);
    std::string description() const override { return "<MBLayerItem: " + itemName() + ">"; }

    std::string filePath() const { return filePath_.get(); }
    void setFilePath(const std::string& path) { filePath_.set(path); }
    std::string eventPath() const { return eventPath_.get(); }
    void setEventPath(const std::string& path) { eventPath_.set(path); }
    bool waitingForTrigger() const { return waiting_.load(); }
    void setWaitingForTrigger(bool flag) { waiting_.store(flag); }
    // Held around every trigger's and release's steps on this item.
    std::recursive_mutex& triggerLock() { return triggerLock_; }

    // Restores "active"; a "layerName" that is not the item's is logged and changes nothing.
    void loadSnapshot(const Value& snap) override;

protected:
    MBLayerItem() = default;

private:
    LockedValue<std::string> filePath_;
    LockedValue<std::string> eventPath_;
    std::atomic<bool> waiting_{false};
    std::recursive_mutex triggerLock_;
};
