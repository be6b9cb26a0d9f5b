/*
 * Keeps one set of tabs per layer and one for the canvas, and decides where they are shown: in the
 * inspectors or in windows of their own. Sets are made on first request, found again through a
 * registry by layer address, and dropped when their layer is deleted. Selecting a layer or the
 * canvas ends in inspectPanelsOnly, which fills or empties the shared inspectors and orders their
 * panes. The registry has no lock, so this belongs on the main thread.
 */
#include "app/render/panels/LayerPanels.h"

#include <algorithm>
#include <map>

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerTabStrip.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {
// Main thread. An entry counts only while its layer is the one at that address.
struct Entry {
    // Weak, so the registry does not keep a layer alive; it also tells whether the address still
    // belongs to the same layer.
    WeakRef<Layer> layer;
    Ref<LayerPanels> panels;
};
std::map<const Layer*, Entry>& registry() {
    // Allocated once and not destroyed at exit, so no panels are torn down among other statics at
    // that time.
    static auto* panels = new std::map<const Layer*, Entry>;
    return *panels;
}

// The canvas's panels and the canvas they were made for; main thread.
std::pair<WeakRef<Canvas>, Ref<LayerPanels>>& madeForCanvas() {
    static auto* made = new std::pair<WeakRef<Canvas>, Ref<LayerPanels>>;
    return *made;
}

void drop(const Ref<LayerPanels>& panels) {
    // Matches the panels and not the address: by the time a queued removal runs, a new layer may
    // have the same address and an entry of its own.
    std::erase_if(registry(), [&](const auto& entry) { return entry.second.panels == panels; });
    panels->prepareToBeDeleted();
}
}  // namespace

Ref<LayerPanels> LayerPanels::existingPanelsForLayer(const Layer* layer) {
    auto found = registry().find(layer);
    if (found == registry().end()) return nullptr;
    // An address alone proves nothing, as a new layer can be allocated where a deleted one was.
    // The weak reference must still lead to this very layer.
    if (found->second.layer.lock().get() == layer) return found->second.panels;
    drop(found->second.panels);  // an earlier layer's, whose removal is still queued
    return nullptr;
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
    // Is nullptr for a layer that is no group; tabs() leaves such gaps out.
    panels->groupTab_ = LayerGroupTab::initWithLayer(layer);
    panels->fxTab_ = LayerFXTab::initWithLayer(layer);
    panels->compositeeTab_ = CompositeeTab::initWithLayer(layer);
    registry()[layer.get()] = Entry{layer, panels};
    // The panels go with their layer, on the main thread.
    WeakRef<LayerPanels> weakPanels = panels;
    // The observer holds the panels weakly; a strong reference would keep them alive through their
    // own registration. The removal goes to the main thread because the registry is used there.
    panels->deletedToken_ = NotificationCenter::defaultCenter().addObserver(
        kLayerPrepareToBeDeletedNotification, layer, [weakPanels](const Notification&) {
            dispatch::asyncMainOrNow([weakPanels] {
                if (Ref<LayerPanels> gone = weakPanels.lock()) drop(gone);
            });
        });
    WeakRef<LayerPanels> weak = panels;
    // Observes without a particular sender, since a change to the canvas's layers can alter the
    // names in the titles.
    panels->layersChangedToken_ = NotificationCenter::defaultCenter().addObserver(
        kCanvasLayersChangedNotification, nullptr, [weak](const Notification&) {
            dispatch::asyncMainOrNow([weak] {
                if (Ref<LayerPanels> p = weak.lock()) p->updateTabTitles();
            });
        });
    return panels;
}

// The order here, source, group, effects, composition, is the one in which a new window receives
// its tabs.
std::vector<Ref<LayerWinUIController>> LayerPanels::tabs() const {
    std::vector<Ref<LayerWinUIController>> all;
    for (Ref<LayerWinUIController> tab : {Ref<LayerWinUIController>(srcTab_), Ref<LayerWinUIController>(groupTab_),
                                          Ref<LayerWinUIController>(fxTab_), Ref<LayerWinUIController>(compositeeTab_)})
        if (tab) all.push_back(tab);
    return all;
}

