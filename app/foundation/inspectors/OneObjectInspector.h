#pragma once
// A workspace inspector that shows one object of class T at a time: inspecting another replaces
// it, and the object's own inspected flag follows. The tables reload at the next refresh after
// any change (setTablesNeedRefresh may be called from any thread). Main thread otherwise.

#include <atomic>

#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/ui/TableView.h"

template <class T>
class OneObjectInspector : public InspectorObject, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    void inspectThisObject(const Ref<Object>& object) override {
        if (deleted() || !object) return;
        for (auto& old : inspectedObjects()->lockCreateArrayCopy())
            if (auto o = std::dynamic_pointer_cast<T>(old); o && old != object) o->setInspected(false);
        tablesNeedRefresh_ = true;
        InspectorObject::inspectThisObject(object);
        if (auto o = std::dynamic_pointer_cast<T>(object)) {
            o->setInspected(true);
            didInspect(o);
        }
    }
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override {
        if (deleted() || !object) return;
        tablesNeedRefresh_ = true;
        InspectorObject::uninspectThisObject(object);
        if (auto o = std::dynamic_pointer_cast<T>(object)) o->setInspected(false);
        didUninspect();
    }
    void uninspectAll() override {
        if (deleted()) return;
        for (auto& old : inspectedObjects()->lockCreateArrayCopy())
            if (auto o = std::dynamic_pointer_cast<T>(old)) o->setInspected(false);
        tablesNeedRefresh_ = true;
        InspectorObject::uninspectAll();
        didUninspect();
    }
    void setTablesNeedRefresh() {
        tablesNeedRefresh_ = true;
        setNeedsRefresh(true);
    }
    Ref<T> inspectedObject() const { return std::dynamic_pointer_cast<T>(firstInspectedObject()); }

protected:
    OneObjectInspector() = default;
    virtual void didInspect(const Ref<T>&) {}
    virtual void didUninspect() {}
    std::atomic<bool> tablesNeedRefresh_{true};
};
