/*
 * Holds panels as tabs of a window, shows the content view of the selected one and finds room on
 * the screen for new windows. insertController and removeController keep the panel array, each
 * panel's back reference, its tab sprite and the selection in step, and both end in
 * updateMinControllerSize unless the window closes. selectController swaps the content views and
 * then tells observers and receivers. A window is usable only after setUp, and it stays in the
 * shared open list until closeWindow has run. The selection has its own lock, while view work
 * belongs to the main thread.
 */
#include "app/foundation/windows/DragTabWindow.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
using Panel = Ref<DragTabViewController>;

// Open windows stay alive until closed.
const Ref<MutLockArray<DragTabWindow>>& openWindowList() {
    static const Ref<MutLockArray<DragTabWindow>> windows = MutLockArray<DragTabWindow>::initWithCapacity(0);
    return windows;
}

// Guards the list below. The entries are weak, so registering a window does not prolong its life.
std::mutex keptClearLock;
std::vector<WeakRef<ui::Window>>& keptClearList() {
    static std::vector<WeakRef<ui::Window>> windows;
    return windows;
}

// Whether the frame covers a whole screen: a full-screen output, which nothing can keep clear of.
bool coversAScreen(const gfx::Rect& frame) {
    const std::vector<Ref<ui::Screen>> screens = ui::Screen::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const Ref<ui::Screen>& s) { return frame.containsRect(s->frame()); });
}

// The visible windows kept clear of that cover no whole screen.
std::vector<Ref<ui::Window>> keptClearWindows() {
    std::vector<Ref<ui::Window>> shown;
    std::lock_guard guard(keptClearLock);
    // One pass both collects and prunes. Only entries whose window is gone are erased; hidden or
    // full-screen windows stay registered, because they may count again later.
    std::erase_if(keptClearList(), [&](const WeakRef<ui::Window>& weak) {
        const Ref<ui::Window> w = weak.lock();
        if (w && w->isVisible() && !coversAScreen(w->frame())) shown.push_back(w);
        return !w;
    });
    return shown;
}

// The visible windows a user placed, oldest first: the open drag-tab windows and the windows
// kept clear of.
std::vector<Ref<ui::Window>> placedWindows() {
    std::vector<Ref<ui::Window>> placed = keptClearWindows();
    for (const Ref<DragTabWindow>& w : DragTabWindow::openWindows())
        if (!w->closed() && w->isVisible()) placed.push_back(w);
    if (!ui::Application::exists()) return placed;
    // In the order the windows were made.
    const std::vector<ui::Window*> made = ui::Application::sharedApplication()->windows();
    // A window the application does not list gets the end position and so sorts last; the stable
    // sort keeps such windows in their collected order.
    const auto age = [&](const Ref<ui::Window>& w) {
        return std::find(made.begin(), made.end(), w.get()) - made.begin();
    };
    std::stable_sort(placed.begin(), placed.end(),
                     [&](const Ref<ui::Window>& a, const Ref<ui::Window>& b) { return age(a) < age(b); });
    return placed;
}
}  // namespace

Hook<void(DragTabWindow&, DragTabViewController&)> DragTabWindow::selectedControllerInspector(
    "DragTabWindow::selectedControllerInspector");

void DragTabWindow::keepNewWindowsClearOf(const Ref<ui::Window>& window) {
    if (!window) return;
    std::lock_guard guard(keptClearLock);
    keptClearList().push_back(window);
}

