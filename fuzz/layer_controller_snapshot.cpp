// Composition, group and effects controller snapshots as project files carry them, the same
// dictionary applied as a media file's stored per-file attributes, and the text typed into the
// group's size and rate fields: any input keeps the layer rectangle finite, the opacity in 0...1,
// keeps only named local presets that recall, and lets only sizes in [1, 16384] and rates in
// (0, 1000] reach the owner.
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerGroupController.h"
#include "platform/foundation/PropertyList.h"

namespace {
bool finite(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}
void checkSize(gfx::Size s) {
    const double max = LayerGroupController::kMaxRenderSide;
    if (!(s.width >= 1 && s.width <= max && s.height >= 1 && s.height <= max)) std::abort();
}
void checkInterval(double seconds) {
    if (!(std::isfinite(seconds) && seconds > 0 && 1 / seconds <= LayerGroupController::kMaxRenderRate)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    Ref<LayerGroupController> group =
        LayerGroupController::initWithSizeSetter([](gfx::Size s) { checkSize(s); }, [](double i) { checkInterval(i); });
    if (std::optional<Value> snap = plist::parse(bytes)) {
        Ref<CompositeeController> cc = CompositeeController::initWithLayer(nullptr);
        cc->setLastCanvasSize({64, 48});
        cc->setLayerSize({32, 24});
        cc->loadSnapshot(*snap);
        if (snap->isDictionary())
            for (const auto& [key, value] : snap->asDictionary()) cc->setValueForAttributeKey(value, key);
        const double opacity = cc->compositee()->opacity();
        if (!finite(cc->compositee()->layerRect()) || !(opacity >= 0 && opacity <= 1)) std::abort();
        cc->createSnapshot();
        cc->prepareToBeDeleted();
        group->loadSnapshot(*snap);
        group->createSnapshot();
        Ref<LayerFXController> fx = LayerFXController::initWithLayer(nullptr);
        fx->loadSnapshot(*snap);
        for (const std::string& name : fx->localPresetNames())
            if (name.empty() || !fx->recallLocalPreset(name)) std::abort();
        fx->createSnapshot();
        fx->prepareToBeDeleted();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    group->sizeFieldsUsed(text, text);
    group->rateFieldUsed(text);
    group->prepareToBeDeleted();
    return 0;
}
