#pragma once
// An item inspector as the slot of the item class it inspects sees it: the receivers' hook
// plus the request to reload its tables (held weakly).

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/uiobjects/slider/SliderInspectorHook.h"

template <class I>
class TablesInspectorSlotHook : public SliderInspectorHook {
public:
    explicit TablesInspectorSlotHook(const Ref<I>& i) : base_(i), inspector_(i) {}
    void setNeedsRefresh(bool flag) override { base_.setNeedsRefresh(flag); }
    void inspectThisObject(const Ref<Object>& o) override { base_.inspectThisObject(o); }
    void inspectThisObjectToo(const Ref<Object>& o) override { base_.inspectThisObjectToo(o); }
    void uninspectThisObject(const Object* o) override { base_.uninspectThisObject(o); }
    void uninspectAll() override { base_.uninspectAll(); }
    Ref<Object> firstInspectedObject() const override { return base_.firstInspectedObject(); }
    void setTablesNeedRefresh(bool flag) override {
        if (auto i = inspector_.lock()) i->setTablesNeedRefresh(flag);
    }

private:
    InspectorSlotHook<I> base_;
    WeakRef<I> inspector_;
};
