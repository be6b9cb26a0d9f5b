/*
 * Runs the strip of tabs for the inspected panels of a layer or the canvas: one tab for each panel
 * that is in no window, and a button that opens them in one. A refresh rereads the inspected
 * panels, collects the loose tabs with their labels, and rebuilds the tab view only when the
 * labels differ. A click passes an index to showTab(), which looks it up in the list from the last
 * refresh, so tabs and labels must stay in the same order.
 */
#include "app/render/panels/LayerTabStrip.h"

#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/render/canvas/Canvas.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerPanels.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/foundation/Dispatch.h"

namespace {
constexpr double kWidth = 284, kStripHeight = 26, kBarHeight = 16, kButtonWidth = 64;
// How much of a chosen pane must show under the strip for the strip to stay in view above it.
constexpr double kShownUnderStrip = 120;
}  // namespace

Ref<LayerTabStripInspector> LayerTabStripInspector::sharedInspector() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<LayerTabStripInspector>([] {
        Ref<LayerTabStripInspector> i = makeObject<LayerTabStripInspector>();
        i->setWorkspaceInspector(true);
        // The views are built before awakeFromNib and before the manager is told of the inspector,
        // so neither meets it without its pane.
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void LayerTabStripInspector::buildViews() {
    Ref<InspectorObjectView> pane =
        InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, kStripHeight + kBarHeight + 4));
    // The holder is 284 - 8 - 64 = 212 wide and ends at 214, 2 points before the button at 216.
    // The pane is 46 high, which leaves 18 points free above the holder.
    stripHolder_ = ui::View::initWithFrame(gfx::Rect(2, 2, kWidth - 8 - kButtonWidth, kStripHeight));
    stripHolder_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    pane->addSubview(stripHolder_);
    windowModel_ = ButtonUIObject::make();
    const Ref<ButtonUIObject>& model = windowModel_;
    model->setAllowPresets(false);
    model->setShowPresetButtons(false);
    model->setTitle("Window");
    bindModelAction(model, selfRef<LayerTabStripInspector>(), [](LayerTabStripInspector& strip, ButtonUIObject&) {
        // The work may run after this action has returned, so it takes a weak reference and not
        // the strip itself.
        WeakRef<LayerTabStripInspector> weak = strip.selfRef<LayerTabStripInspector>();
        dispatch::asyncMainOrNow([weak] {
            if (Ref<LayerTabStripInspector> s = weak.lock()) s->windowButtonUsed();
        });
    });
    windowButton_ = ButtonUIObjectControl::initWithFrame(
        gfx::Rect(kWidth - 4 - kButtonWidth, 4, kButtonWidth, kStripHeight - 4), model);
    windowButton_->setTitle("Window");
    windowButton_->setTitle2("Window");
    windowButton_->setPreventClickInspect(true);
    windowButton_->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMinYMargin);
    pane->addSubview(windowButton_);
    pane->setObject(selfRef<LayerTabStripInspector>());
    setObjectView(pane);
}

// Null when nothing is inspected or the first inspected object is of another class; callers test
// for it.
Ref<LayerPanels> LayerTabStripInspector::panels() const {
    return std::dynamic_pointer_cast<LayerPanels>(firstInspectedObject());
}

std::vector<std::string> LayerTabStripInspector::labels() const { return labels_; }

bool LayerTabStripInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<LayerPanels> shown = panels();
    std::vector<Ref<LayerWinUIController>> tabs;
    std::vector<std::string> labels;
    // The canvas's name stands unless one of the tabs has a layer.
    std::string name = Canvas::kCanvasName;
    if (shown) {
        for (const Ref<LayerWinUIController>& tab : shown->tabs())
            if (!tab->dragTabWindow()) tabs.push_back(tab);
        // This goes through all the tabs, not just the loose ones, so the name is found even when
        // every tab is in a window.
        for (const Ref<LayerWinUIController>& tab : shown->tabs())
            if (Ref<Layer> layer = tab->layer()) name = layer->layerNameString();
        // A tab's label is its title past the layer's name.
        for (const Ref<LayerWinUIController>& tab : tabs) {
            std::string title = tab->controllerTabTitle();
            // With the name "A", the title "A Source" becomes "Source"; a title that does not
            // start with the name and a space stays whole.
            if (title.rfind(name + " ", 0) == 0) title = title.substr(name.size() + 1);
            labels.push_back(title);
        }
    }
    // Replaced on each refresh, even when the labels are equal and the strip is kept, so that an
    // index picks from the panels shown now.
    tabs_ = tabs;
    // With every tab in a window, the strip leaves.
    if (shown && tabs.empty()) {
        WeakRef<LayerTabStripInspector> weak = selfRef<LayerTabStripInspector>();
        // Posted for later because this is still inside the refresh of the same inspector. The
        // condition is tested again then, as other panels may be inspected or a tab may have left
        // its window.
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<LayerTabStripInspector> s = weak.lock())
                if (s->panels() && s->shownTabs().empty()) s->uninspectAll();
        });
    }
    if (shown && name != this->name()) setName(name);
    if (auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView())) pane->showElementName();
    if (labels != labels_) rebuildStrip(labels);
    return result;
}

void LayerTabStripInspector::rebuildStrip(const std::vector<std::string>& labels) {
    labels_ = labels;
    // The old view goes first in every case, so empty labels leave the holder bare.
    if (tabView_) {
        tabView_->removeFromSuperview();
        tabView_->prepareToBeDeleted();
        tabView_ = nullptr;
    }
    if (labels.empty() || !stripHolder_) return;
    // The items get empty views because the strip only chooses; the tabs' contents show in their
    // own inspectors' panes.
    std::vector<Ref<KXNSTabViewItem>> items;
    for (size_t i = 0; i < labels.size(); ++i)
        items.push_back(KXNSTabViewItem::initWithIdentifier(std::to_string(i), labels[i], ui::View::make()));
    tabView_ = KXNSTabView::initWithFrame(stripHolder_->bounds(), items);
    tabView_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    tabView_->setPreventClickInspect(true);
    WeakRef<LayerTabStripInspector> weak = selfRef<LayerTabStripInspector>();
    // The chosen tab clicked again brings its pane back as well.
    const ui::Action show([weak](Object* sender) {
        auto* tabs = dynamic_cast<KXNSTabView*>(sender);
        Ref<LayerTabStripInspector> strip = weak.lock();
        if (strip && tabs) strip->showTab(tabs->selectedTabViewIndex());
    });
    tabView_->setAction(show);
    tabView_->setReselectAction(show);
    stripHolder_->addSubview(tabView_);
}

void LayerTabStripInspector::showTab(long index) {
    // The sign is tested before the cast, since -1 as a size_t would be a huge number. The upper
    // bound covers a click on a strip whose list has since become shorter.
    if (deleted() || index < 0 || size_t(index) >= tabs_.size()) return;
    Ref<InspectorObject> inspector = tabs_[size_t(index)]->inspectorInstance();
    auto pane = inspector ? std::dynamic_pointer_cast<ObjectChainObjectView>(inspector->objectView()) : nullptr;
    if (!pane) return;
    // From the pane's top as much as the view holds, with the strip above it while the pane's
    // top and a part of it fit under the strip (the next tab is one click away).
    const Ref<ui::View> head = objectView();
    InspectorChainManager::bringPaneIntoView(*pane, head.get(), kShownUnderStrip);
}

void LayerTabStripInspector::windowButtonUsed() {
    // The panels are looked up when the work runs, not when the button was clicked, so with
    // nothing inspected by then nothing opens.
    if (Ref<LayerPanels> shown = panels()) shown->openInWindow();
}
