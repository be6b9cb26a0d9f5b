#pragma once
// The one slider inspector as the slider model uses it: the receivers' inspector hook plus
// the request to reload its receiver, sender, preset and mark tables. Installed by the
// inspector when it exists; until then sliders keep their inspected flags and ask no one.

#include "app/control/ground/ReceiverInspectorHook.h"

class SliderInspectorHook : public ReceiverInspectorHook {
public:
    virtual void setTablesNeedRefresh(bool flag) = 0;
};

class SliderInspectorSlot : public ReceiverInspectorSlot {
public:
    void setTablesNeedRefresh() const {
        if (auto hook = std::dynamic_pointer_cast<SliderInspectorHook>(get())) hook->setTablesNeedRefresh(true);
    }
};
