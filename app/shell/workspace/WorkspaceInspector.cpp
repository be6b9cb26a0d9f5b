/*
 * Runs the single workspace inspector: a pane with one tab per project section, placed in the
 * workspace chain. initialize() builds it, restores the stored tab view and then applies the
 * current tab through tabViewUsed(), which tab clicks and finished presets also go through. That
 * method sizes the pane from a height kept per tab, which _userResizedObjectView() updates under
 * heightLock_. The makeVisible methods first bring a tab forward, then hand the named item to the
 * section that lists it. tearDown() takes the instance out of the singleton before dismantling it.
 */
#include "app/shell/workspace/WorkspaceInspector.h"

#include <mutex>
#include <utility>

#include "app/filebrowser/ProjFiles.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/project/ProjectFileManager.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

namespace {
// init() reads this defaults entry and applicationWillTerminateNotification() writes it, so both
// must keep using the same key or the stored tab view is no longer found.
constexpr const char* kTabViewKey = "WITabView";

// Guards singleton(). The mutex is not recursive, so code that runs while it is held must not call
// mainInstance(), initialize() or tearDown().
std::mutex& singletonLock() {
    static std::mutex m;
    return m;
}
Ref<WorkspaceInspector>& singleton() {
    static Ref<WorkspaceInspector> s;
    return s;
}
}  // namespace

// A second call returns at once and keeps the first instance. The lock is held through the whole
// setup, so another thread calling mainInstance() waits until the inspector is complete, and the
// setup steps themselves must not ask for mainInstance().
void WorkspaceInspector::initialize() {
    std::lock_guard<std::mutex> guard(singletonLock());
    if (singleton()) return;
    Ref<WorkspaceInspector> w = makeElement<WorkspaceInspector>();
    w->init();
    singleton() = w;
    InspectorChainManager::registerInspectorObject(w);
    // The inspector joins the chain before awakeFromNib() runs, because tabViewUsed() gives up
    // without a chain and the first tab would then not be laid out.
    InspectorChainManager::quietlyAddInspectorToWorkspaceChain(w);
    w->moveToBeginningOfChain();
    w->awakeFromNib();
}

Ref<WorkspaceInspector> WorkspaceInspector::mainInstance() {
    std::lock_guard<std::mutex> guard(singletonLock());
    return singleton();
}

// The reference is moved out under the lock and the lock is released before the teardown starts.
// Sections that call mainInstance() while being dismantled therefore get null instead of blocking
// on the mutex. A second call finds nothing and returns.
void WorkspaceInspector::tearDown() {
    Ref<WorkspaceInspector> w;
    {
        std::lock_guard<std::mutex> guard(singletonLock());
        w = std::move(singleton());
        singleton().reset();
    }
    if (!w) return;
    w->presetToken_ = NotificationToken();
    w->titleToken_ = NotificationToken();
    // The two sections held here are torn down before the inspector leaves its chain and is itself
    // prepared for deletion.
    if (w->projLayers_) w->projLayers_->prepareToBeDeleted();
    if (w->projPresets_) w->projPresets_->prepareToBeDeleted();
    w->quietlyRemoveFromChain();
    w->prepareToBeDeleted();
}

// Gives each tab the pane's present height, restores the tab view and subscribes to title and
// preset notifications. With a pane 420 high, all six entries start at 420; without a pane they
// are 0, which tabViewUsed() takes as no remembered height.
void WorkspaceInspector::init() {
    Ref<ui::View> pane = objectView();
    const int height = pane ? int(pane->frame().size.height) : 0;
    tabHeights_.assign(kTabCount, height);
    const Value stored = UserDefaults::standard().objectForKey(kTabViewKey);
    if (tabView_ && stored.isDictionary()) {
        tabView_->loadSnapshotAndOutput(stored, false);
        // Selected after the snapshot is loaded, so a restored session opens on the layers
        // whichever tab was saved. Without a stored dictionary the tab view keeps its own
        // selection.
        tabView_->selectTabViewItemAtIndex(kLayersTab);
    }
    setWorkspaceInspector(true);
    setName("Workspace Inspector");
    setNeedsRefresh(true);
    refresh();
    showProjectTitle(ProjectFileManager::mainInstance()->title());
    // The observers hold the inspector weakly, so a notification cannot keep it alive and one that
    // arrives late does nothing.
    WeakRef<WorkspaceInspector> weak = weakSelf<WorkspaceInspector>();
    titleToken_ = NotificationCenter::defaultCenter().addObserver(
        ProjectFileManager::kTitleChangedNotification, nullptr, [weak](const Notification& n) {
            const std::string title = n.userInfo["title"].toString();
            // The title is captured by value because the block may run after the notification has
            // gone; the view itself is then touched on the main thread.
            dispatch::asyncMainOrNow([weak, title] {
                if (Ref<WorkspaceInspector> w = weak.lock()) w->showProjectTitle(title);
            });
        });
    presetToken_ =
        NotificationCenter::defaultCenter().addObserver("PresetDoneNotification", nullptr, [weak](const Notification&) {
            if (Ref<WorkspaceInspector> w = weak.lock()) w->presetDoneNotification();
        });
}

