/*
 * Keeps one of three output tabs selected and turns that choice into output on the screens. A tab
 * change goes through selectTab and tabViewUsed to updateDisplayArrays, which matches the display
 * lists with the screens, recalculates the controllers marked stale and has the selected tab's
 * controller push its displays to the canvas. A changed canvas size or skip flag takes the same
 * path through forceDisplayRefresh, which marks all three controllers first. The shared instance
 * and the window reference sit behind locks and the tab state is atomic, while the list work is
 * moved to the main thread.
 */
#include "app/outputs/setup/ProjCanvas.h"

#include <mutex>

#include "app/foundation/additions/PlatformAdditions.h"
#include "app/foundation/ground/AppServices.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/services/RenderContext.h"
#include "app/render/services/RenderServices.h"
#include "app/render/services/RenderSettings.h"
#include "app/render/services/ScreenSource.h"
#include "platform/foundation/CaughtException.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"

namespace {
constexpr int kFullscreenSetupWindowLevel = 1011;
constexpr int kFloatingWindowLevel = 3;

// The slot is built on first use, so static initialisation order does not matter. Its lock covers
// reading and replacing the reference; making the instance is serialised separately in
// mainInstance.
LockedValue<Ref<ProjCanvas>>& singleton() {
    static LockedValue<Ref<ProjCanvas>> slot;
    return slot;
}
gfx::Rect frameOf(const gl::ScreenInfo& s) { return gfx::Rect(s.x, s.y, s.width, s.height); }
}  // namespace

void ProjCanvas::initialize() {
    static std::once_flag once;
    // Running this once keeps a later setSkipCanvasRenderFlag from being overwritten by the stored
    // value. A stored integer other than 1 leaves the flag off.
    std::call_once(once, [] {
        RenderSettings::setSkipCanvasRenderFlag(UserDefaults::standard().integerForKey(kSkipCanvasRenderKey) == 1);
    });
}

Ref<ProjCanvas> ProjCanvas::mainInstance() {
    if (Ref<ProjCanvas> existing = singleton().get()) return existing;
    initialize();
    // The look before this line spares later callers the mutex; the second look, under it, catches
    // an instance another thread made while this one waited.
    static std::mutex making;
    std::lock_guard lock(making);
    if (Ref<ProjCanvas> existing = singleton().get()) return existing;
    auto setup = makeObject<ProjCanvas>();
    // Published before init, so code that init sets off finds this instance in the first look
    // above and does not lock the mutex again, which is not recursive.
    singleton().set(setup);
    // The hook captures no instance but looks it up at each call, so after tearDown it does
    // nothing.
    renderservices::forceDisplayRefresh.install([] { forceDisplayRefresh(); });
    setup->init();
    return setup;
}

Ref<ProjCanvas> ProjCanvas::existingInstance() { return singleton().get(); }

void ProjCanvas::tearDown() {
    Ref<ProjCanvas> setup = singleton().get();
    // The slot is emptied first, so whatever the dismantling sets off finds no shared instance;
    // the local reference keeps the object alive until it is done.
    singleton().set(nullptr);
    if (setup) setup->prepareToBeDeleted();
}

// This instance does not enter the singleton slot, so the static forceDisplayRefresh passes it by.
Ref<ProjCanvas> ProjCanvas::make() {
    auto setup = makeObject<ProjCanvas>();
    setup->init();
    return setup;
}

// The order counts: the controllers must exist before tabViewUsed, which goes through all three,
// and the interface is loaded before the two updates at the end so that they reach its window and
// controls.
void ProjCanvas::init() {
    windowController_ = ProjCanvasWindowController::make();
    fullscreenController_ = ProjCanvasFullscreenController::make();
    advancedController_ = ProjCanvasAdvancedController::make();
    const Ref<ProjCanvas> self = selfRef<ProjCanvas>();
    windowController_->setProjCanvas(self);
    fullscreenController_->setProjCanvas(self);
    advancedController_->setProjCanvas(self);
    // The tokens are members, so observers holding a strong reference would keep this object alive
    // until the tokens are reset.
    WeakRef<ProjCanvas> weak = self;
    sizeToken_ = NotificationCenter::defaultCenter().addObserver(kCanvasSizeChangedNotification, nullptr,
                                                                 [weak](const Notification&) {
                                                                     if (weak.lock()) forceDisplayRefresh();
                                                                 });
    terminateToken_ = NotificationCenter::defaultCenter().addObserver(kApplicationWillTerminateNotification, nullptr,
                                                                      [weak](const Notification&) {
                                                                          if (auto setup = weak.lock())
                                                                              setup->releaseInterface();
                                                                      });
    // The window, its tabs and their controls, where there is a window system.
    if (ui::Application::exists()) {
        // When nothing is loaded the output setup goes on without a window: the methods here test
        // window() for null before using it.
        if (auto objects = ui::InterfaceRegistry::shared().loadInterface("ProjCanvas", self))
            nibTopLevelObjects_ = std::move(*objects);
    }
    _updateLaunchButtons();
    // The selected tab is still 0 and windowedOutputChosen_ still false, so this first push tells
    // the windowed controller that its window was not chosen.
    tabViewUsed();
}

