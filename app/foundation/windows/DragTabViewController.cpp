/*
 * Connects one panel with its window, its tab sprite and the receiver that can select it.
 * finishInit creates the receiver and loads the interface; createSnapshot and loadSnapshot save
 * and restore the panel's place, selection and receiver settings, moving it between windows if
 * need be. The links are guarded by fieldLock_ and the title by tabTitleLock_, while window
 * changes from prepareToBeDeleted and setControllerTabTitle are passed to the main thread.
 */
#include "app/foundation/windows/DragTabViewController.h"

#include <cstdio>

#include "app/foundation/chains/KXNSNibCache.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/windows/DragTabDestView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "kits/weakref/HoldR.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/uitoolbox/KXSprite.h"

DragTabViewController::DragTabViewController() = default;

// Separate from the constructor because weakSelf and selfRef need an object that already has an
// owner.
void DragTabViewController::finishInit() {
    auto receiver = DragTabReceiver::createWithSrc(DragTabReceiver::kNoSource, false);
    receiver->setDelegate(weakSelf<DragTabViewController>());
    {
        std::lock_guard guard(fieldLock_);
        tabSpriteReceiver_ = receiver;
    }
    nibTopLevelObjects_ = KXNSNibCache::instantiateNibNamed(className(), selfRef<Object>());
    // Read once the nib is instantiated. The panel's initial size serves as both its minimum and
    // its default.
    gfx::Size size = contentView() ? contentView()->frame().size : gfx::Size{};
    setMinViewSize(size);
    setDefaultViewSize(size);
}

DragTabViewController::~DragTabViewController() {
    // Interface objects are released on the main thread, front to back.
    if (nibTopLevelObjects_.empty()) return;
    // The objects move into the closure, which may run after this panel is gone. They are reset
    // one by one because a vector's destructor promises no order.
    auto release = [objects = std::move(nibTopLevelObjects_)]() mutable {
        for (auto& object : objects) object.reset();
    };
    if (dispatch::isMainThread())
        release();
    else
        dispatch::async(dispatch::main(), std::move(release));
}

std::string DragTabViewController::description() const {
    return "<DTViewCtrlr: " + controllerTabTitle() + ", " + std::to_string(desiredIndex()) + ">";
}

void DragTabViewController::prepareToBeDeleted() {
    if (deleted()) return;
    Ref<DragTabReceiver> receiver;
    {
        std::lock_guard guard(fieldLock_);
        // The receiver is swapped out under the lock but shut down outside it, since its callbacks
        // take fieldLock_ through tabSpriteReceiver(). From here on selectInWindow ignores its
        // messages, as they no longer come from the current receiver.
        receiver.swap(tabSpriteReceiver_);
    }
    if (receiver) receiver->prepareToBeDeleted();
    // A panel in a window is held by it, so it is alive here; the window is edited on the
    // main thread only.
    auto window = dragTabWindow();
    // Null when the last owner is already gone; then there is nothing to take out of a window.
    auto self = std::dynamic_pointer_cast<DragTabViewController>(weak_from_this().lock());
    if (window && self) {
        // Read now, because the flag may have changed by the time the block runs.
        bool restoring = appservices::restoringPreset();
        dispatch::asyncMainOrNow([window, self, restoring] {
            if (restoring)
                window->removeController(self, false, true);
            else
                window->removeController(self);
        });
    }
    deleted_.store(true, std::memory_order_release);
    Object::prepareToBeDeleted();
}

Ref<DragTabWindow> DragTabViewController::dragTabWindow() const {
    std::lock_guard guard(fieldLock_);
    return dragTabWindow_.lock();
}

// Held weakly: the window owns its panels, and a strong reference back would keep both alive.
void DragTabViewController::setDragTabWindow(const Ref<DragTabWindow>& window) {
    std::lock_guard guard(fieldLock_);
    dragTabWindow_ = window;
}

Ref<KXSprite> DragTabViewController::tabSprite() const {
    std::lock_guard guard(fieldLock_);
    return tabSprite_.lock();
}

void DragTabViewController::setTabSprite(const Ref<KXSprite>& sprite) {
    std::lock_guard guard(fieldLock_);
    tabSprite_ = sprite;
}

Ref<DragTabReceiver> DragTabViewController::tabSpriteReceiver() const {
    std::lock_guard guard(fieldLock_);
    return tabSpriteReceiver_;
}

// ---- snapshot

Value DragTabViewController::createSnapshot() {
    Value snap = Value::dictionary();
    if (restoreWin()) snap.set("RestWin", Value(true));
    if (restoreContent()) snap.set("RestContent", Value(true));
    if (auto window = dragTabWindow()) {
        // Refreshes the remembered frame while there is a window, so lastWinFrame can still be
        // written after the panel has left it.
        setLastWinFrame(window->frame());
        snap.set("wind", window->createSnapshot());
        snap.set("tbIndx", Value(window->dragTabViewControllers()->lockIndexOfIdenticalPtr(this)));
        auto receiver = tabSpriteReceiver();
        if (receiver && !receiver->defaultState()) snap.set("tabSnap", receiver->createSnapshot());
        if (window->selectedController().get() == this) snap.set("tbSlctd", Value(true));
    }
    gfx::Rect last = lastWinFrame();
    if (last.width() > 0 && last.height() > 0) snap.set("lastWinFrame", Value(windowgeom::stringFromRect(last)));
    return snap;
}

