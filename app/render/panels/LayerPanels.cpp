#include "app/render/panels/LayerPanels.h"

#include <map>

#include "app/foundation/windows/DragTabWindow.h"
#include "app/render/layers/Layer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
// Main thread.
std::map<const Layer*, Ref<LayerPanels>>& registry() {
    static auto* panels = new std::map<const Layer*, Ref<LayerPanels>>;
    return *panels;
}
}  // namespace

Ref<LayerPanels> LayerPanels::existingPanelsForLayer(const Layer* layer) {
    auto found = registry().find(layer);
    return found == registry().end() ? nullptr : found->second;
}

Ref<LayerPanels> LayerPanels::panelsForLayer(const Ref<Layer>& layer) {
    if (!layer || layer->objectDeleted()) return nullptr;
    if (!dispatch::isMainThread()) {
        KXLog("err: %s off the main thread", "+[LayerPanels panelsForLayer:]");
        return nullptr;
    }
    if (Ref<LayerPanels> made = existingPanelsForLayer(layer.get())) return made;
    Ref<LayerPanels> panels = makeObject<LayerPanels>();
    panels->srcTab_ = LayerSrcTab::initWithLayer(layer);
    panels->groupTab_ = LayerGroupTab::initWithLayer(layer);
    panels->fxTab_ = LayerFXTab::initWithLayer(layer);
    panels->compositeeTab_ = CompositeeTab::initWithLayer(layer);
    const Layer* key = layer.get();
    registry()[key] = panels;
    // The panels go with their layer, on the main thread.
    auto drop = [key](const Notification&) {
        dispatch::asyncMainOrNow([key] {
            Ref<LayerPanels> gone = existingPanelsForLayer(key);
            if (!gone) return;
            registry().erase(key);
            gone->prepareToBeDeleted();
        });
    };
    panels->deletedToken_ =
        NotificationCenter::defaultCenter().addObserver(kLayerPrepareToBeDeletedNotification, layer, drop);
    WeakRef<LayerPanels> weak = panels;
    panels->layersChangedToken_ = NotificationCenter::defaultCenter().addObserver(
        kCanvasLayersChangedNotification, nullptr, [weak](const Notification&) {
            dispatch::asyncMainOrNow([weak] {
                if (Ref<LayerPanels> p = weak.lock()) p->updateTabTitles();
            });
        });
    return panels;
}

std::vector<Ref<LayerWinUIController>> LayerPanels::tabs() const {
    std::vector<Ref<LayerWinUIController>> all;
    for (Ref<LayerWinUIController> tab : {Ref<LayerWinUIController>(srcTab_), Ref<LayerWinUIController>(groupTab_),
                                          Ref<LayerWinUIController>(fxTab_), Ref<LayerWinUIController>(compositeeTab_)})
        if (tab) all.push_back(tab);
    return all;
}

Ref<DragTabWindow> LayerPanels::openInWindow() {
    if (objectDeleted()) return nullptr;
    std::vector<Ref<LayerWinUIController>> loose;
    Ref<DragTabWindow> window;
    gfx::Size size;
    for (const Ref<LayerWinUIController>& tab : tabs()) {
        if (Ref<DragTabWindow> holder = tab->dragTabWindow()) {
            if (!window) window = holder;
            continue;
        }
        loose.push_back(tab);
        const gfx::Size s = tab->defaultViewSize();
        size = {std::max(size.width, s.width), std::max(size.height, s.height)};
    }
    if (!loose.empty()) {
        const double w = size.width + 6, h = size.height + 29;
        window = DragTabWindow::createWithFrame(gfx::Rect(380, 180, w, h));
        if (!window) return nullptr;
        for (const Ref<LayerWinUIController>& tab : loose) {
            tab->uninspect();
            window->addController(tab);
        }
        window->selectController(loose.front());
    }
    if (window) window->orderFront();
    return window;
}

void LayerPanels::inspect() {
    for (const Ref<LayerWinUIController>& tab : tabs()) tab->inspect();
}

void LayerPanels::updateTabTitles() {
    for (const Ref<LayerWinUIController>& tab : tabs()) tab->updateControllerTabTitle();
}

void LayerPanels::prepareToBeDeleted() {
    if (objectDeleted()) return;
    NotificationCenter::defaultCenter().removeObserver(deletedToken_);
    NotificationCenter::defaultCenter().removeObserver(layersChangedToken_);
    for (const Ref<LayerWinUIController>& tab : tabs()) tab->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}
