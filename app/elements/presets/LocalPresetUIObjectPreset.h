#pragma once
// One preset of a local preset list: a name, the stored local snapshot ("snap") and a boolean
// trigger receiver that may echo, so each preset's receiver lights the hardware button that
// triggers it. Its receiver's values are dropped while the list skips received values because
// none of its views is visible.

#include "app/uiobjects/base/KXUIObjectPreset.h"

class LocalPresetUIObjectPreset : public KXUIObjectPreset {
    friend struct ::ObjectFactory;

public:
    // nullptr (and a log line) for no list.
    static Ref<LocalPresetUIObjectPreset> createWithObject(const Ref<KXUIObject>& list);

    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;

protected:
    LocalPresetUIObjectPreset() = default;
    void initWithObject(const Ref<KXUIObject>& list) override;

private:
    // The list is gone, or skips values because it is not visible.
    bool skipping() const;
};