void ProjCanvas::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The observers go first, so no notification reaches an object whose window and controllers
    // are being taken down.
    sizeToken_.reset();
    terminateToken_.reset();
    releaseInterface();
    for (const Ref<ProjCanvasController>& c : std::initializer_list<Ref<ProjCanvasController>>{
             windowController_, fullscreenController_, advancedController_})
        if (c) c->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

std::vector<gl::ScreenInfo> ProjCanvas::screens() { return renderservices::screens(); }

void ProjCanvas::setScreenSource(std::function<std::vector<gl::ScreenInfo>()> source) {
    renderservices::setScreenSource(std::move(source));
}

bool ProjCanvas::isRectMostlyOnscreen(const gfx::Rect& r) {
    // Written as a negated comparison so that a NaN size is refused too; a test for <= 0 would let
    // it through.
    if (!(r.width() > 0) || !(r.height() > 0)) return false;
    for (const auto& s : screens()) {
        const gfx::Rect i = frameOf(s).intersection(r);
        // Each screen is judged alone. For a 200 x 100 rect the limit is 2000: a 30 x 100 strip on
        // one screen passes with 3000, but strips of 15 x 100 on two screens fail with 1500 each,
        // as the shares are not added. Testing both sides keeps two negative sides from
        // multiplying to a positive area.
        if (i.width() > 0 && i.height() > 0 && i.width() * i.height() >= 0.1 * r.width() * r.height()) return true;
    }
    return false;
}

bool ProjCanvas::skipCanvasRenderFlag() { return RenderSettings::skipCanvasRenderFlag(); }

void ProjCanvas::setSkipCanvasRenderFlag(bool flag) {
    if (flag == RenderSettings::skipCanvasRenderFlag()) return;
    RenderSettings::setSkipCanvasRenderFlag(flag);
    // The refresh comes before the notification, so observers are told once the push has run, or
    // has been queued if the call came from another thread than the main one.
    forceDisplayRefresh();
    NotificationCenter::defaultCenter().post(kSkipCanvasRenderFlagChanged);
}

void ProjCanvas::forceDisplayRefresh() {
    Ref<ProjCanvas> setup = existingInstance();
    if (!setup) return;
    // All three are marked, not just the selected tab's controller: updateDisplayArrays
    // recalculates every marked one, so a later tab change pushes displays that are up to date.
    setup->windowController_->setNeedsRecalc(true);
    setup->fullscreenController_->setNeedsRecalc(true);
    setup->advancedController_->setNeedsRecalc(true);
    setup->updateDisplayArrays();
}

void ProjCanvas::newProject() { canvascontrol::newProject(); }

Ref<ui::Window> ProjCanvas::window() const {
    std::lock_guard lock(windowLock_);
    // The caller gets its own reference, so the window outlives a setWindow made on another thread
    // meanwhile.
    return window_;
}

void ProjCanvas::setWindow(const Ref<ui::Window>& window) {
    std::lock_guard lock(windowLock_);
    window_ = window;
}

bool ProjCanvas::windowIsVisible() const {
    Ref<ui::Window> w = window();
    return w && w->isVisible();
}

void ProjCanvas::openWindow() {
    // Shown before it is moved, because moveWindowOffOutputs leaves a window that is not visible
    // where it is.
    if (Ref<ui::Window> w = window()) w->makeKeyAndOrderFront();
    moveWindowOffOutputs();
    if (cursors::isSafelyHidden()) cursors::safeUnhide();
}

void ProjCanvas::moveWindowOffOutputs() {
    Ref<ui::Window> w = window();
    if (!w || !w->isVisible()) return;
    // One controller is enough, since only the selected tab's displays are pushed to the canvas.
    Ref<ProjCanvasController> shown = windowController_;
    if (selectedTabViewIndex() == kFullscreenTab) shown = fullscreenController_;
    if (selectedTabViewIndex() == kAdvancedTab) shown = advancedController_;
    std::vector<gfx::Rect> keepClear;
    if (const gfx::Rect bar = appservices::menuBarFrame(); !bar.isEmpty()) keepClear.push_back(bar);
    if (shown && shown->displayArray())
        shown->displayArray()->lockForEach([&](const Ref<CanvasDisplayPtr>& display) {
            // Outputs on full-screen displays are not kept clear. The advanced tab's recalculate
            // sets this flag on its displays, so with that tab the menu bar is what remains to
            // avoid.
            if (display->fullscreenFlag()) return;
            display->windowArray()->lockForEach([&](const Ref<CanvasWindowPtr>& output) {
                keepClear.push_back(ui::placement::withTitleBar(output->displayFrame()));
            });
        });
    ui::placement::moveClear(*w, keepClear);
}

