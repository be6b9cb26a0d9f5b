/*
 * Moves a layer's tab between its own window and the inspector of its class, and keeps the names
 * shown for it current. Title and inspection changes mark the shared tab strip for a refresh
 * rather than redrawing it directly. A tab in a window is not inspected, and one that leaves its
 * inspector without having a window has its content view removed. The size fields at the end are a
 * separate helper for tabs that set a render size.
 */
#include "app/render/panels/LayerWinUIController.h"

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerTabStrip.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TextField.h"

void LayerWinUIController::prepareToBeDeleted() {
    // A second call ends here. The tab leaves its inspector before the base teardown, while it can
    // still hand out a reference to itself.
    if (deleted()) return;
    uninspect();
    DragTabViewController::prepareToBeDeleted();
}

std::string LayerWinUIController::layerNameOr(const std::string& none) const {
    Ref<Layer> l = layer();
    std::optional<std::string> name = l ? l->layerName() : std::nullopt;
    return name && !name->empty() ? *name : none;
}

void LayerWinUIController::setControllerTabTitle(const std::string& title) {
    DragTabViewController::setControllerTabTitle(title);
    const std::string name = layerNameOr(""), kind = controlsKind();
    if (Ref<DragTabReceiver> receiver = tabSpriteReceiver(); receiver && !name.empty() && !kind.empty())
        receiver->setReceiverDescription("Layer '" + name + "' " + kind + " Controls -> Window Tab");
    if (inspected()) {
        if (Ref<InspectorObject> inspector = inspectorInstance()) inspector->setNeedsRefresh(true);
        LayerTabStripInspector::sharedInspector()->setNeedsRefresh(true);
    }
}

void LayerWinUIController::setInspected(bool inspected) {
    inspected_.store(inspected);
    LayerTabStripInspector::sharedInspector()->setNeedsRefresh(true);
    if (inspected || dragTabWindow()) return;
    // The block holds its own reference to the view, so the removal still works if the tab is gone
    // when it runs.
    if (Ref<ui::View> content = contentView()) dispatch::asyncMainOrNow([content] { content->removeFromSuperview(); });
}

void LayerWinUIController::inspect() {
    Ref<InspectorObject> inspector = inspectorInstance();
    if (deleted() || !inspector || dragTabWindow()) return;
    inspector->inspectThisObject(selfRef<Object>());
    inspector->refresh();
}

void LayerWinUIController::uninspect() {
    if (!inspected()) return;
    if (Ref<InspectorObject> inspector = inspectorInstance()) inspector->uninspectThisObject(selfRef<Object>());
}

bool LayerWinUIControllerInspector::refresh() {
    if (deleted()) return false;
    const bool result = DragTabViewControllerInspector::refresh();
    if (auto tab = std::dynamic_pointer_cast<DragTabViewController>(firstInspectedObject())) {
        setName(tab->controllerTabTitle());
        if (auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView())) pane->showElementName();
    }
    return result;
}

void RenderSizeFields::show(gfx::Size size) const {
    if (!width || !height) return;
    width->setIntValue(int(size.width));
    height->setIntValue(int(size.height));
}

void RenderSizeFields::apply(const std::function<void(const std::string&, const std::string&)>& set,
                             const std::function<gfx::Size()>& taken) const {
    if (!width || !height) return;
    set(width->stringValue(), height->stringValue());
    // Rewrites both fields from the size in force, so a text that was adjusted or refused does not
    // stay on show.
    show(taken());
}