gfx::Rect DragTabWindow::cascadedFrame(gfx::Size size) {
    const Ref<ui::Screen> screen = ui::Application::exists() ? ui::Screen::mainScreen() : nullptr;
    const gfx::Rect visible = screen ? screen->visibleFrame() : gfx::Rect(0, 0, 1920, 1080);
    // The top left corners already in use, from which the cascade picks its next step; y grows
    // upwards, so maxY is the top edge.
    std::vector<gfx::Point> taken;
    for (const Ref<DragTabWindow>& w : openWindows())
        if (!w->closed() && w->isVisible()) taken.push_back({w->frame().x(), w->frame().maxY()});
    constexpr double kMargin = 8;         // the cascade's own margin inside its area
    constexpr size_t kMostKeptClear = 8;  // bounds the free-part search
    const gfx::Size wanted{size.width + 2 * kMargin, size.height + 2 * kMargin + ui::placement::kTitleBarRoom};
    // The largest free part that holds the window, clear of the placed windows; where none is,
    // of fewer of them (the older ones stay uncovered); else only of the menu bar and inspectors.
    std::vector<gfx::Rect> keepClear = InspectorChainManager::framesToKeepClear(nullptr);
    const size_t fixed = keepClear.size();
    // The list runs from oldest to newest, so the limit of eight leaves out the newest windows.
    for (const Ref<ui::Window>& w : placedWindows()) {
        if (keepClear.size() - fixed == kMostKeptClear) break;
        keepClear.push_back(ui::placement::withTitleBar(w->frame()));
    }
    gfx::Rect area;
    // Each failed try drops the newest window still in the list, and the loop ends at the latest
    // when only the fixed frames remain. With three placed windows there are at most four
    // searches.
    for (;;) {
        area = ui::placement::freeArea(visible, keepClear, wanted);
        if ((area.width() >= wanted.width && area.height() >= wanted.height) || keepClear.size() == fixed) break;
        keepClear.pop_back();
    }
    // Reducing the height alone lowers the top edge, since the origin is at the bottom.
    area.size.height -= ui::placement::kTitleBarRoom;  // the first window's title bar
    return windowgeom::cascadedFrame(size, area, taken);
}

void DragTabWindow::moveOpenWindowsIntoFreeArea() {
    std::vector<gfx::Rect> keepClear;
    if (const gfx::Rect bar = appservices::menuBarFrame(); !bar.isEmpty()) keepClear.push_back(bar);
    for (const Ref<DragTabWindow>& w : openWindows())
        if (!w->closed()) ui::placement::moveClear(*w, keepClear);
    // The windows kept clear of (the outputs) stay over the windows that came back, as when the
    // user opened them over those.
    for (const Ref<ui::Window>& w : keptClearWindows()) w->orderFront();
}

Ref<DragTabWindow> DragTabWindow::create() { return createWithFrame(gfx::Rect(0, 0, 80, 60)); }

Ref<DragTabWindow> DragTabWindow::createWithFrame(const gfx::Rect& frame) {
    ui::Application::sharedApplication();
    auto window = makeObject<DragTabWindow>(frame);
    // setUp hands out references to the window itself, so it runs after construction, once a Ref
    // owns the object. The window joins the open list only on success; a failed one is released on
    // return.
    if (!window->setUp()) {
        KXLog("\t\terr: %s - BAIL", "-[DragTabWindow initWithFrame:]");
        return nullptr;
    }
    openWindowList()->lockAddObject(window);
    return window;
}

bool DragTabWindow::setUp() {
    gfx::Rect f = frame();
    setLevel(ui::kNormalWindowLevel);
    auto content = DragTabWindowContentView::initWithFrame(gfx::Rect(0, 0, f.width(), f.height()));
    if (!content) return false;
    setContentView(content);
    // The content view gets its window before awakeFromNib, so that the window is already known
    // there.
    content->setWindow(selfRef<DragTabWindow>());
    content->awakeFromNib();
    // The strip lies along the bottom edge and is 21 points narrower than the window: 59 wide in
    // an 80 point window. Its mask lets it stretch sideways and stay at the bottom.
    tabView_ = DragTabDestView::initWithFrame(gfx::Rect(3, 3, f.width() - 3 - 3 - 15, 12));
    if (!tabView_) return false;
    tabView_->setDragTabWindow(selfRef<DragTabWindow>());
    tabView_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMaxYMargin);
    content->addSubview(tabView_);
    return true;
}

Ref<DragTabWindow> DragTabWindow::createWithSnapshot(const Value& snap) {
    if (!snap.isDictionary() || !snap.has("frm")) return nullptr;
    gfx::Rect screen = windowgeom::primaryScreenFrame();
    // The stored frame is converted relative to the primary screen and then checked; if no usable
    // frame results, no window is made.
    auto frame =
        windowgeom::boundedFrame(windowgeom::topLeftFrame(windowgeom::rectFromString(snap["frm"].toString()), screen));
    if (!frame) return nullptr;
    auto window = createWithFrame(*frame);
    if (window) window->loadSnapshot(snap);
    return window;
}

