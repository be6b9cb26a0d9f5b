/*
 * Connects the asset inspector's controls to the inspected asset and its live chain. The slider
 * sends test values into the asset, whose evaluation writes the result back to levelView. The
 * buttons differ in what becomes of the live chain's edits: they are stored, dropped or copied
 * into a new chain.
 */
#include "app/assets/AssetRefNumFXChainInspector.h"

#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Window.h"

AssetRefNumFXChainInspector::AssetRefNumFXChainInspector() : AssetInspector(kName, ClosePress::Inspects) {}

Ref<AssetRefNumFXChainInspector> AssetRefNumFXChainInspector::install() {
    return installOnce<AssetRefNumFXChainInspector>();
}

bool AssetRefNumFXChainInspector::editable(const AssetRefNumFXChain& asset) const {
    return asset.AssetRef::type() != AssetRefNumFXChain::kSingleEffectType;
}

void AssetRefNumFXChainInspector::showAsset(const Ref<AssetRefNumFXChain>& asset) {
    NumFXChainInspector::install()->setChainEditable(editable(*asset));
    // Sends the slider's present position through the new asset, so the level bar does not keep
    // the previous asset's result.
    sliderUsed(nullptr);
}

void AssetRefNumFXChainInspector::sliderUsed(Object*) {
    // testSlider is null until the interface is built, and there may be no asset shown.
    if (Ref<AssetRefNumFXChain> asset = firstAsset(); asset && testSlider)
        asset->setLastReceivedVal(testSlider->value());
}

// Leaving inspection is itself the save: setInspected(false) writes the live chain's snapshot into
// the content.
void AssetRefNumFXChainInspector::saveButtonUsed(Object*) { AssetRefNumFXChain::uninspectAll(); }

void AssetRefNumFXChainInspector::closeButtonUsed(Object*) {
    Ref<AssetRefNumFXChain> asset = firstAsset();
    // Without a live chain there are no edits to drop, and nothing happens.
    if (asset && asset->tmpNumFXChain()) asset_inspector::closeDroppingEdits(asset, AssetMgrNumFX::mainInstance());
}

void AssetRefNumFXChainInspector::saveAsButtonUsed(Object*) {
    Ref<AssetRefNumFXChain> source = firstAsset();
    Ref<AssetMgrNumFX> library = AssetMgrNumFX::mainInstance();
    Ref<NumFXChain> edited = source ? source->tmpNumFXChain() : nullptr;
    // The snapshot comes from the live chain, so the new asset receives edits the source has not
    // stored.
    if (source && library && edited) asset_inspector::saveEditsAsNewChain(source, library, edited->createSnapshot());
}

namespace {
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<AssetRefNumFXChainInspector>(owner);
    if (!i) return {};
    Ref<InspectorObjectView> pane = asset_inspector::makePane(i, 150, 104, 78);
    i->testSlider = ui::Slider::initWithFrame(gfx::Rect(8, 52, 180, 20));
    i->testSlider->setRange(0, 1);
    // Starts at the top of the range, matching the asset's initial test value of 1.0.
    i->testSlider->setValue(1);
    i->testSlider->setAction(ui::Action::bind(i, &AssetRefNumFXChainInspector::sliderUsed));
    i->levelView = SimpleLevelView::initWithFrame(gfx::Rect(196, 54, 80, 16));
    pane->addSubview(i->testSlider);
    pane->addSubview(i->levelView);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(AssetRefNumFXChainInspector, buildInspector)
