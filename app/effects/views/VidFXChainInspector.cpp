/*
 * Shows the view of one inspected effect chain in a scroll view and appends the effects of a
 * chosen asset to that chain. A static initializer gives the chain class a factory that makes and
 * registers the inspector, and the registered interface builds its pane and connects the outlets.
 * After that, refresh swaps the shown chain view, the pop-up's action feeds the asset handler, and
 * setChainEditable switches drops and tabs together. The outlets can be null, so the methods test
 * them before use.
 */
#include "app/effects/views/VidFXChainInspector.h"

#include <utility>

#include "app/effects/views/VidFXObjectView.h"
#include "app/effects/views/VidFXScrollView.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// The chain class makes its inspector through this, once.
const bool kFactoryInstalled = [] {
    // Runs during static initialization and just stores the lambda; the inspector itself is made
    // when the chain class calls it.
    VidFXChain::setInspectorFactory([]() -> Ref<InspectorObject> {
        Ref<VidFXChainInspector> inspector = VidFXChainInspector::make();
        InspectorChainManager::registerInspectorObject(inspector);
        return inspector;
    });
    return true;
}();
}  // namespace

// Builds a 300 by 420 pane: the tab strip takes y 0 to 30 and the scroll view y 30 to 420. An
// owner of another class gets an empty list.
JEXO_REGISTER_INTERFACE(VidFXChainInspector, [](const Ref<Object>& owner) -> std::vector<Ref<Object>> {
    auto inspector = std::dynamic_pointer_cast<VidFXChainInspector>(owner);
    if (!inspector) return {};
    Ref<ui::View> pane = ui::View::initWithFrame(gfx::Rect(0, 0, 300, 420));
    Ref<VidFXScrollView> scroll = VidFXScrollView::initWithFrame(gfx::Rect(0, 30, 300, 390));
    scroll->setAutoresizingMask(18);
    pane->addSubview(scroll);
    Ref<KXPopUpButton> assets = KXPopUpButton::initWithFrame(gfx::Rect(4, 5, 292, 20));
    assets->setAutoresizingMask(ui::kViewWidthSizable);
    // The inspector holds the pop-up and the pop-up holds this action, so a strong capture would
    // form a cycle that keeps both alive.
    WeakRef<VidFXChainInspector> weak = inspector;
    assets->setAction(ui::Action(inspector, [weak](Object* sender) {
        if (Ref<VidFXChainInspector> self = weak.lock()) self->assetFXPopUpButtonUsed(sender);
    }));
    // A read-only chain shows the empty first tab in place of the add-new one.
    Ref<ui::View> addTab = ui::View::initWithFrame(gfx::Rect(0, 0, 300, 30));
    addTab->addSubview(assets);
    Ref<KXNSTabView> tabs = KXNSTabView::initWithFrame(
        gfx::Rect(0, 0, 300, 30),
        {KXNSTabViewItem::initWithIdentifier("saveAs", "Save As", ui::View::initWithFrame({})),
         KXNSTabViewItem::initWithIdentifier("add", "Add", addTab)},
        KXNSTabView::kNoTabsNoBorder);
    tabs->setAutoresizingMask(ui::kViewWidthSizable);
    // Index 1 is the "Add" tab, so the pane starts in the editable state; setChainEditable(true)
    // picks the same tab, 2 - 1 = 1.
    tabs->selectTabViewItemAtIndex(1);
    pane->addSubview(tabs);
    inspector->setAssetFXPopUpButton(assets);
    inspector->setSaveAsVsAddNewTabView(tabs);
    inspector->setScrollView(scroll);
    inspector->setObjectView(pane);
    return {pane};
})

Ref<VidFXChainInspector> VidFXChainInspector::make() {
    Ref<VidFXChainInspector> inspector = makeElement<VidFXChainInspector>();
    inspector->setName(kName);
    return inspector;
}

// The member is replaced before the old controller is torn down, so code reached from that
// teardown already sees the new one. Setting the same controller again must not tear it down,
// hence the comparison.
void VidFXChainInspector::setAssetFXButtonController(const Ref<Object>& controller) {
    if (Ref<Object> previous = std::exchange(assetFXButtonController_, controller); previous && previous != controller)
        previous->prepareToBeDeleted();
}

void VidFXChainInspector::awakeFromNib() {
    if (assetFXPopUpButton_) assetFXPopUpButton_->setPreventClickInspect(true);
    InspectorObject::awakeFromNib();
}

