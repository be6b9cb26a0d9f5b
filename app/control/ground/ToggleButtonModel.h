#pragma once
// An on/off button control (a filter's "On"/"Off" enable toggle) with an action. Its
// snapshot holds the state; loading one sets it with output, so the action fires. A floor
// with item models derives from it to stand an item button behind the same calls.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/foundation/Object.h"

class ToggleButtonModel : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    using Action = std::function<void(ToggleButtonModel& sender)>;

    static Ref<ToggleButtonModel> make(bool on);

    void prepareToBeDeleted() override;
    int32_t intValue() const { return boolValue() ? 1 : 0; }
    virtual bool boolValue() const { return !objectDeleted() && on_.load(std::memory_order_acquire); }
    // output fires the action.
    virtual void setBoolValue(bool on, bool output);

    virtual void setAction(Action action);
    virtual std::string uiItemDescription() const;
    virtual void setUIItemDescription(const std::string& text);

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

protected:
    explicit ToggleButtonModel(bool on) : on_(on) {}

private:
    std::atomic<bool> on_;
    mutable std::mutex lock_;
    Action action_;
    std::string description_;
};
