#include "app/foundation/inspectors/InspectorChainManager.h"

#include <algorithm>
#include <tuple>

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/chains/ObjectChainView.h"
#include "app/foundation/controls/KXNSScrollView.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "kits/glkit/FPSThrottler.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"

namespace {
std::mutex mainLock;
Ref<InspectorChainManager> mainManager;

// Never freed, as the class-wide registries are: the inspectors it holds at exit (the
// workspace's, and through its views every layer) are torn down by then, and freeing them one
// object at a time would only hold up the end of the process.
const Ref<MutLockArray<InspectorObject>>& registry() {
    static const auto* inspectors =
        new Ref<MutLockArray<InspectorObject>>(MutLockArray<InspectorObject>::initWithCapacity(0));
    return *inspectors;
}

// The content height of the inspector windows while their chain is empty.
constexpr double kEmptyChainWindowHeight = 120;
// The Inspector moves up rather than show less than this of a taller chain.
constexpr double kInspectorLeastHeight = 240;
constexpr double kRenderHookFPS = 20;
}  // namespace

InspectorChainManager::InspectorChainManager() : throttler_(FPSThrottler::make()) {
    setChainType("Inspector");
    throttler_->setFPS(kRenderHookFPS);
    throttler_->start();
}

void InspectorChainManager::applicationWillTerminateNotification() { throttler_->stop(); }

Ref<InspectorChainManager> InspectorChainManager::init() {
    auto manager = makeObject<InspectorChainManager>();
    std::lock_guard guard(mainLock);
    mainManager = manager;
    return manager;
}

Ref<InspectorChainManager> InspectorChainManager::mainInstance() {
    std::lock_guard guard(mainLock);
    return mainManager;
}

void InspectorChainManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    std::lock_guard guard(timerLock_);
    if (refreshTimer_) refreshTimer_->invalidate();
    refreshTimer_.reset();
    ObjectChainManager::prepareToBeDeleted();
}

void InspectorChainManager::registerInspectorObject(const Ref<InspectorObject>& inspector) {
    if (inspector) registry()->lockAddObject(inspector);
}

std::vector<Ref<InspectorObject>> InspectorChainManager::registeredInspectors() {
    return registry()->lockCreateArrayCopy();
}

bool InspectorChainManager::quietlyAddInspectorToChain(const Ref<InspectorObject>& inspector) {
    auto manager = mainInstance();
    auto chain = manager ? manager->inspectorChain() : nullptr;
    return inspector && chain && chain->quietlyAddObject(inspector);
}

bool InspectorChainManager::quietlyAddInspectorToWorkspaceChain(const Ref<InspectorObject>& inspector) {
    auto manager = mainInstance();
    auto chain = manager ? manager->workspaceChain() : nullptr;
    return inspector && chain && chain->quietlyAddObject(inspector);
}

void InspectorChainManager::recalculateChainViews() {
    if (auto manager = mainInstance()) manager->setNeedToRecalculateChains(true);
}

void InspectorChainManager::resizeChainViews() {
    if (auto manager = mainInstance()) manager->setNeedToResizeChains(true);
}

void InspectorChainManager::layOutChainViewsNow() {
    Ref<InspectorChainManager> manager = mainInstance();
    if (!manager) return;
    if (!dispatch::isMainThread()) {
        manager->setNeedToResizeChains(true);
        manager->setNeedToRecalculateChains(true);
        return;
    }
    for (const Ref<ObjectChain>& chain : {manager->inspectorChain_, manager->workspaceChain_}) {
        if (!chain) continue;
        chain->updateChainViewSize();
        chain->recalculateObjectLocations();
    }
}

void InspectorChainManager::bringPaneIntoView(ObjectChainObjectView& pane, const ui::View* head,
                                              double shownUnderHead) {
    if (pane.collapsedFlag()) pane.setCollapsedFlag(false);
    layOutChainViewsNow();
    ui::ScrollView* scroll = nullptr;
    for (ui::View* up = pane.superview(); up && !scroll; up = up->superview())
        scroll = dynamic_cast<ui::ScrollView*>(up);
    const Ref<ui::View> document = scroll ? scroll->documentView() : nullptr;
    if (!document) return;
    // In the document's coordinates with y growing toward the top (the same formula converts
    // back).
    const auto upward = [&](const gfx::Rect& r) {
        const gfx::Rect b = document->bounds();
        return document->isFlipped() ? gfx::Rect(r.x(), 2 * b.y() + b.height() - r.maxY(), r.width(), r.height()) : r;
    };
    const gfx::Rect shown = upward(pane.convertRectToView(pane.bounds(), document.get()));
    const double visible = scroll->documentVisibleRect().height();
    double top = shown.maxY();
    if (head && head->window() == pane.window() && head->isDescendantOf(document.get())) {
        const double headTop = upward(head->convertRectToView(head->bounds(), document.get())).maxY();
        const double under = std::min(shown.height(), shownUnderHead);
        if (headTop >= top && headTop - top + under <= visible) top = headTop;
    }
    const double foot = std::max(shown.minY(), top - visible);
    scroll->scrollRectToVisible(upward(gfx::Rect(shown.x(), foot, shown.width(), top - foot)));
}