void WorkspaceInspector::showProjectTitle(const std::string& title) {
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView())) {
        view->setRightJustifiedStringTitle(title);
        view->setNeedsDisplay(true);
    }
}

// Connects the tab view's action, then calls tabViewUsed() once by hand so the tab chosen in
// init() gets its height and layout without a click.
void WorkspaceInspector::awakeFromNib() {
    InspectorObject::awakeFromNib();
    if (!tabView_) return;
    tabView_->setPreventClickInspect(true);
    WeakRef<WorkspaceInspector> weak = weakSelf<WorkspaceInspector>();
    tabView_->setAction(ui::Action([weak](Object* sender) {
        if (Ref<WorkspaceInspector> w = weak.lock()) w->tabViewUsed(sender);
    }));
    tabViewUsed(nullptr);
}

// The description is read back from the base class before it is passed down. If it reads
// "Workspace Inspector", the tab view gets "Workspace Inspector, Tab View" and the layer list
// "Workspace Inspector -> 'Layers'".
void WorkspaceInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    const std::string own = uiItemDescription();
    if (tabView_) tabView_->setUIItemDescription(own + ", Tab View");
    if (projLayers_) projLayers_->setUIItemDescription(own + " -> 'Layers'");
    if (projPresets_) projPresets_->setUIItemDescription(own + " -> 'Presets'");
    if (Ref<ProjFiles> files = ProjFiles::mainInstance()) files->setUIItemDescription(own + " -> 'Files'");
    if (Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance())
        inputs->setUIItemDescription(own + " -> 'Video Inputs'");
}

void WorkspaceInspector::tabViewUsed(Object* sender) { tabViewUsed(sender, true); }

// Lays the pane out for the selected tab. A hidden window is opened only when forceWindowOpen is
// set; the remaining steps run either way.
void WorkspaceInspector::tabViewUsed(Object*, bool forceWindowOpen) {
    Ref<ui::View> pane = objectView();
    ui::Window* window = pane ? pane->window() : nullptr;
    if (!window || !chain() || !tabView_) return;
    window->setLevel(ui::kFloatingWindowLevel);
    if (!window->isVisible() && forceWindowOpen) window->makeKeyAndOrderFront();
    const int tab = tabView_->selectedTabViewIndex();
    const int height = rememberedHeight(tab);
    if (height > 0) {
        const gfx::Rect f = pane->frame();
        // The origin moves by the height difference so that the top edge stays put. A pane at y
        // 100 and 420 high that becomes 300 high moves to y 220, and its top remains at 520.
        pane->setFrame(gfx::Rect(f.origin.x, f.origin.y + f.size.height - height, f.size.width, height));
        if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(pane))
            view->setExpandedSize({f.size.width, double(height)});
        if (ui::View* container = pane->superview())
            container->setFrameSize({f.size.width, container->frame().size.height});
    }
    tabView_->formatSupplierMayHaveChanged();
    // A layer selected while its list was in no window (a new or opened project) is inspected
    // once the list shows.
    const int shownBefore = std::exchange(shownTab_, tab);
    // shownTab_ starts at -1, so the first pass on the layers tab counts as a change too. Using
    // the tab again while it is already showing does not inspect the selection a second time.
    if (tab == kLayersTab && shownBefore != kLayersTab && projLayers_ && projLayers_->outlineView() &&
        projLayers_->outlineView()->window())
        projLayers_->tableViewSelectionDidChange(nullptr);
    // The video inputs are looked for again (devices plugged in or screens added meanwhile).
    const auto& items = tabView_->tabViewItems();
    if (tab >= 0 && size_t(tab) < items.size() && items[size_t(tab)]->identifier() == "Vid In")
        if (Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance()) inputs->refresh();
}

