#pragma once
// An inspector that shows one object of its kind at a time: inspecting another replaces it, and
// the object is told whether it is shown. Objects of other kinds and calls after teardown are
// ignored. Main thread.

#include <atomic>

#include "app/foundation/inspectors/InspectorObject.h"

template <class Inspected>
class SingleObjectInspector : public InspectorObject {
public:
    Ref<Inspected> inspectedObject() const { return std::dynamic_pointer_cast<Inspected>(firstInspectedObject()); }

    void inspectThisObject(const Ref<Object>& object) override {
        auto shown = std::dynamic_pointer_cast<Inspected>(object);
        if (!shown || deleted()) return;
        if (auto old = inspectedObject(); old && old != shown) old->setInspected(false);
        InspectorObject::inspectThisObject(object);
        shown->setInspected(true);
        setNeedsRefresh(true);
    }
    void inspectThisObjectToo(const Ref<Object>& object) override { inspectThisObject(object); }
    void uninspectThisObject(const Ref<Object>& object) override {
        auto shown = std::dynamic_pointer_cast<Inspected>(object);
        if (!shown || deleted()) return;
        shown->setInspected(false);
        InspectorObject::uninspectThisObject(object);
        setNeedsRefresh(true);
    }
    void uninspectAll() override {
        if (deleted()) return;
        if (auto shown = inspectedObject()) shown->setInspected(false);
        InspectorObject::uninspectAll();
        setNeedsRefresh(true);
    }
};

// The part of a plug-in that its own inspector shows (the plug-in itself is the plug-in
// inspector's): it stands for the plug-in there and knows whether it is shown.
template <class Plugin, class Inspector>
class InspectedPart : public Object, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<InspectedPart> make(const Ref<Plugin>& plugin) { return makeObject<InspectedPart>(plugin); }
    Ref<Plugin> plugin() const { return plugin_.lock(); }
    Ref<InspectorObject> inspectorInstance() const override { return Inspector::shared(); }
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }

protected:
    explicit InspectedPart(const Ref<Plugin>& plugin) : plugin_(plugin) {}

private:
    WeakRef<Plugin> plugin_;
    std::atomic<bool> inspected_{false};
};
