#pragma once
// The one local-preset-list inspector as the lists use it: the receivers' inspector hook plus
// the request to reload its tables. The inspector installs itself when it exists; until then
// lists keep their inspected flags and ask no one.

#include "app/control/ground/ReceiverInspectorHook.h"

class LocalPresetInspectorHook : public ReceiverInspectorHook {
public:
    virtual void setTablesNeedRefresh(bool flag) = 0;
    // Hardware-learn mode: a click on a preset cell shows the "Presets" page with that row.
    virtual void showPresetRow(int64_t) {}
};

class LocalPresetInspectorSlot : public ReceiverInspectorSlot {
public:
    void setTablesNeedRefresh() const {
        if (auto hook = std::dynamic_pointer_cast<LocalPresetInspectorHook>(get())) hook->setTablesNeedRefresh(true);
    }
    void showPresetRow(int64_t row) const {
        if (auto hook = std::dynamic_pointer_cast<LocalPresetInspectorHook>(get())) hook->showPresetRow(row);
    }
};