Ref<DragTabWindow> DragTabWindow::findWindowMatchingFrame(const gfx::Rect& frame) {
    // Only drag-tab windows take panels.
    for (const auto& view : ModularWindowContentView::_modWinContentViewArray()->lockCreateArrayCopy()) {
        if (view->deleted() || !view->isDragTabContentView()) continue;
        auto window = std::dynamic_pointer_cast<DragTabWindow>(view->contentWindow());
        if (window && window->frame() == frame) return window;
    }
    return nullptr;
}

// Returns a copy, so callers may close windows while they walk through it.
std::vector<Ref<DragTabWindow>> DragTabWindow::openWindows() { return openWindowList()->lockCreateArrayCopy(); }

std::string DragTabWindow::description() const {
    auto selected = selectedController();
    return "<DTWindow " + (selected ? selected->description() : std::string("(null)")) + ">";
}

// Null when the content view is absent or of another type, which is why the callers test the
// result before using it.
DragTabWindowContentView* DragTabWindow::dragTabContentView() const {
    return dynamic_cast<DragTabWindowContentView*>(contentView().get());
}

Ref<DragTabViewController> DragTabWindow::selectedController() const {
    std::lock_guard guard(selectionLock_);
    return selectedController_.lock();
}

void DragTabWindow::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Panels are then taken out one by one until the array is empty. They are removed without
    // closeIfEmpty, so the last one does not start closeWindow from within this teardown.
    ModularWindow::prepareToBeDeleted();
    while (auto panel = controllers_->lockFirstObject()) removeController(panel, false, true);
    if (tabView_) tabView_->removeFromSuperview();
}

Value DragTabWindow::createSnapshot() {
    auto* content = dragTabContentView();
    return content ? content->createSnapshot() : Value();
}

void DragTabWindow::loadSnapshot(const Value& snap) {
    if (auto* content = dragTabContentView()) content->loadSnapshot(snap);
}

void DragTabWindow::sortByDesiredIndex() {
    controllers_->lockSortUsingComparator(
        [](const Panel& a, const Panel& b) { return a->desiredIndexCompare(b.get()); });
}

void DragTabWindow::addController(const Panel& panel, bool reset) {
    insertController(panel, long(controllers_->lockCount()), reset);
}

void DragTabWindow::insertController(const Panel& panel, long index, bool reset) {
    if (!panel || !tabView_ || closed_ || index < 0) return;
    // Make the views while the panel is still in its old place; the size and selection steps below
    // rely on them.
    panel->ensurePanel();
    if (auto old = panel->dragTabWindow()) old->removeController(panel, true, reset);
    // The index may have become too large, because leaving the old window can shorten this same
    // array. Appending one of three panels again asks for index 3 while only 2 remain, so it goes
    // to the end.
    controllers_->writeLocked([&] {
        if (long(controllers_->count()) < index)
            controllers_->addObject(panel);
        else
            controllers_->insertObject(panel, index);
    });
    panel->setDragTabWindow(selfRef<DragTabWindow>());
    // With reset the array order wins and the indices are rewritten from 0. Without it the panels'
    // own desired indices win, and the sort may move the panel away from the requested position.
    if (reset)
        _resetDesiredIndices();
    else
        sortByDesiredIndex();
    Ref<KXSprite> tab = tabView_->spriteManager()->makeNewSpriteAtBottomForRect(gfx::Rect(0, 0, 1, 1));
    tab->setDelegate(tabView_);
    tab->setActionCallback(&DragTabDestView::tabAction);
    tab->setDrawCallback(&DragTabDestView::drawTab);
    tab->setNRUserInfo(panel);
    panel->setTabSprite(tab);
    tabView_->setSpritesNeedUpdate(true);
    tabView_->setNeedsDisplay(true);
    // Enlarge the window before selecting, so that the content view is placed in an area that
    // already fits it.
    updateMinControllerSize();
    if (!selectedController()) selectController(panel);
    // Needed for a panel added beside a selected one: no selection change happens then, so its
    // receiver would not learn that it is off.
    if (auto receiver = panel->tabSpriteReceiver()) receiver->echoBoolVal(selectedController() == panel);
}