void ProjCanvas::closeWindow() {
    if (Ref<ui::Window> w = window()) w->orderOut();
}

void ProjCanvas::selectTabViewItemAtIndex(int index) {
    // Set before selectTab, whose push at the end reads it. It is not cleared again, so the
    // windowed output stays chosen for the life of this object.
    if (index == kWindowedTab) windowedOutputChosen_.store(true);
    selectTab(index);
}

void ProjCanvas::selectTab(int index) {
    if (index < 0 || index > 2) return;
    // Stored first, because tabViewUsed reads the tab back from here. An index outside 0 to 2 has
    // already returned with nothing changed.
    selectedTab_.store(index);
    tabViewUsed();
}

void ProjCanvas::tabViewUsed() {
    const int i = selectedTabViewIndex();
    if (i == kFullscreenTab || i == kAdvancedTab) {
        windowLevel_.store(kFullscreenSetupWindowLevel);
    } else {
        // Of the three tabs only 0 gets here, so leaving full screen leads to the windowed tab.
        lastNonFullscreenTabIndex_.store(i);
        windowLevel_.store(kFloatingWindowLevel);
    }
    if (Ref<ui::Window> w = window()) w->setLevel(windowLevel_.load());
    updateDisplayArrays();
}

void ProjCanvas::updateDisplayArrays() {
    // A call from another thread returns before the lists have changed; the work follows on the
    // main thread, or is dropped if the object is gone by then.
    if (!dispatch::isMainThread()) {
        WeakRef<ProjCanvas> weak = selfRef<ProjCanvas>();
        dispatch::async(dispatch::main(), [weak] {
            if (auto setup = weak.lock()) setup->updateDisplayArrays();
        });
        return;
    }
    // Tested after the hop, so a queued call that arrives after prepareToBeDeleted ends here.
    if (objectDeleted()) return;
    // These two lists are matched with the screens; the windowed controller's list is not touched
    // here.
    updateCountOfArrayOfDisplayPtrs(fullscreenController_->displayArray());
    updateCountOfArrayOfDisplayPtrs(advancedController_->displayArray());
    auto byScreen = [](const Ref<CanvasDisplayPtr>& a, const Ref<CanvasDisplayPtr>& b) {
        return a->screenNumberCompare(b) < 0;
    };
    // New displays were appended at the end, so the lists are sorted by screen number before the
    // matrix, the recalculation and the push use them. The advanced recalculation depends on this
    // order when it shares out windows.
    fullscreenController_->displayArray()->lockSortUsingComparator(byScreen);
    advancedController_->displayArray()->lockSortUsingComparator(byScreen);
    fullscreenController_->updateFullscreenMatrix();
    for (const Ref<ProjCanvasController>& c : std::initializer_list<Ref<ProjCanvasController>>{
             windowController_, fullscreenController_, advancedController_})
        if (c->needsRecalc()) c->recalculate();
    updateDisplayView();
    switch (selectedTabViewIndex()) {
        case kWindowedTab: windowController_->pushDisplaysToCanvas(windowedOutputChosen_.load()); break;
        case kFullscreenTab: fullscreenController_->pushDisplaysToCanvas(); break;
        case kAdvancedTab: advancedController_->pushDisplaysToCanvas(); break;
        default: break;
    }
    // The windows the push closed take no mouse exit with them: the canvas's group editor
    // forgets the quad the mouse was over.
    if (Ref<RenderContext> canvas = RenderContext::current())
        if (const Ref<LayerGroupController>& group = canvas->groupController())
            if (auto editor = std::dynamic_pointer_cast<LayerGroupSpriteManager>(group->canvasSpriteManager()))
                editor->updateMouseoverQuadForExit();
    // Done after the push, which may have opened or moved output windows that now have to be
    // avoided.
    moveWindowOffOutputs();
    // Output windows the push opened come up on top; where no free place is left beside them
    // (an output as large as the screen) the window stays above them.
    if (Ref<ui::Window> w = window(); w && w->isVisible()) w->orderFront();
}

