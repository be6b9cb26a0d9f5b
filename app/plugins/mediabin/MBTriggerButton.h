#pragma once
// The manual trigger button of a media bin: a momentary item button ("Trigger"), shown only in
// the button quantisation modes. Its first receiver may be bound to a node (the first clock's
// beat or downbeat), so that every "on" from that node presses it; a press fires the action on
// the thread it came from (the main thread for clicks, the clock pass for a bound node). It is
// saved as its item snapshot plus "hidden"; an older snapshot {"hidden", "receiver"} still
// loads its receiver.

#include <functional>
#include <mutex>

#include "app/uiobjects/button/ButtonUIObject.h"

class MBTriggerButton : public ButtonUIObject {
    friend struct ::ObjectFactory;

public:
    static Ref<MBTriggerButton> make();

    void press() { setBoolValueAndOutput(true, true); }
    bool hidden() const { return hidden_.load(); }
    void setHidden(bool flag);
    // Told (on the changing thread) when the button is shown or hidden, so a view can follow.
    void setHiddenHandler(std::function<void(bool hidden)> handler);

    // The first receiver (nullptr when none was made).
    Ref<BoolNodeReceiver> receiver() const;

    Value createSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;

protected:
    MBTriggerButton() = default;

private:
    std::atomic<bool> hidden_{true};
    mutable std::mutex handlerLock_;
    std::function<void(bool)> hiddenHandler_;
};
