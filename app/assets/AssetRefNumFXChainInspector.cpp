#include "app/assets/AssetRefNumFXChainInspector.h"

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
    for (const Ref<ui::Button>& b : {saveButton, saveAsButton, revertButton})
        if (auto p = std::dynamic_pointer_cast<InspectorControlProtocol>(b)) p->setPreventClickInspect(true);
    MarkingInspector::awakeFromNib();
}

void AssetRefNumFXChainInspector::setUIItemDescription(const std::string& description) {
    MarkingInspector::setUIItemDescription(description);
    for (const Ref<ui::Button>& b : {saveButton, saveAsButton, revertButton})
        if (auto p = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(b)) p->setUIItemDescription(description);
}

bool AssetRefNumFXChainInspector::refresh() {
    if (deleted()) return false;
    const bool result = MarkingInspector::refresh();
    Ref<AssetRefNumFXChain> asset = firstAsset();
    if (!asset) return result;
    const bool editable = asset->AssetRef::type() != AssetRefNumFXChain::kSingleEffectType;
    if (selectedItemName) {
        selectedItemName->setStringValue(asset->name().value_or(""));
        selectedItemName->setEditable(editable);
    }
    if (descriptionField) {
        descriptionField->setStringValue(asset->fxDescription().value_or(kNoDescription));
        descriptionField->setEditable(editable);
    }
    NumFXChainInspector::install()->setChainEditable(editable);
    sliderUsed(nullptr);
    return result;
}

void AssetRefNumFXChainInspector::sliderUsed(Object*) {
    if (Ref<AssetRefNumFXChain> asset = firstAsset(); asset && testSlider)
        asset->setLastReceivedVal(testSlider->value());
}

namespace {
void endEditing(AssetRefNumFXChainInspector& inspector) {
    Ref<ui::View> view = std::dynamic_pointer_cast<ui::View>(inspector.objectView());
    if (ui::Window* window = view ? view->window() : nullptr) window->makeFirstResponder(view.get());
}
}  // namespace

void AssetRefNumFXChainInspector::selectedItemNameUsed(Object*) {
    Ref<AssetRefNumFXChain> asset = firstAsset();
    Ref<AssetMgrNumFX> library = AssetMgrNumFX::mainInstance();
    if (!asset || !selectedItemName || !library) return;
    if (asset->deletable()) {
        const std::string typed = selectedItemName->stringValue();
        if (typed.empty() || library->assetNameInUse(typed)) {
            selectedItemName->setStringValue(asset->name().value_or(""));
        } else {
            asset->setName(typed);
            library->populateFilteredAssets();
            NotificationCenter::defaultCenter().post(kNumFXListChangedNotification);
        }
    }
    endEditing(*this);
}

void AssetRefNumFXChainInspector::descriptionFieldUsed(Object*) {
    Ref<AssetRefNumFXChain> asset = firstAsset();
    if (asset && descriptionField && asset->deletable()) asset->setFxDescription(descriptionField->stringValue());
    endEditing(*this);
}

void AssetRefNumFXChainInspector::saveButtonUsed(Object*) { AssetRefNumFXChain::uninspectAll(); }

void AssetRefNumFXChainInspector::closeButtonUsed(Object*) {
    Ref<AssetRefNumFXChain> asset = firstAsset();
    if (!asset || !asset->tmpNumFXChain()) return;
    const Value saved = asset->assetSnapDict();
    AssetRefNumFXChain::uninspectAll();
    asset->setAssetSnapDict(saved);  // the edits are dropped
    if (Ref<AssetMgrNumFX> library = AssetMgrNumFX::mainInstance()) library->selectAssetRow(kNotFound);
    NotificationCenter::defaultCenter().post(kNumFXListChangedNotification);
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
    if (!source || !library || !edited) return;
    const Value saved = source->assetSnapDict();
    const Value edits = edited->createSnapshot();
    Ref<AssetRefNumFXChain> chain = library->_createNewChain();
    if (!chain) return;
    chain->setFxDescription(source->fxDescription());
    chain->setAssetSnapDict(edits);
    AssetRefNumFXChain::uninspectThisObject(source);
    source->setAssetSnapDict(saved);  // the source keeps what it had
    library->showNewChain(chain);
    AssetRefNumFXChain::inspectThisObject(chain);
}

namespace {
std::vector<Ref<Object>> buildInspector(const Ref<Object>& owner) {
    auto i = std::dynamic_pointer_cast<AssetRefNumFXChainInspector>(owner);
    if (!i) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 284, 150));
    pane->setObject(i);
    i->setObjectView(pane);
    auto bind = [&](void (AssetRefNumFXChainInspector::*fn)(Object*)) { return ui::Action::bind(i, fn); };
    i->selectedItemName = ui::TextField::initWithFrame(gfx::Rect(8, 104, 268, 22));
    i->selectedItemName->setAction(bind(&AssetRefNumFXChainInspector::selectedItemNameUsed));
    i->descriptionField = ui::TextField::initWithFrame(gfx::Rect(8, 78, 268, 22));
    i->descriptionField->setAction(bind(&AssetRefNumFXChainInspector::descriptionFieldUsed));
    i->testSlider = ui::Slider::initWithFrame(gfx::Rect(8, 52, 180, 20));
    i->testSlider->setRange(0, 1);
    i->testSlider->setValue(1);
    i->testSlider->setAction(bind(&AssetRefNumFXChainInspector::sliderUsed));
    i->levelView = SimpleLevelView::initWithFrame(gfx::Rect(196, 54, 80, 16));
    i->saveButton = ui::Button::buttonWithTitle("Save", bind(&AssetRefNumFXChainInspector::saveButtonUsed));
    i->saveAsButton = ui::Button::buttonWithTitle("Save As", bind(&AssetRefNumFXChainInspector::saveAsButtonUsed));
    i->revertButton = ui::Button::buttonWithTitle("Revert", bind(&AssetRefNumFXChainInspector::revertButtonUsed));
    i->closeButton = ui::Button::buttonWithTitle("Close", bind(&AssetRefNumFXChainInspector::closeButtonUsed));
    double x = 8;
    for (const Ref<ui::Button>& b : {i->saveButton, i->saveAsButton, i->revertButton, i->closeButton}) {
        b->setFrame(gfx::Rect(x, 20, 64, 22));
        x += 68;
    }
    for (const Ref<ui::View>& v :
         std::initializer_list<Ref<ui::View>>{i->selectedItemName, i->descriptionField, i->testSlider, i->levelView,
                                              i->saveButton, i->saveAsButton, i->revertButton, i->closeButton})
        pane->addSubview(v);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(AssetRefNumFXChainInspector, buildInspector)