void DragTabWindow::removeController(const Panel& panel, bool closeIfEmpty, bool reset) {
    if (!panel) return;
    Panel before = selectedController();
    // Recorded while the panel still belongs here; openInNewWindow uses this frame to bring the
    // panel back to the same place.
    panel->setLastWinFrame(frame());
    controllers_->lockRemoveIdenticalPtr(panel);
    panel->setDragTabWindow(nullptr);
    if (panel == before) {
        if (auto view = panel->contentView()) view->removeFromSuperview();
        std::lock_guard guard(selectionLock_);
        selectedController_.reset();
    }
    if (auto tab = panel->tabSprite(); tab && tabView_) tabView_->spriteManager()->removeSprite(tab);
    panel->setTabSprite(nullptr);
    if (tabView_) {
        tabView_->setSpritesNeedUpdate(true);
        tabView_->setNeedsDisplay(true);
    }
    // Removing the middle of 0, 1, 2 leaves 0, 2 without reset and 0, 1 with it. Keeping the gap
    // lets a panel return to its old position.
    if (reset) _resetDesiredIndices();
    sortByDesiredIndex();
    if (closeIfEmpty && controllers_->lockCount() == 0) {
        closeWindow();
        return;
    }
    updateMinControllerSize();
    // Only the loss of the selected tab changes the selection, and the first tab takes over, not
    // the neighbour.
    if (panel == before)
        if (auto first = controllers_->lockFirstObject()) selectController(first);
}

void DragTabWindow::closeWindow() {
    if (closed_) return;
    // Set before the teardown, so that a call coming back here during it returns at once and no
    // panel can be inserted or selected any more.
    closed_ = true;
    if (auto* content = dragTabContentView()) content->prepareToBeDeleted();
    orderOut();
    close();
    // Released on the next turn of the main loop: the caller may still be using the window.
    auto self = selfRef<DragTabWindow>();
    dispatch::async(dispatch::main(), [self] { openWindowList()->lockRemoveIdenticalPtr(self); });
}

// The desired indices are left untouched, and removing the last panel closes the window.
void DragTabWindow::removeAllControllers() {
    while (auto panel = controllers_->lockFirstObject()) removeController(panel, true, false);
}

void DragTabWindow::removeAllControllersAndClose() {
    removeAllControllers();
    // Has an effect only for a window that held no panels; otherwise the last removal has already
    // closed it.
    closeWindow();
}

void DragTabWindow::selectController(const Panel& panel) {
    // Selecting the current tab again does nothing: no notification is posted and no receiver is
    // echoed.
    if (!panel || selectedController() == panel) return;
    if (!dispatch::isMainThread()) {
        auto self = selfRef<DragTabWindow>();
        // The caller waits for the main thread here, so it must not hold a lock the main thread
        // may want.
        dispatch::syncMain([self, panel] { self->selectController(panel); });
        return;
    }
    if (closed_) return;
    tabView_->setSpritesNeedUpdate(true);
    tabView_->setNeedsDisplay(true);
    if (auto previous = selectedController())
        if (auto view = previous->contentView()) view->removeFromSuperview();
    {
        // The lock covers only the assignment, as the code further down reads the selection
        // through the same lock.
        std::lock_guard guard(selectionLock_);
        selectedController_ = panel;
    }
    auto* content = dragTabContentView();
    if (auto view = panel->contentView(); view && content) {
        content->addSubview(view);
        view->setFrame(selectedControllerRect());
        view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
        views::formatSupplierMayHaveChanged(view.get());
    }
    setTitle(panel->controllerWindowTitle());
    if (content) {
        content->setNeedsDisplay(true);
        if (auto inspect = content->inspectSprite()) {
            bool hide = !panel->inspectButtonVisibility();
            if (inspect->hidden() != hide) {
                inspect->setHidden(hide);
                content->setNeedsDisplay(true);
            }
        }
    }
    // Posted after selection, view and title have changed, so observers find the new state.
    NotificationCenter::defaultCenter().post(kDragTabWindowSelectedTabChanged, selfRef<Object>());
    controllers_->lockForEach([&](const Panel& p) {
        if (auto receiver = p->tabSpriteReceiver()) receiver->echoBoolVal(p == panel);
    });
}

