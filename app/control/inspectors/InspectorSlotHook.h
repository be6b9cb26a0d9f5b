/*
 * Forwards the calls a class slot makes to the inspector installed there. Each call locks a weak
 * reference first, so the hook doesn't keep its inspector alive, and a call after the inspector is
 * gone does nothing or answers null. TablesInspectorSlotHook does the same for a wider hook
 * interface by passing the common calls to an InspectorSlotHook it holds.
 */
#pragma once
// An inspector as the class slot of the kind it inspects sees it (held weakly).

#include "app/control/ground/ReceiverInspectorHook.h"
#include "app/foundation/inspectors/InspectorObject.h"

template <class I>
class InspectorSlotHook : public ReceiverInspectorHook {
public:
    explicit InspectorSlotHook(const Ref<I>& inspector) : inspector_(inspector) {}
    void setNeedsRefresh(bool flag) override {
        if (auto i = inspector_.lock()) i->setNeedsRefresh(flag);
    }
    void inspectThisObject(const Ref<Object>& obj) override {
        if (auto i = inspector_.lock()) i->inspectThisObject(obj);
    }
    void inspectThisObjectToo(const Ref<Object>& obj) override {
        if (auto i = inspector_.lock()) i->inspectThisObjectToo(obj);
    }
    void uninspectThisObject(const Object* obj) override {
        auto i = inspector_.lock();
        if (!i) return;
        // The caller gives a bare pointer, used only for comparison; the matching entry supplies
        // the owning reference the inspector wants. Walking a copy lets the list shrink during the
        // loop.
        for (const auto& o : i->inspectedObjects()->lockCreateArrayCopy())
            if (o.get() == obj) i->uninspectThisObject(o);
    }
    void uninspectAll() override {
        if (auto i = inspector_.lock()) i->uninspectAll();
    }
    Ref<Object> firstInspectedObject() const override {
        auto i = inspector_.lock();
        return i ? i->firstInspectedObject() : nullptr;
    }
    void updateLevelViewImmediately(double value) override {
        if constexpr (requires(I & i) { i.updateLevelViewImmediately(value); })
            if (auto i = inspector_.lock()) i->updateLevelViewImmediately(value);
    }

private:
    WeakRef<I> inspector_;
};

// The same for an inspector with table pages: Hook adds setTablesNeedRefresh to the hook.
template <class I, class Hook>
class TablesInspectorSlotHook : public Hook {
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
    // Held as a member, not a base, because this class already derives from Hook.
    InspectorSlotHook<I> base_;
    WeakRef<I> inspector_;
};