namespace {
// A recall tells panel windows apart by their snapshots (their frames): a new window steps
// down and right past those that stand exactly where it does.
void stepPastTwins(const Ref<DragTabWindow>& window) {
    const std::vector<Ref<DragTabWindow>> open = DragTabWindow::openWindows();
    const auto twin = [&] {
        const Value mine = window->createSnapshot();
        return std::any_of(open.begin(), open.end(), [&](const Ref<DragTabWindow>& other) {
            return other != window && other->createSnapshot() == mine;
        });
    };
    // The snapshot is taken anew at each test, since the move changes it. A window at (100, 500)
    // that matches another goes to (122, 478); y falls because it counts upward. After 12 steps it
    // stays where it is, matching or not.
    for (int step = 0; step < 12 && twin(); ++step) {
        const gfx::Rect frame = window->frame();
        window->setFrameOrigin({frame.origin.x + 22, frame.origin.y - 22});
    }
}
}  // namespace

// Tabs already in a window stay there. The loose ones go together into one new window, which is
// then the one brought forward and returned; with none loose, it is the first window found holding
// a tab.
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
        // The window fits the largest width and the largest height among the loose tabs, plus its
        // surroundings: 300x200 and 260x400 give 300x400, and so a window of 306x429.
        const double w = size.width + 6, h = size.height + 29;
        window = DragTabWindow::createWithFrame(DragTabWindow::cascadedFrame({w, h}));
        if (!window) return nullptr;
        for (const Ref<LayerWinUIController>& tab : loose) {
            // The tab leaves its inspector before the window takes it, so it is not shown in both.
            tab->uninspect();
            window->addController(tab);
        }
        window->selectController(loose.front());
        stepPastTwins(window);
    }
    if (window) window->orderFront();
    return window;
}

void LayerPanels::inspect() {
    for (const Ref<LayerWinUIController>& tab : tabs()) tab->inspect();
}

Ref<LayerPanels> LayerPanels::existingPanelsForCanvas() {
    const auto& [canvas, panels] = madeForCanvas();
    Ref<Canvas> now = Canvas::mainCanvas();
    // Panels made for an earlier canvas do not count, nor do ones already prepared for deletion.
    return panels && now && canvas.lock() == now && !panels->objectDeleted() ? panels : nullptr;
}

Ref<LayerPanels> LayerPanels::panelsForCanvas() {
    Ref<Canvas> canvas = Canvas::mainCanvas();
    if (!canvas) return nullptr;
    if (!dispatch::isMainThread()) {
        KXLog("err: %s off the main thread", "+[LayerPanels panelsForCanvas]");
        return nullptr;
    }
    // Made again for a new canvas.
    auto& made = madeForCanvas();
    if (Ref<LayerPanels> existing = existingPanelsForCanvas()) return existing;
    // Reached when the stored set is no longer usable; it is shut down before the new one takes
    // its place.
    if (made.second) made.second->prepareToBeDeleted();
    Ref<LayerPanels> panels = makeObject<LayerPanels>();
    panels->groupTab_ = LayerGroupTab::initForCanvas(canvas);
    panels->fxTab_ = LayerFXTab::initForCanvas(canvas);
    made = {canvas, panels};
    return panels;
}

// Without a layer the panels are nullptr, and inspectPanelsOnly then empties the inspectors.
Ref<LayerPanels> LayerPanels::inspectOnly(const Ref<Layer>& layer) {
    Ref<LayerPanels> panels = panelsForLayer(layer);
    if (panels) panels->selectWindowTabs();
    return inspectPanelsOnly(panels);
}

void LayerPanels::selectWindowTabs() {
    const std::vector<Ref<LayerWinUIController>> all = tabs();
    std::vector<Ref<DragTabWindow>> done;
    for (const Ref<LayerWinUIController>& tab : all) {
        Ref<DragTabWindow> window = tab->dragTabWindow();
        // Several tabs may share a window; each window is handled once, at the first tab found in
        // it.
        if (!window || std::find(done.begin(), done.end(), window) != done.end()) continue;
        done.push_back(window);
        Ref<LayerWinUIController> first;  // of this layer's tabs there, the one ranked first
        // Looks through this layer's tabs in that window and takes the one that ranks lowest, so
        // tabs of other layers there do not affect the choice.
        for (const Ref<LayerWinUIController>& other : all)
            if (other->dragTabWindow() == window && (!first || other->desiredIndexCompare(first.get()) < 0))
                first = other;
        window->selectController(first);
    }
}