void ProjCanvas::updateCountOfArrayOfDisplayPtrs(const Ref<MutLockArray<CanvasDisplayPtr>>& list) {
    if (!list) {
        KXLog("\terr: passed nil array- %s", "-[ProjCanvas updateCountOfArrayOfDisplayPtrs:]");
        return;
    }
    // Read before the list is locked, so the screen source, which can be replaced, does not run
    // under the write lock.
    const std::vector<gl::ScreenInfo> current = screens();
    list->wrlock();
    // The lock is released by hand below, so an exception must not leave this function; what was
    // changed before it stays changed.
    try {
        auto& entries = list->array();
        // Displays are matched by ID, not position, so an entry and what it holds survive a change
        // of screen order. With entries A and B and screens now B and C, A is dropped, B gets
        // number 0, and the second pass appends C with number 1.
        std::erase_if(entries, [&](const Ref<CanvasDisplayPtr>& d) {
            for (size_t n = 0; n < current.size(); ++n) {
                if (current[n].displayID != d->directDisplayID()) continue;
                d->setDisplayFrame(frameOf(current[n]));
                d->setScreenNumber(int32_t(n));
                return false;
            }
            return true;
        });
        for (size_t n = 0; n < current.size(); ++n) {
            bool known = false;
            for (const auto& d : entries) known = known || d->directDisplayID() == current[n].displayID;
            if (known) continue;
            auto d = CanvasDisplayPtr::create();
            d->setDisplayFrame(frameOf(current[n]));
            d->setScreenNumber(int32_t(n));
            d->setDirectDisplayID(current[n].displayID);
            // The write lock is already held, hence addObject and not lockAddObject.
            list->addObject(d);
        }
    } catch (...) {
        KXLog("\t%s, caught exception %s", "-[ProjCanvas updateCountOfArrayOfDisplayPtrs:]", caught::what().c_str());
    }
    list->unlock();
}

void ProjCanvas::releaseInterface() {
    // Dropped first, so no refresh reaches controls that are being let go. A second call, at
    // termination and again at deletion, finds nothing left to release.
    interfaceRefresh_ = nullptr;
    if (Ref<ui::Window> w = window()) w->orderOut();
    setWindow(nullptr);
    nibTopLevelObjects_.clear();
}

void ProjCanvas::updateDisplayView() {
    if (interfaceRefresh_) interfaceRefresh_();
}

void ProjCanvas::fullscreenToggle() {
    // The advanced tab is not remembered: from tab 2 the first toggle selects tab 1 and the second
    // tab 0. Coming back this way does not choose the windowed output window.
    selectTab(selectedTabViewIndex() == kFullscreenTab ? lastNonFullscreenTabIndex() : kFullscreenTab);
}

void ProjCanvas::exitFullscreen() {
    const int shown = selectedTabViewIndex();
    if (shown == kFullscreenTab || shown == kAdvancedTab) selectTab(lastNonFullscreenTabIndex());
}

void ProjCanvas::restoreFullscreenState() {
    // A launch tab the user stored opens its outputs; without one no output window opens.
    const Value stored = UserDefaults::standard().objectForKey(kSelectedFullscreenTabKey);
    if (!stored.isNumber()) {
        // Unlike a stored 0, which goes through selectTabViewItemAtIndex below and opens the
        // windowed output, this leaves windowedOutputChosen_ as it is.
        selectTab(kWindowedTab);
        return;
    }
    const int64_t tab = stored.toInt();
    // Values this class never writes select the windowed tab.
    selectTabViewItemAtIndex(tab >= 0 && tab <= 2 ? int(tab) : kWindowedTab);
}

void ProjCanvas::useOnLaunchButtonUsed(bool on) {
    // Switching a box off stores nothing; the update below turns it on again from the stored tab,
    // so the three boxes behave like radio buttons.
    if (on) {
        UserDefaults::standard().setObject(kSelectedFullscreenTabKey, int64_t(selectedTabViewIndex()));
        UserDefaults::standard().synchronize();
    }
    _updateLaunchButtons();
}

void ProjCanvas::_updateLaunchButtons() {
    // Without a stored launch tab no box is on: such a launch opens no output.
    const Value stored = UserDefaults::standard().objectForKey(kSelectedFullscreenTabKey);
    const int64_t tab = stored.isNumber() ? stored.toInt() : -1;
    // A stored number outside 0 to 2 leaves the boxes as they were. A missing value became -1,
    // which equals no index, so the loop turns all three off.
    if (stored.isNumber() && (tab < 0 || tab > 2)) return;
    for (int i = 0; i < 3; ++i) useOnLaunch_[i].store(i == tab);
    updateDisplayView();
}
