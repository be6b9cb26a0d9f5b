#include "app/effects/views/VidFXChainInspector.h"

#include "app/effects/views/VidFXObjectView.h"
#include "app/effects/views/VidFXScrollView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// The chain class makes its inspector through this, once.
const bool kFactoryInstalled = [] {
    VidFXChain::setInspectorFactory([]() -> Ref<InspectorObject> {
        Ref<VidFXChainInspector> inspector = VidFXChainInspector::make();
        InspectorChainManager::registerInspectorObject(inspector);
        return inspector;
    });
    return true;
}();
}  // namespace

JEXO_REGISTER_INTERFACE(VidFXChainInspector, [](const Ref<Object>& owner) -> std::vector<Ref<Object>> {
    auto inspector = std::dynamic_pointer_cast<VidFXChainInspector>(owner);
    if (!inspector) return {};
    Ref<ui::View> pane = ui::View::initWithFrame(gfx::Rect(0, 0, 300, 420));
    Ref<VidFXScrollView> scroll = VidFXScrollView::initWithFrame(gfx::Rect(0, 30, 300, 390));
    scroll->setAutoresizingMask(18);
    pane->addSubview(scroll);
    inspector->setScrollView(scroll);
    inspector->setObjectView(pane);
    return {pane};
})

Ref<VidFXChainInspector> VidFXChainInspector::make() {
    Ref<VidFXChainInspector> inspector = makeElement<VidFXChainInspector>();
    inspector->setName(kName);
    return inspector;
}

void VidFXChainInspector::inspectThisObjectToo(const Ref<Object>& object) {
    if (deleted() || !object) return;
    inspectThisObject(object);
}

bool VidFXChainInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    if (!scrollView_) return changed;
    scrollView_->setChainDocumentView(nullptr);
    auto chain =
        countOfObjectsInInspector() == 1 ? std::dynamic_pointer_cast<VidFXChain>(firstInspectedObject()) : nullptr;
    Ref<ui::View> chainView = chain ? chain->chainView() : nullptr;
    if (chain && !chainView) chainView = ObjectChainView::createForChain(chain);
    if (chainView) {
        scrollView_->setChainDocumentView(chainView);
        const gfx::Rect visible = scrollView_->documentVisibleRect();
        if (auto view = std::dynamic_pointer_cast<ObjectChainView>(chainView)) view->setMinSize(visible.size);
        chainView->setFrameSize(gfx::Size(visible.size.width, chainView->frame().size.height));
    }
    return changed;
}

void VidFXChainInspector::closeButtonUsed(Object*) { VidFXChain::uninspectAll(); }

void VidFXChainInspector::assetFXPopUpButtonUsed(const VidFXAssetRef& asset) {
    auto chain = std::dynamic_pointer_cast<VidFXChain>(firstInspectedObject());
    if (deleted() || !chain) return;
    if (auto effects = VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(&asset))
        for (const auto& effect : *effects) chain->addObject(effect);
}

void VidFXChainInspector::setChainEditable(bool editable) {
    if (auto chain = std::dynamic_pointer_cast<VidFXChain>(firstInspectedObject()))
        chain->itemArray()->lockForEach([editable](const Ref<ObjectChainObject>& element) {
            if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(element->objectView()))
                view->setAllowDrop(editable);
        });
    if (scrollView_) scrollView_->setAllowDrop(editable);
}