Ref<LayerPanels> LayerPanels::inspectCanvasOnly() {
    Ref<LayerPanels> panels = panelsForCanvas();
    if (panels && panels->groupTab_) panels->groupTab_->refreshFromModel();
    inspectPanelsOnly(panels);
    // The canvas's first tab (its group tab) comes into view.
    Ref<LayerTabStripInspector> strip = LayerTabStripInspector::sharedInspector();
    // The strip holds these panels only if at least one tab is shown in the inspectors; otherwise
    // it was emptied and there is nothing to select.
    if (panels && strip->panels() == panels) {
        if (const Ref<KXNSTabView>& tabs = strip->tabView(); tabs && tabs->selectedTabViewIndex() != 0)
            tabs->selectTabViewItemAtIndex(0);
        strip->showTab(0);
    }
    return panels;
}

namespace {
// The strip and the shown tabs' panes, in tab order, come first in their chain after the pane
// that heads it (the workspace's own), above the other workspace panes and whatever an earlier
// selection left there.
void putTabsFirst(const Ref<LayerTabStripInspector>& strip, const std::vector<Ref<InspectorObject>>& shown) {
    const Ref<ObjectChain> chain = strip->chain();
    if (!chain) return;
    std::vector<Ref<ObjectChainObject>> order = {strip};
    // A pane that sits in another chain is left alone, since it cannot be placed relative to the
    // strip.
    for (const Ref<InspectorObject>& inspector : shown)
        if (inspector->chain() == chain) order.push_back(inspector);
    const Ref<ObjectChainObject> head = chain->firstObjectInChain();
    if (!head) return;
    // If the head is one of the panes being sorted, the strip goes before it; if it is foreign,
    // the strip goes behind it. With W, A, strip, B and the panes A and B shown, W stays first and
    // the result is W, strip, A, B.
    const bool ours = std::find(order.begin(), order.end(), head) != order.end();
    if (ours && head != strip)
        chain->moveObjectToBeforeObject(strip, head);
    else if (!ours)
        chain->moveObjectToAfterObject(strip, head);
    // Each pane is set right behind the one before it, which is already in place, so the run ends
    // up unbroken and in tab order.
    for (size_t i = 1; i < order.size(); ++i) chain->moveObjectToAfterObject(order[i], order[i - 1]);
}
}  // namespace

// Makes the shared inspectors show exactly these panels. An inspector whose tab is missing or
// lives in a window is emptied, so nothing of an earlier selection remains; nullptr empties them
// all.
Ref<LayerPanels> LayerPanels::inspectPanelsOnly(const Ref<LayerPanels>& panels) {
    const std::pair<Ref<InspectorObject>, Ref<LayerWinUIController>> classes[] = {
        {LayerSrcControllerInspector::sharedInspector(), panels ? panels->srcTab_ : nullptr},
        {LayerGroupControllerInspector::sharedInspector(), panels ? panels->groupTab_ : nullptr},
        {LayerFXControllerInspector::sharedInspector(), panels ? panels->fxTab_ : nullptr},
        {CompositeeControllerInspector::sharedInspector(), panels ? panels->compositeeTab_ : nullptr}};
    // The strip heads the tabs shown in the inspectors.
    Ref<LayerTabStripInspector> strip = LayerTabStripInspector::sharedInspector();
    bool anyShown = false;
    // A tab counts as shown when it exists and is not in a window of its own.
    for (const auto& entry : classes) anyShown = anyShown || (entry.second && !entry.second->dragTabWindow());
    if (anyShown) {
        strip->inspectThisObject(panels);
        strip->refresh();
    } else {
        strip->uninspectAll();
    }
    std::vector<Ref<InspectorObject>> shown;
    for (const auto& [inspector, tab] : classes) {
        if (tab && !tab->dragTabWindow()) {
            tab->inspect();
            if (inspector) shown.push_back(inspector);
        } else if (inspector) {
            inspector->uninspectAll();
        }
    }
    if (anyShown) putTabsFirst(strip, shown);
    // Comes last, when the panes have been filled and ordered, so one layout covers the changes.
    InspectorChainManager::layOutChainViewsNow();
    return panels;
}

void LayerPanels::updateTabTitles() {
    for (const Ref<LayerWinUIController>& tab : tabs()) tab->updateControllerTabTitle();
}

void LayerPanels::prepareToBeDeleted() {
    // Makes a second call harmless, as the panels can be shut down from more than one place.
    if (objectDeleted()) return;
    // The observers go first, so no further notice is delivered to tabs that are being shut down;
    // the base class is told last.
    NotificationCenter::defaultCenter().removeObserver(deletedToken_);
    NotificationCenter::defaultCenter().removeObserver(layersChangedToken_);
    for (const Ref<LayerWinUIController>& tab : tabs()) tab->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}
