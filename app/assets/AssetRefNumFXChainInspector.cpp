#include "app/assets/AssetRefNumFXChainInspector.h"

#include "app/assets/AssetInspectorFields.h"
#include "app/assets/AssetMgrNumFX.h"
#include "app/assets/AssetRefNumFXChain.h"
#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Window.h"

AssetRefNumFXChainInspector::AssetRefNumFXChainInspector() : MarkingInspector(true) {
    setWorkspaceInspector(true);
    setName(kName);
}

Ref<AssetRefNumFXChainInspector> AssetRefNumFXChainInspector::install() {
    static Ref<AssetRefNumFXChainInspector> instance = [] {
        Ref<AssetRefNumFXChainInspector> i = makeElement<AssetRefNumFXChainInspector>();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return instance;
}

void AssetRefNumFXChainInspector::markInspected(const Ref<Object>& object, bool inspected) {
    if (auto asset = std::dynamic_pointer_cast<AssetRefNumFXChain>(object)) asset->setInspected(inspected);
}

Ref<AssetRefNumFXChain> AssetRefNumFXChainInspector::firstAsset() const {
    return std::dynamic_pointer_cast<AssetRefNumFXChain>(firstInspectedObject());
}

void AssetRefNumFXChainInspector::awakeFromNib() {
    asset_inspector::buttonsDoNotInspect(*this, false);
    MarkingInspector::awakeFromNib();
}

void AssetRefNumFXChainInspector::setUIItemDescription(const std::string& description) {
    MarkingInspector::setUIItemDescription(description);
    asset_inspector::describeButtons(*this, description);
}

bool AssetRefNumFXChainInspector::refresh() {
    if (deleted()) return false;
    const bool result = MarkingInspector::refresh();
    Ref<AssetRefNumFXChain> asset = firstAsset();
    if (!asset) return result;
    const bool editable = asset->AssetRef::type() != AssetRefNumFXChain::kSingleEffectType;
    asset_inspector::showNameAndDescription(selectedItemName.get(), descriptionField.get(), *asset, editable,
                                            kNoDescription);
    NumFXChainInspector::install()->setChainEditable(editable);
    sliderUsed(nullptr);
    return result;
}

void AssetRefNumFXChainInspector::sliderUsed(Object*) {
    if (Ref<AssetRefNumFXChain> asset = firstAsset(); asset && testSlider)
        asset->setLastReceivedVal(testSlider->value());
}

void AssetRefNumFXChainInspector::selectedItemNameUsed(Object*) {
    Ref<AssetRefNumFXChain> asset = firstAsset();
    Ref<AssetMgrNumFX> library = AssetMgrNumFX::mainInstance();
    if (asset && selectedItemName && library)
        asset_inspector::nameFieldUsed(*this, *selectedItemName, *asset, *library);
}

void AssetRefNumFXChainInspector::descriptionFieldUsed(Object*) {
    Ref<AssetRefNumFXChain> asset = firstAsset();
    if (asset && descriptionField && asset->deletable()) asset->setFxDescription(descriptionField->stringValue());
    asset_inspector::endEditing(*this);
}

void AssetRefNumFXChainInspector::saveButtonUsed(Object*) { AssetRefNumFXChain::uninspectAll(); }

void AssetRefNumFXChainInspector::closeButtonUsed(Object*) {
    Ref<AssetRefNumFXChain> asset = firstAsset();
    if (asset && asset->tmpNumFXChain()) asset_inspector::closeDroppingEdits(asset, AssetMgrNumFX::mainInstance());
}

void AssetRefNumFXChainInspector::revertButtonUsed(Object*) {
    Ref<AssetRefNumFXChain> asset = firstAsset();
    if (!asset) return;
    closeButtonUsed(nullptr);
    AssetRefNumFXChain::inspectThisObject(asset);
}

void AssetRefNumFXChainInspector::saveAsButtonUsed(Object*) {
    Ref<AssetRefNumFXChain> source = firstAsset();
    Ref<AssetMgrNumFX> library = AssetMgrNumFX::mainInstance();
    Ref<NumFXChain> edited = source ? source->tmpNumFXChain() : nullptr;
    if (source && library && edited) asset_inspector::saveEditsAsNewChain(source, library, edited->createSnapshot());
}

namespace {
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<AssetRefNumFXChainInspector>(owner);
    if (!i) return {};
    Ref<InspectorObjectView> pane = asset_inspector::makePane(i, 150, 104, 78);
    i->testSlider = ui::Slider::initWithFrame(gfx::Rect(8, 52, 180, 20));
    i->testSlider->setRange(0, 1);
    i->testSlider->setValue(1);
    i->testSlider->setAction(ui::Action::bind(i, &AssetRefNumFXChainInspector::sliderUsed));
    i->levelView = SimpleLevelView::initWithFrame(gfx::Rect(196, 54, 80, 16));
    pane->addSubview(i->testSlider);
    pane->addSubview(i->levelView);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(AssetRefNumFXChainInspector, buildInspector)
