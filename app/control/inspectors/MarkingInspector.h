#pragma once
// An inspector that tells the objects it inspects when they come and go (their inspected
// flag): every object that joins gets markInspected YES, every object that leaves NO. With
// oneAtATime, inspectThisObjectToo replaces what is shown instead of adding to it.

#include "app/foundation/inspectors/InspectorObject.h"

class MarkingInspector : public InspectorObject {
public:
    void inspectThisObject(const Ref<Object>& object) override {
        if (deleted() || !object) return;
        willChangeInspection();
        auto former = inspectedObjects()->lockCreateArrayCopy();
        InspectorObject::inspectThisObject(object);
        for (const auto& old : former)
            if (old != object) markInspected(old, false);
        markInspected(object, true);
    }
    void inspectThisObjectToo(const Ref<Object>& object) override {
        if (deleted() || !object) return;
        if (oneAtATime_) return inspectThisObject(object);
        willChangeInspection();
        InspectorObject::inspectThisObjectToo(object);
        markInspected(object, true);
    }
    void uninspectThisObject(const Ref<Object>& object) override {
        if (deleted() || !object) return;
        willChangeInspection();
        InspectorObject::uninspectThisObject(object);
        markInspected(object, false);
        didUninspect();
    }
    void uninspectAll() override {
        if (deleted()) return;
        willChangeInspection();
        auto former = inspectedObjects()->lockCreateArrayCopy();
        InspectorObject::uninspectAll();
        for (const auto& old : former) markInspected(old, false);
        didUninspect();
    }

protected:
    explicit MarkingInspector(bool oneAtATime) : oneAtATime_(oneAtATime) {}
    virtual void markInspected(const Ref<Object>& object, bool inspected) = 0;
    virtual void willChangeInspection() {}
    virtual void didUninspect() {}

private:
    const bool oneAtATime_;
};
