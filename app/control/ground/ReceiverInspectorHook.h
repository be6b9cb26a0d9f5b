#pragma once
// The class-wide inspector of a receiver kind, as the receivers use it. The inspectors
// install themselves in their receiver class's slot at class initialisation; until then the
// receivers keep their inspected flags and ask no one to refresh.

#include <mutex>

#include "platform/foundation/Object.h"

class ReceiverInspectorHook {
public:
    virtual ~ReceiverInspectorHook() = default;
    // Refresh on the next inspector pass (any thread).
    virtual void setNeedsRefresh(bool flag) = 0;
    virtual void inspectThisObject(const Ref<Object>& obj) = 0;
    virtual void inspectThisObjectToo(const Ref<Object>& obj) = 0;
    virtual void uninspectThisObject(const Object* obj) = 0;
    virtual void uninspectAll() = 0;
    virtual Ref<Object> firstInspectedObject() const = 0;
    // The boolean receiver's level meter (called on the receiving thread).
    virtual void updateLevelViewImmediately(double value) {}
};

// One slot per receiver class.
class ReceiverInspectorSlot {
public:
    Ref<ReceiverInspectorHook> get() const {
        std::lock_guard lk(lock_);
        return hook_;
    }
    void set(const Ref<ReceiverInspectorHook>& hook) {
        std::lock_guard lk(lock_);
        hook_ = hook;
    }
    void setNeedsRefresh() const {
        if (auto hook = get()) hook->setNeedsRefresh(true);
    }
    void inspectThisObject(const Ref<Object>& obj) const {
        if (auto hook = get(); hook && obj) hook->inspectThisObject(obj);
    }
    void inspectThisObjectToo(const Ref<Object>& obj) const {
        if (auto hook = get(); hook && obj) hook->inspectThisObjectToo(obj);
    }
    void uninspectThisObject(const Object* obj) const {
        if (auto hook = get(); hook && obj) hook->uninspectThisObject(obj);
    }
    void uninspectAll() const {
        if (auto hook = get()) hook->uninspectAll();
    }
    Ref<Object> firstInspectedObject() const {
        auto hook = get();
        return hook ? hook->firstInspectedObject() : nullptr;
    }

private:
    mutable std::mutex lock_;
    Ref<ReceiverInspectorHook> hook_;
};

// The hook of an item inspector with table pages: also the request to reload them.
class TablesInspectorHook : public ReceiverInspectorHook {
public:
    virtual void setTablesNeedRefresh(bool flag) = 0;
};

// A hook without tables is asked for a plain refresh.
class TablesInspectorSlot : public ReceiverInspectorSlot {
public:
    void setTablesNeedRefresh() const {
        Ref<ReceiverInspectorHook> hook = get();
        if (auto tables = std::dynamic_pointer_cast<TablesInspectorHook>(hook))
            tables->setTablesNeedRefresh(true);
        else if (hook)
            hook->setNeedsRefresh(true);
    }
};

// The class operations of an inspectable receiver class, forwarded to its slot.
template <class Self>
class InspectableReceiverClass {
public:
    static ReceiverInspectorSlot& inspectorInstance() {
        static auto* slot = new ReceiverInspectorSlot;
        return *slot;
    }
    static void inspectThisObject(const Ref<Self>& r) { inspectorInstance().inspectThisObject(r); }
    static void inspectThisObjectToo(const Ref<Self>& r) { inspectorInstance().inspectThisObjectToo(r); }
    static void uninspectThisObject(const Self* r) { inspectorInstance().uninspectThisObject(r); }
    static void uninspectAll() { inspectorInstance().uninspectAll(); }
    static Ref<Object> firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }
};
