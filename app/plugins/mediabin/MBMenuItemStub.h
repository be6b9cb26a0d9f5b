#pragma once
// One entry of a media bin's page or layer pop-up: a title and whether the bin offers it. Its
// snapshot is {"itemName", "active"}; loading one keeps the entry's own name. Any thread.

#include <atomic>
#include <string>

#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class MBMenuItemStub : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<MBMenuItemStub> createWithName(const std::string& name);

    virtual std::string itemName() const { return itemName_.get(); }
    void setItemName(const std::string& name) { itemName_.set(name); }
    bool active() const { return active_.load(); }
    void setActive(bool flag) { active_.store(flag); }

    virtual Value createSnapshot() const;
    virtual void loadSnapshot(const Value& snap);

protected:
    MBMenuItemStub() = default;
    // The log line of a name mismatch names the class that loads.
    void loadActive(const Value& snap, const char* nameKey, const char* className);

private:
    LockedValue<std::string> itemName_;
    std::atomic<bool> active_{true};
};