// Stores the expanded height under the selected tab, for tabViewUsed() to apply when that tab
// comes back. An index outside the list is ignored.
void WorkspaceInspector::_userResizedObjectView() {
    auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView());
    if (!view || !tabView_) return;
    const int tab = tabView_->selectedTabViewIndex();
    std::lock_guard<std::mutex> guard(heightLock_);
    if (tab >= 0 && tab < int(tabHeights_.size())) tabHeights_[size_t(tab)] = int(view->expandedSize().height);
}

// Answers 0 for an index outside the list, for instance -1, and tabViewUsed() then leaves the
// pane's size alone.
int WorkspaceInspector::rememberedHeight(int tab) const {
    std::lock_guard<std::mutex> guard(heightLock_);
    return tab >= 0 && tab < int(tabHeights_.size()) ? tabHeights_[size_t(tab)] : 0;
}

bool WorkspaceInspector::refresh() {
    if (deleted()) return false;
    return InspectorObject::refresh();
}

// The result tells whether there is a window and a tab view, not whether the identifier matched:
// an unknown identifier still brings the window up and answers true, with the selection unchanged.
bool WorkspaceInspector::makeVisibleOnTab(const std::string& identifier) {
    Ref<ui::View> pane = objectView();
    ui::Window* window = pane ? pane->window() : nullptr;
    if (!window || !tabView_) return false;
    if (!window->isVisible()) window->makeKeyAndOrderFront();
    const auto& items = tabView_->tabViewItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->identifier() == identifier) tabView_->selectTabViewItemAtIndex(long(i));
    return true;
}

void WorkspaceInspector::makeVisibleAndInspectCanvas() {
    if (!makeVisibleOnTab("Layers") || !projLayers_) return;
    // The canvas is not a row in the list, so after it is inspected the list is given a null
    // selection.
    projLayers_->inspectCanvasButtonUsed(nullptr);
    projLayers_->selectItemInList(nullptr);
}

void WorkspaceInspector::makeVisibleAndInspectLayerNamed(const std::string& name) {
    if (!makeVisibleOnTab("Layers")) return;
    Ref<RenderContext> canvas = RenderContext::current();
    Ref<Layer> layer = canvas && !name.empty() ? canvas->findLayerNamed(name) : nullptr;
    // Kept weakly and set before the list is asked, so selectedLayer() follows this call even when
    // the list does not show the layer. An empty or unknown name, or no current canvas, clears it.
    selectedLayer_ = layer;
    if (projLayers_ && projLayers_->showAndInspectLayerNamed(name)) projLayers_->selectItemInList(layer);
}

void WorkspaceInspector::makeVisibleAndInspectPluginNamed(const std::string& name) {
    if (!makeVisibleOnTab("Plugins")) return;
    if (Ref<ProjPlugins> plugins = ProjPlugins::singleton()) {
        plugins->showAndInspectPluginNamed(name);
        plugins->selectItemInList(ProjPlugins::findPluginNamed(name));
    }
}

namespace {
// Shared by the five live-input methods, which differ only in the kind they pass. The list is
// asked to show the input even when no window could be brought forward.
void showVideoInput(WorkspaceInspector& inspector, LiveInputKind kind, const std::string& name) {
    inspector.makeVisibleOnTab("Vid In");
    if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance()) list->showAndInspectInputNamed(kind, name);
}
}  // namespace

void WorkspaceInspector::makeVisibleAndInspectCaptureInputNamed(const std::string& name) {
    showVideoInput(*this, LiveInputKind::Capture, name);
}
void WorkspaceInspector::makeVisibleAndInspectBMVideoInputNamed(const std::string& name) {
    showVideoInput(*this, LiveInputKind::Blackmagic, name);
}
void WorkspaceInspector::makeVisibleAndInspectDisplayNamed(const std::string& name) {
    showVideoInput(*this, LiveInputKind::Display, name);
}
void WorkspaceInspector::makeVisibleAndInspectWindowNamed(const std::string& name) {
    showVideoInput(*this, LiveInputKind::Window, name);
}
void WorkspaceInspector::makeVisibleAndInspectNDINamed(const std::string& name) {
    showVideoInput(*this, LiveInputKind::NDI, name);
}

// Passes false so that a finished preset refreshes the layout without opening a window the user
// has hidden.
void WorkspaceInspector::presetDoneNotification() { tabViewUsed(nullptr, false); }

void WorkspaceInspector::applicationWillTerminateNotification() {
    if (!tabView_) return;
    Value snap = tabView_->createSnapshot();
    // A null snapshot leaves the previously stored tab view in place instead of overwriting it.
    if (snap.isNull()) return;
    UserDefaults::standard().setObject(kTabViewKey, snap);
    UserDefaults::standard().synchronize();
}