std::vector<gfx::Rect> InspectorChainManager::framesToKeepClear(const ui::Window* placed) {
    std::vector<gfx::Rect> frames;
    if (const gfx::Rect bar = appservices::menuBarFrame(); !bar.isEmpty()) frames.push_back(bar);
    if (Ref<InspectorChainManager> manager = mainInstance())
        for (const Ref<ui::Window>& w : {manager->workspaceChainWindow_, manager->inspectorChainWindow_})
            if (w && w.get() != placed && w->isVisible()) frames.push_back(ui::placement::withTitleBar(w->frame()));
    return frames;
}

void InspectorChainManager::moveIntoFreeArea(ui::Window& window) {
    ui::placement::moveClear(window, framesToKeepClear(&window));
}

void InspectorChainManager::awakeFromNib() {
    inspectorChain_ = createChain();
    inspectorChain_->setChainName("inspector chain");
    workspaceChain_ = createChain();
    workspaceChain_->setChainName("workspace chain");
    auto fill = InspectorObjectView::_inspectorObjectColorDict()->colorAt({"fill"});
    for (auto [chain, window, scroll] : {std::tuple{inspectorChain_, inspectorChainWindow_, &inspectorScroll_},
                                         std::tuple{workspaceChain_, workspaceChainWindow_, &workspaceScroll_}}) {
        if (!window) continue;
        auto view = ObjectChainView::createForChain(chain);
        if (Ref<ui::View> content = window->contentView()) {
            *scroll = KXNSScrollView::initWithFrame(content->bounds());
            (*scroll)->setBorderType(KXNSScrollView::kNoBorder);
            (*scroll)->setHasHorizontalScroller(false);
            (*scroll)->setHasVerticalScroller(true);
            (*scroll)->setAutohidesScrollers(true);
            (*scroll)->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
            (*scroll)->setDocumentView(view);
            content->addSubview(*scroll);
        }
        if (fill) window->setBackgroundColor(*fill);
    }
    chainSizeChanged(inspectorChain_);
    chainSizeChanged(workspaceChain_);
    for (const auto& window : {inspectorChainWindow_, workspaceChainWindow_})
        if (window) window->setLevel(ui::kFloatingWindowLevel);
    if (UserDefaults::standard().boolForKey("installationMode")) setInspectorChainWindowClosedAutomatically(false);
    finishedWakingUp_.store(true);
}

bool InspectorChainManager::started() const {
    std::lock_guard guard(timerLock_);
    return refreshTimer_ != nullptr;
}

void InspectorChainManager::start() {
    if (!dispatch::isMainThread()) {
        auto self = selfRef<InspectorChainManager>();
        dispatch::syncMain([self] { self->start(); });
        return;
    }
    // A manager kept from a shell torn down before had its render passes stopped with it.
    if (!throttler_->running()) throttler_->start();
    std::lock_guard guard(timerLock_);
    if (refreshTimer_) return;
    for (const auto& window : {inspectorChainWindow_, workspaceChainWindow_})
        if (window) window->setLevel(ui::kFloatingWindowLevel);
    refreshTimer_ = Timer::scheduledTimer(
        0.1, true, weakSelf<InspectorChainManager>(),
        [](InspectorChainManager& manager) { manager.refreshTimerProc(); }, RunLoop::main());
}

