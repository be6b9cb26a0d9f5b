// Rectangle-element and local-preset-list snapshots as panel snapshots carry them, and the text
// of a rectangle string (per-file crop attributes): any input leaves the element a finite
// rectangle with area whose edges stay ordered, and the list presets with unique, non-empty
// names whose stored snapshots are dictionaries or absent, in read mode, also from the older
// list format.
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "platform/foundation/PropertyList.h"

namespace {
void checkElement(const RectangleElement& element) {
    if (!RectangleElement::acceptable(element.rect())) std::abort();
    if (!(element.leftSlider()->value() < element.rightSlider()->value()) ||
        !(element.bottomSlider()->value() < element.topSlider()->value()))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    Ref<RectangleElement> element = RectangleElement::make();
    element->setSize({1920, 1080});
    element->setRectAsString(std::string(reinterpret_cast<const char*>(data), size));
    checkElement(*element);
    if (std::optional<Value> snap = plist::parse(bytes)) {
        element->loadSnapshot(*snap);
        checkElement(*element);
        if (snap->isDictionary()) element->loadSnapshot((*snap)["crop"]);
        checkElement(*element);
        if (element->setRectAsString(element->rectAsString()) && !RectangleElement::acceptable(element->rect()))
            std::abort();
        element->createSnapshot();

        Ref<LocalPresetUIObject> list = LocalPresetUIObject::make();
        list->loadSnapshot(LocalPresetUIObject::_convertB7SnapDict(*snap));
        list->loadSnapshot(*snap);
        if (list->writeMode()) std::abort();
        std::set<std::string> names;
        for (int64_t i = 0; i < list->presetArrayCount(); ++i) {
            Ref<KXUIObjectPreset> preset = list->presetAtIndex(i);
            if (!preset || preset->presetName().empty() || !names.insert(preset->presetName()).second) std::abort();
            if (!preset->snap().isNull() && !preset->hasSnap()) std::abort();
            list->presetTriggered(preset);
        }
        list->createSnapshot();
        list->prepareToBeDeleted();
    }
    element->prepareToBeDeleted();
    return 0;
}
