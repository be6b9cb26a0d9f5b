// Effect-chain snapshots as project files, presets and pasted chains carry them, and effect
// assets as drags carry them: any property list loads into a chain, an effect and a parameter
// panel without crashing, and makes only effects of the built-in classes; any keyed archive
// either names an asset or is refused.
#include <cstdlib>

#include "app/effects/builtin/VidFXObjectCrop.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/PropertyList.h"

namespace {
// An effect without a renderer, so every snapshot key of the base is read without GL.
class PlainEffect : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    static Ref<PlainEffect> make() { return makeEffect<PlainEffect>(); }

protected:
    PlainEffect() = default;
};

Ref<UIBuilder> makePanel() {
    Ref<UIBuilder> panel = UIBuilder::make();
    panel->createSliderForKey("amount", 0, 10, 1);
    panel->createButtonForKey("flag", false);
    panel->createPositionElementForKey("center", CIVector::vectorWithXY(1, 2));
    panel->createRectangleElementForKey("rect", CIVector::vectorWithXYZW(0, 0, 4, 3));
    panel->createColorElementRGBForKey("color", CIColor::colorWithRed(1, 0, 0));
    panel->createTapElementForKey("mask");
    return panel;
}

void checkChain(const Ref<VidFXChain>& chain) {
    const auto builtIns = VidFXChainManager::builtInEffectClassNames();
    for (const auto& element : chain->itemArray()->lockCreateArrayCopy()) {
        const std::string name = element->className();
        bool known = name == "CIFXObject";
        for (const std::string& b : builtIns) known = known || name == b;
        if (!known) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    if (std::optional<Value> snap = plist::parse(bytes)) {
        Ref<VidFXChain> chain = VidFXChainManager::mainManager()->createVidFXChain();
        chain->loadSnapshot(*snap);
        checkChain(chain);
        chain->createSnapshot();
        chain->prepareToBeDeleted();

        const Value& first = (*snap)["itemArray"].at(0);
        Ref<PlainEffect> effect = PlainEffect::make();
        effect->loadSnapshot(first.isNull() ? *snap : first);
        const double opacity = effect->opacity();
        if (!(opacity >= 0 && opacity <= 1)) std::abort();
        effect->createSnapshot();
        effect->prepareToBeDeleted();

        Ref<UIBuilder> panel = makePanel();
        panel->loadSnapshot((*snap)["uiBuilder"].isNull() ? *snap : (*snap)["uiBuilder"]);
        panel->createSnapshot();
        panel->takeTriggeredItems();
        panel->prepareToBeDeleted();
    }
    if (std::optional<Value> root = keyedarchive::unarchive(bytes)) {
        if (auto asset = VidFXAssetRef::fromValue(root->isArray() ? root->at(0) : *root)) {
            auto effects = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&*asset);
            if (effects)
                for (const auto& e : *effects) e->prepareToBeDeleted();
        }
    }
    return 0;
}
