// Number-effect filter snapshots as project files carry them, with the filters' controls as
// item models: any property list loads into every filter kind without crashing, leaves each
// slider's value in 0..1, and saves a snapshot that saves again unchanged once loaded back.
#include <cmath>
#include <cstdlib>

#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/uiobjects/slider/NumFXItemControls.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/PropertyList.h"

namespace {
void check(const NumFXObject& fx) {
    for (const auto& spec : fx.sliderSpecs()) {
        auto s = fx.slider(spec.key);
        if (!s) std::abort();
        const double v = s->doubleValue();
        if (!std::isfinite(v) || v < 0 || v > 1) std::abort();
    }
}

Ref<NumFXObject> make(const std::string& kind) { return ClassRegistry::shared().createAs<NumFXObject>(kind); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> kinds = [] {
        NumFXChainManager::mainManager();
        numfxitems::install();
        return ClassRegistry::shared().kindsOf("NumFXObject");
    }();
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) return 0;
    for (const std::string& kind : kinds) {
        Ref<NumFXObject> fx = make(kind);
        if (!fx) continue;
        fx->loadSnapshot(*snap);
        check(*fx);
        const Value saved = fx->createSnapshot();
        Ref<NumFXObject> back = make(kind);
        back->loadSnapshot(saved);
        check(*back);
        if (back->createSnapshot() != saved) std::abort();
        fx->prepareToBeDeleted();
        back->prepareToBeDeleted();
    }
    return 0;
}
