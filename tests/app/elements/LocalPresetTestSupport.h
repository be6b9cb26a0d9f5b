#pragma once
// Stand-ins for the local preset tests: a preset target holding one number, and an item view
// that only exists (a list makes its presets' labels per view).

#include <atomic>

#include "app/elements/presets/LocalPresetUIObject.h"

namespace lptest {
class Target : public Object, public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<Target> make(double v = 0) {
        Ref<Target> t = makeObject<Target>();
        t->value = v;
        return t;
    }
    Value createLocalPresetSnapshot() override { return Value::dictionary({{"v", value.load()}}); }
    void loadLocalPresetSnapshot(const Value& snap) override {
        value = snap["v"].toDouble(-1);
        ++loads;
    }
    std::atomic<double> value{0};
    std::atomic<int> loads{0};

protected:
    Target() = default;
};

class PlainView : public UIObjectViewProtocol {
public:
    Ref<KXUIObject> myObject() const override { return nullptr; }
    void setMyObject(const Ref<KXUIObject>&) override {}
    void setSpritesNeedUpdate() override {}
    void setNeedsRender() override {}
};
}  // namespace lptest