void DragTabWindow::inspectSelectedController() {
    auto panel = selectedController();
    if (deleted() || !panel) return;
    selectedControllerInspector(*this, *panel);
}

void DragTabWindow::_resetDesiredIndices() {
    // A read lock is enough: the array stays as it is, and the indices written are atomics in the
    // panels.
    controllers_->readLocked([&] {
        int32_t i = 0;
        for (const auto& panel : controllers_->array()) panel->setDesiredIndex(i++);
    });
}

// Computes the area left for the content between the borders, the title bar and the resize handle;
// an absent sprite counts as empty. With an expanded size of 200 by 100, borders 3 wide, a title
// bar 15 high and a handle 15 high at y 0, the area is 194 by 70 at (3, 15). The one point gap
// makes that 69 high at y 16, and the inset gives 190 by 65 at (5, 18).
gfx::Rect DragTabWindow::selectedControllerRect() {
    auto* content = dragTabContentView();
    if (!content) return gfx::Rect();
    // Bring the sprites up to date first, because the result is read from their rects.
    content->updateSpritesIfNeeded();
    gfx::Size e = content->expandedSize();
    gfx::Rect r(0, 0, e.width, e.height);
    auto rect = [](const Ref<KXSprite>& s) { return s ? s->rect() : gfx::Rect(); };
    gfx::Rect l = rect(content->leftBorderSprite()), rt = rect(content->rightBorderSprite());
    gfx::Rect t = rect(content->titleBarSprite()), k = rect(content->resizeHandleSprite());
    // While collapsed the sprites sit higher by the bounds offset; the area is the expanded one.
    double base = content->bounds().y();
    r.size.width -= l.width() + rt.width();
    r.origin.x += l.x() + l.width();
    r.size.height -= t.height() + (k.y() - base + k.height());
    r.origin.y += k.y() - base + k.height();
    r.size.height -= 1;
    r.origin.y += 1;
    return r.insetBy(2, 2);
}

void DragTabWindow::updateMinControllerSize() {
    gfx::Size need{8, 6};
    controllers_->lockForEach([&](const Panel& p) {
        gfx::Size s = p->minViewSize();
        // The order of the arguments matters: with a NaN second argument std::max returns the
        // first, so a panel without a minimum leaves the need unchanged.
        need.width = std::max(need.width, s.width);
        need.height = std::max(need.height, s.height);
    });
    auto* content = dragTabContentView();
    if (!content) return;
    gfx::Rect f = frame();
    gfx::Rect a = selectedControllerRect();
    double dw = need.width - a.width(), dh = need.height - a.height();
    if (dw > 0) f.size.width += dw;
    if (dh > 0) {
        // Moving the origin down by the added height keeps the top edge in place: y 300 with 40
        // more points becomes 260.
        f.origin.y -= dh;
        f.size.height += dh;
    }
    auto rect = [](const Ref<KXSprite>& s) { return s ? s->rect() : gfx::Rect(); };
    gfx::Rect l = rect(content->leftBorderSprite()), r = rect(content->rightBorderSprite());
    gfx::Rect t = rect(content->titleBarSprite()), k = rect(content->resizeHandleSprite());
    double base = content->bounds().y();
    // The 4 is the two point inset on both sides, so 190 of content between borders 3 wide gives a
    // minimum width of 200.
    content->setMinSize(
        gfx::Size{need.width + l.width() + r.width() + 4, need.height + t.height() + (k.y() - base) + k.height() + 6});
    // The minimum size above is set in every case, but while a preset is being restored the window
    // itself keeps its frame. A window that is already large enough is not touched either.
    if (appservices::restoringPreset() || !(dw > 0 || dh > 0)) return;
    if (content->collapsedFlag())
        content->setExpandedSize(f.size);
    else
        setFrame(f, true);
}
