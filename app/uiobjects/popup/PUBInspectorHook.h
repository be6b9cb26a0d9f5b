#pragma once
// The one pop-up inspector as the pop-up model uses it: the receivers' inspector hook plus the
// requests to reload its tables and to select the chosen item in its item table. Installed by
// the inspector when it exists; until then pop-ups keep their inspected flags and ask no one.

#include "app/control/ground/ReceiverInspectorHook.h"

class PUBInspectorHook : public ReceiverInspectorHook {
public:
    virtual void setTablesNeedRefresh(bool flag) = 0;
    virtual void setItemNeedsSelection(bool flag) = 0;
};

class PUBInspectorSlot : public ReceiverInspectorSlot {
public:
    void setTablesNeedRefresh() const {
        if (auto hook = std::dynamic_pointer_cast<PUBInspectorHook>(get())) hook->setTablesNeedRefresh(true);
    }
    void setItemNeedsSelection() const {
        if (auto hook = std::dynamic_pointer_cast<PUBInspectorHook>(get())) hook->setItemNeedsSelection(true);
    }
};