// The deleted() test makes a second call do nothing. The controller goes before the pop-up it
// fills, and the base class comes last.
void VidFXChainInspector::prepareToBeDeleted() {
    if (deleted()) return;
    if (assetFXButtonController_) assetFXButtonController_->prepareToBeDeleted();
    if (assetFXPopUpButton_) assetFXPopUpButton_->prepareToBeDeleted();
    if (saveAsVsAddNewTabView_) saveAsVsAddNewTabView_->prepareToBeDeleted();
    InspectorObject::prepareToBeDeleted();
}

void VidFXChainInspector::setUIItemDescription(const std::string& description) {
    // The base call comes first because the pop-up's description is built from
    // uiItemDescription(): "X" becomes "X -> Add Asset".
    InspectorObject::setUIItemDescription(description);
    if (Ref<PopUpButtonUIObject> model = assetFXPopUpButton_ ? assetFXPopUpButton_->popUp() : nullptr)
        model->setUIItemDescription(uiItemDescription() + " -> Add Asset");
}

void VidFXChainInspector::inspectThisObjectToo(const Ref<Object>& object) {
    if (deleted() || !object) return;
    inspectThisObject(object);
}

bool VidFXChainInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    if (!scrollView_) return changed;
    // The old chain view is taken out before the new one is looked up, so with no chain, or with
    // several objects inspected, the scroll view stays empty.
    scrollView_->setChainDocumentView(nullptr);
    auto chain =
        countOfObjectsInInspector() == 1 ? std::dynamic_pointer_cast<VidFXChain>(firstInspectedObject()) : nullptr;
    Ref<ui::View> chainView = chain ? chain->chainView() : nullptr;
    // A view the chain already has is used again; a new one is made just for a chain without one.
    if (chain && !chainView) chainView = ObjectChainView::createForChain(chain);
    if (chainView) {
        scrollView_->setChainDocumentView(chainView);
        const gfx::Rect visible = scrollView_->documentVisibleRect();
        // The minimum size makes a short chain still fill the visible area. The width then follows
        // the scroll view while the height stays the chain view's own.
        if (auto view = std::dynamic_pointer_cast<ObjectChainView>(chainView)) view->setMinSize(visible.size);
        chainView->setFrameSize(gfx::Size(visible.size.width, chainView->frame().size.height));
    }
    return changed;
}

void VidFXChainInspector::closeButtonUsed(Object*) { VidFXChain::uninspectAll(); }

void VidFXChainInspector::assetFXPopUpButtonUsed(const VidFXAssetRef& asset) {
    // Takes the first inspected object even when several are inspected, whereas refresh shows a
    // chain only when it is the sole one.
    auto chain = std::dynamic_pointer_cast<VidFXChain>(firstInspectedObject());
    if (deleted() || !chain) return;
    if (auto effects = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset))
        for (const auto& effect : *effects) chain->addObject(effect);
}

void VidFXChainInspector::assetFXPopUpButtonUsed(Object*) {
    if (deleted() || !assetFXPopUpButton_ || !firstInspectedObject()) return;
    Ref<KXMenuItemRep> item = assetFXPopUpButton_->selectedItem();
    auto asset = item ? std::dynamic_pointer_cast<VidFXAssetProtocol>(item->representedObject()) : nullptr;
    if (!asset) return;
    assetFXPopUpButtonUsed(asset->vidFXAssetRef());
    // Clearing the selection lets the same asset be chosen again. An item without an asset has
    // returned above and stays selected.
    assetFXPopUpButton_->selectItem(nullptr, false);
}

// Three places must agree: the views of the chain's elements, the scroll view around them and the
// tab shown. Elements without a view yet are passed over, so this does not reach views made later.
void VidFXChainInspector::setChainEditable(bool editable) {
    if (auto chain = std::dynamic_pointer_cast<VidFXChain>(firstInspectedObject()))
        chain->itemArray()->lockForEach([editable](const Ref<ObjectChainObject>& element) {
            if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(element->objectView()))
                view->setAllowDrop(editable);
        });
    if (scrollView_) scrollView_->setAllowDrop(editable);
    if (saveAsVsAddNewTabView_) {
        const long tabs = long(saveAsVsAddNewTabView_->tabViewItems().size());
        saveAsVsAddNewTabView_->selectTabViewItemAtIndex(editable ? tabs - 1 : 0);
    }
}