// Restores in order: index, flags and frame in any case, then, only with RestWin, the receiver,
// the window and the selection. Flags are saved only when true, so a missing one reads as false.
void DragTabViewController::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    // Clamped before narrowing to 32 bits: 5000000000 becomes INT32_MAX and -7 becomes -1.
    if (snap.has("tbIndx")) setDesiredIndex(int32_t(std::clamp<int64_t>(snap["tbIndx"].toInt(-1), -1, INT32_MAX)));
    setRestoreWin(snap["RestWin"].toBool(false));
    setRestoreContent(snap["RestContent"].toBool(false));
    if (snap.has("lastWinFrame"))
        if (auto r = windowgeom::boundedFrame(windowgeom::rectFromString(snap["lastWinFrame"].toString())))
            setLastWinFrame(*r);
    if (!restoreWin()) return;
    if (auto receiver = tabSpriteReceiver()) {
        if (snap.has("tabSnap"))
            receiver->loadSnapshotAndOutput(snap["tabSnap"], false);
        else
            receiver->resetToDefault();
    }
    // Keeps the panel alive between leaving one window and joining another.
    auto self = selfRef<DragTabViewController>();
    auto current = dragTabWindow();
    if (snap.has("wind")) {
        auto found = ModularWindowContentView::findViewMatchingSnapshot(snap["wind"], true);
        auto target = found ? std::dynamic_pointer_cast<DragTabWindow>(found->contentWindow()) : nullptr;
        if (!target) {
            KXLog("\t\tERR: couldn't find matching window (wasnt created), %s",
                  "-[DragTabViewController loadSnapshot:]");
            return;
        }
        if (target == current) {
            if (target->dragTabViewControllers()->lockIndexOfIdenticalPtr(this) != desiredIndex()) {
                // Sorts the whole list by desired index, so the result also depends on the indices
                // the other panels hold at this moment.
                target->dragTabViewControllers()->lockSortUsingComparator(
                    [](const Ref<DragTabViewController>& a, const Ref<DragTabViewController>& b) {
                        return a->desiredIndexCompare(b.get());
                    });
                target->tabView()->setSpritesNeedUpdate(true);
                target->tabView()->setNeedsDisplay(true);
            }
        } else {
            if (current) current->removeController(self, false, false);
            target->addController(self, false);
        }
        if (snap.has("tbSlctd"))
            if (auto window = dragTabWindow()) window->selectController(self);
    } else if (current) {
        current->removeController(self, false, false);
        postCloseWindowCallback();
    }
}

int DragTabViewController::desiredIndexCompare(const DragTabViewController* other) const {
    // A panel sorts after null. Equal indices compare as 0.
    if (!other) return 1;
    int32_t mine = desiredIndex(), theirs = other->desiredIndex();
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

// ---- tab receiver

void DragTabViewController::selectInWindow(DragTabReceiver& receiver) {
    // Messages from a receiver that has since been replaced or shut down are dropped.
    if (&receiver != tabSpriteReceiver().get()) return;
    if (auto window = dragTabWindow()) window->selectController(selfRef<DragTabViewController>());
}

// Only true selects. false does nothing, as a tab is left by selecting another one.
void DragTabViewController::boolReceiverValueReceived(DragTabReceiver& receiver, bool value) {
    if (value) selectInWindow(receiver);
}

// A toggle selects as well, so repeating it does not deselect the tab.
void DragTabViewController::boolReceiverToggleReceived(DragTabReceiver& receiver) { selectInWindow(receiver); }

void DragTabViewController::boolReceiverValReceivedButNoActionTaken(DragTabReceiver& receiver) {
    // The value changed nothing here, so the last echo is sent again.
    if (!deleted() && &receiver == tabSpriteReceiver().get()) receiver.resendLastEchoMsg();
}

// ---- title

std::string DragTabViewController::controllerTabTitle() const {
    std::lock_guard guard(tabTitleLock_);
    return controllerTabTitle_;
}

// The title is stored at once on the calling thread; only the window update is passed to the main
// thread.
void DragTabViewController::setControllerTabTitle(const std::string& title) {
    {
        std::lock_guard guard(tabTitleLock_);
        controllerTabTitle_ = title;
    }
    auto holder = HoldRef::initWithObject(dragTabWindow());
    WeakRef<DragTabViewController> weak = weakSelf<DragTabViewController>();
    dispatch::asyncMainOrNow([holder, weak] {
        auto window = std::dynamic_pointer_cast<DragTabWindow>(holder->object());
        auto self = weak.lock();
        // The block may run later, so it checks again that the window is there and open, and below
        // that the panel still exists and is selected.
        if (!window || window->closed()) return;
        // A new title changes this tab's width and with it the place of others, so the strip needs
        // a new layout, not just a redraw. drawRect carries it out through updateSpritesIfNeeded.
        window->tabView()->setSpritesNeedUpdate(true);
        bool selected = self && window->selectedController() == self;
        // The window's title follows the selected panel only; renaming a panel in the background
        // changes just its tab.
        if (selected) window->setTitle(self->controllerWindowTitle());
        window->tabView()->setNeedsDisplay(true);
        if (selected && window->contentView()) window->contentView()->setNeedsDisplay(true);
    });
}