void InspectorChainManager::refreshTimerProc() {
    // A copy: an inspector may register another one from its refresh, and no lock is held
    // while inspectors refresh.
    std::vector<Ref<InspectorObject>> inspectors = registry()->lockCreateArrayCopy();
    if (inspectors.empty()) return;
    bool membershipChanged = false;
    for (const auto& inspector : inspectors)
        if (inspector->needsRefresh()) membershipChanged |= inspector->refresh();
    if (membershipChanged || needToResizeChains()) {
        if (inspectorChain_) inspectorChain_->updateChainViewSize();
        if (workspaceChain_) workspaceChain_->updateChainViewSize();
        setNeedToResizeChains(false);
    }
    if (needToRecalculateChains()) {
        if (inspectorChain_) inspectorChain_->recalculateObjectLocations();
        if (workspaceChain_) workspaceChain_->recalculateObjectLocations();
        setNeedToRecalculateChains(false);
    }
}

void InspectorChainManager::inspectorRenderCallback() {
    if (!throttler_->running() || !finishedWakingUp_.load() || !throttler_->isItTimeForAnotherFrame()) return;
    auto chain = workspaceChain_;
    if (!chain) return;
    for (const auto& member : chain->itemArray()->lockCreateArrayCopy())
        if (auto hooked = std::dynamic_pointer_cast<InspectorRenderCallbackProtocol>(member))
            hooked->inspectorRenderCallback();
    throttler_->lastFrameOccurredNow();
}

void InspectorChainManager::chainSizeChanged(const Ref<ObjectChain>& chain) {
    if (!chain || !inspectorChainWindow_ || !workspaceChainWindow_) return;
    auto view = chain->chainView();
    ui::Window* window = view ? view->window() : nullptr;
    if (!window) return;
    gfx::Rect b = view->bounds(), f = window->frame();
    // The frame is the content area; the window system's title bar and borders lie around it.
    const gfx::Rect decorated = window->decoratedFrame();
    const double above = std::max(0.0, decorated.maxY() - f.maxY()), below = std::max(0.0, f.minY() - decorated.minY());
    // An empty chain keeps a usable height.
    double h = chain->count() > 0 ? b.height() : std::max(b.height(), kEmptyChainWindowHeight);
    const double wanted = h;
    double w = b.width();
    // With its decorations inside the visible part of the screen under its top edge (or the
    // first screen), the part a panel or dock leaves: no taller, the rest scrolls; its top moves
    // down under the part's top, and up when its foot would leave the part.
    gfx::Rect screen;
    for (const auto& s : ui::Screen::screens()) {
        const gfx::Rect v = s->visibleFrame();
        if (screen.isEmpty() || (f.x() >= v.minX() && f.x() < v.maxX() && f.maxY() > v.minY() && f.maxY() <= v.maxY()))
            screen = v;
    }
    double top = f.maxY();
    const Ref<KXNSScrollView>& scroll = window == inspectorChainWindow_.get() ? inspectorScroll_ : workspaceScroll_;
    const double room = screen.height() - above - below;
    if (!screen.isEmpty() && room > 0) {
        if (h > room) {
            h = room;
            if (scroll && scroll->verticalScroller()) w += scroll->verticalScroller()->scrollerWidth();
        }
        top = std::min(top, screen.maxY() - above);
        if (top - h - below < screen.minY()) top = screen.minY() + below + h;
    }
    gfx::Rect fitted(f.x(), top - h, w, h);
    // The Inspector keeps its top edge and its title bar on the screen; past the room under it,
    // it scrolls rather than covering the windows above.
    if (window == inspectorChainWindow_.get() && !screen.isEmpty()) {
        fitted = ui::placement::grownFrame(f, {b.width(), wanted}, screen, kInspectorLeastHeight);
        const double bar = scroll && scroll->verticalScroller() ? scroll->verticalScroller()->scrollerWidth() : 0;
        if (fitted.height() < wanted)
            fitted = ui::placement::grownFrame(f, {b.width() + bar, wanted}, screen, kInspectorLeastHeight);
    }
    if (fitted != f) window->setFrame(fitted, true);
    if (scroll) scroll->tile();  // the visible area and the bar follow at once, also in a hidden window
    // In its scroll view the chain view's origin is the scroll position, which stays.
    if (!dynamic_cast<ui::ScrollView*>(view->superview()) && view->frame().origin != gfx::Point{0, 0})
        view->setFrameOrigin(gfx::Point{0, 0});
    if (window != inspectorChainWindow_.get()) return;
    if (chain->count() > 0 && !window->isVisible() && inspectorChainWindowClosedAutomatically()) {
        window->makeKeyAndOrderFront();
        auto screens = ui::Screen::screens();
        if (!screens.empty() && !screens.front()->frame().containsRect(window->frame())) moveIntoFreeArea(*window);
    }
}
