// The presets section of project files: any input makes presets whose fade times are finite,
// within 0 and the cap, whose names no two presets share, whose sub-presets know their parent,
// and whose snapshot reads back the same.
#include <cmath>
#include <cstdlib>
#include <set>

#include "app/project/KXMasterPreset.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Application.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
    return 0;
}

namespace {
void check(const Ref<KXMasterPreset>& preset, std::set<std::string>& names) {
    for (double seconds : {preset->presetFadeInDuration(), preset->presetFadeOutDuration()})
        if (!std::isfinite(seconds) || seconds < 0 || seconds > KXMasterPreset::kMaxFadeSeconds) std::abort();
    const std::string name = preset->presetName();
    if (!name.empty() && !names.insert(name).second) std::abort();
    for (const Ref<KXMasterPreset>& sub : preset->subPresets()->lockCreateArrayCopy()) {
        if (sub->parentPreset() != preset) std::abort();
        check(sub, names);
    }
}

void drop(const Ref<KXMasterPreset>& preset) {
    for (const Ref<KXMasterPreset>& sub : preset->subPresets()->lockCreateArrayCopy()) drop(sub);
    preset->prepareToBeDeleted();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> section = plist::parse(Value::Data(data, data + size));
    if (!section) return 0;
    std::set<std::string> names;
    for (const Value& entry : (*section)["prsts"].asArray()) {
        Ref<KXMasterPreset> preset = KXMasterPreset::createWithSnapshot(entry);
        if (!preset) continue;
        check(preset, names);
        (void)preset->layersSnapDict();
        (void)preset->pluginsSnapDict();
        const Value made = preset->createSnapshot();
        drop(preset);
        Ref<KXMasterPreset> again = KXMasterPreset::createWithSnapshot(made);
        if (!again || again->createSnapshot() != made) std::abort();
        drop(again);
    }
    return 0;
}
