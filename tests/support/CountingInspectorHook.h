#pragma once
// An item inspector that shows nothing and counts the reloads its tables are asked for.
// Base is the hook a model's inspector slot takes (TablesInspectorHook, SliderInspectorHook).

#include "platform/foundation/Object.h"

template <class Base>
struct CountingInspectorHook : Base {
    void setNeedsRefresh(bool) override {}
    void setTablesNeedRefresh(bool) override { ++reloads; }
    void inspectThisObject(const Ref<Object>&) override {}
    void inspectThisObjectToo(const Ref<Object>&) override {}
    void uninspectThisObject(const Object*) override {}
    void uninspectAll() override {}
    Ref<Object> firstInspectedObject() const override { return nullptr; }
    int reloads = 0;
};
