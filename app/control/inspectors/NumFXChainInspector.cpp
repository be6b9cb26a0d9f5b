/*
 * Shows one numeric-effect chain as a scrollable stack of views and adds the filters of a chosen
 * asset to it. refresh puts the inspected chain's view into the scroll view, and markInspected
 * turns copy-on-drag on or off for the chain's elements. The pop-up and assets_ run in parallel,
 * offset by one for the title item: item n stands for assets_[n - 1]. setAssetItems and
 * addAssetItem keep them in step, and assetFXPopUpButtonUsed relies on it.
 */
#include "app/control/inspectors/NumFXChainInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

void NumFXChainInspector::markInspected(const Ref<Object>& obj, bool on) {
    auto chain = std::dynamic_pointer_cast<NumFXChain>(obj);
    if (!chain) return;
    chain->setInspected(on);
    // An element without a view, or with one of another kind, fails the cast and is skipped.
    for (const auto& e : chain->itemArray()->lockCreateArrayCopy())
        if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(e->objectView())) view->setForceCopyOnDrag(on);
    if (!on) appservices::uninspectLowLevelUIItems();
}

NumFXChainInspector::NumFXChainInspector() : MarkingInspector(true) { setName("Number FX Chain Inspector"); }

Ref<NumFXChainInspector> NumFXChainInspector::make() { return makeElement<NumFXChainInspector>(); }

Ref<NumFXChainInspector> NumFXChainInspector::install() {
    // The static keeps the inspector alive for the rest of the run; the slot's hook alone
    // wouldn't, as it holds it weakly. It is initialised once, even if several threads arrive
    // together.
    static Ref<NumFXChainInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        NumFXChain::inspectorInstance().set(std::make_shared<InspectorSlotHook<NumFXChainInspector>>(i));
        return i;
    }();
    return instance;
}

void NumFXChainInspector::awakeFromNib() {
    if (InspectorItemPopUp* popUp = assetPopUp()) popUp->setItemPreventClickInspect(true);
    InspectorObject::awakeFromNib();
}

bool NumFXChainInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    if (!scrollView) return result;
    // Emptied first, so that with no chain, or more than one object, nothing stale stays on show.
    scrollView->setDocumentView(nullptr);
    if (countOfObjectsInInspector() != 1) return result;
    auto chain = firstChain();
    Ref<ui::View> view = chain ? chain->chainView() : nullptr;
    if (chain && !view) view = ObjectChainView::createForChain(chain);
    if (!view) return result;
    scrollView->setDocumentView(view);
    const gfx::Rect visible = scrollView->documentVisibleRect();
    if (auto cv = std::dynamic_pointer_cast<ObjectChainView>(view)) cv->setMinSize(visible.size);
    // Only the width follows the visible area; the height is the view's own after setMinSize. With
    // 300 by 200 visible and a view 480 high, the frame becomes 300 by 480.
    view->setFrameSize(gfx::Size(visible.size.width, view->frame().size.height));
    return result;
}

void NumFXChainInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    if (InspectorItemPopUp* popUp = assetPopUp()) popUp->setItemDescription(uiItemDescription() + " -> Add Asset");
}

void NumFXChainInspector::closeButtonUsed(Object*) { NumFXChain::uninspectAll(); }

void NumFXChainInspector::assetFXPopUpButtonUsed(Object*) {
    InspectorItemPopUp* popUp = assetPopUp();
    if (!popUp) return;
    // Read before showIndex(0) below resets the selection. Item 3 gives index 2; the title item
    // gives -1 and no selection -2, both refused below.
    const long index = popUp->selectedIndex() - 1;
    auto chain = firstChain();
    popUp->showIndex(0);
    if (!chain || index < 0 || size_t(index) >= assets_.size() || !assets_[size_t(index)]) return;
    if (auto elements = NumFXChainManager::mainManager()->createObjectArrayFromAssetRef(assets_[size_t(index)]))
        for (const auto& e : *elements) chain->addObject(e);
}

void NumFXChainInspector::setChainEditable(bool flag) {
    if (auto chain = firstChain())
        for (const auto& e : chain->itemArray()->lockCreateArrayCopy())
            if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(e->objectView())) view->setAllowDrop(flag);
    if (scrollView) scrollView->setAllowDrop(flag);
    if (saveAsVsAddNewTabView) {
        const long tabs = static_cast<long>(saveAsVsAddNewTabView->tabViewItems().size());
        // With three tabs, editable selects index 2 and not editable index 0.
        saveAsVsAddNewTabView->selectTabViewItemAtIndex(flag ? tabs - 1 : 0);
    }
}

void NumFXChainInspector::setAssetItems(
    const std::vector<std::pair<std::string, std::shared_ptr<NumFXAssetProtocol>>>& assets) {
    InspectorItemPopUp* popUp = assetPopUp();
    if (!popUp) return;
    std::vector<std::string> titles{kAddAssetTitle};
    assets_.clear();
    for (const auto& [title, asset] : assets) {
        titles.push_back(title);
        assets_.push_back(asset);
    }
    popUp->setItemTitles(titles);
    popUp->showIndex(0);
}

void NumFXChainInspector::addAssetItem(const std::string& title, const std::shared_ptr<NumFXAssetProtocol>& asset) {
    InspectorItemPopUp* popUp = assetPopUp();
    if (!popUp) return;
    // The title item must already be there: after Add Asset alone, the first asset becomes item 1
    // and matches assets_[0].
    std::vector<std::string> titles = popUp->itemTitles();
    titles.push_back(title);
    assets_.push_back(asset);
    popUp->setItemTitles(titles);
}
