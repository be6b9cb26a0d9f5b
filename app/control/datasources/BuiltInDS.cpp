/*
 * Turns the mouse position into two OSC messages on each pass. make() prepares the address nodes,
 * the display bounds if they are known, and two observers that raise and lower the flag
 * builtInDSProc tests first. Screen data comes in through two hooks, and a pass ends early when
 * either has no answer. The queue is shared by the whole process and created once under its own
 * lock.
 */
#include "app/control/datasources/BuiltInDS.h"

#include <mutex>

#include "app/control/ground/ControlNotifications.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Hook.h"

namespace {
struct Providers {
    std::mutex lock;
    Ref<dispatch::Queue> dsProc;
};
Providers& providers() {
    // Never deleted, so the lock and the queue stay usable for threads still running while static
    // objects are destroyed at exit.
    static auto* p = new Providers;
    return *p;
}
}  // namespace

Hook<std::optional<BuiltInDS::Rect>()>& BuiltInDS::displayBounds =
    *new Hook<std::optional<BuiltInDS::Rect>()>("BuiltInDS::displayBounds");
Hook<std::optional<BuiltInDS::Point>()>& BuiltInDS::mouseLocation =
    *new Hook<std::optional<BuiltInDS::Point>()>("BuiltInDS::mouseLocation");

void BuiltInDS::classInit() {
    JEXO_CLASS_INIT_ONCE([] {
        std::lock_guard lk(providers().lock);
        if (!providers().dsProc) providers().dsProc = dispatch::Queue::createSerial("DSProc");
    });
}

Ref<dispatch::Queue> BuiltInDS::dsProcQueue() {
    // Must run before the lock is taken, because its one-time block locks the same non-recursive
    // mutex.
    classInit();
    std::lock_guard lk(providers().lock);
    return providers().dsProc;
}

BuiltInDS::BuiltInDS() : addressSpace_(OSCAddressSpace::mainAddressSpace()) {}

Ref<BuiltInDS> BuiltInDS::make() {
    classInit();
    auto ds = makeObject<BuiltInDS>();
    // Written without displayLock_, as no other thread can reach the new object yet.
    if (auto rect = displayBounds()) ds->displayRect_ = rect;
    for (auto [address, slot] : {std::pair{"/Mouse/X", &ds->xPointNode_}, std::pair{"/Mouse/Y", &ds->yPointNode_}}) {
        auto node = ds->addressSpace_->findNodeForAddress(address, true);
        node->setNodeType(kOSCNodeTypeNumber);
        *slot = node;
    }
    if (auto mouse = ds->addressSpace_->findNodeForAddress("/Mouse")) mouse->setNodeType(kOSCNodeType2DPoint);
    // The handlers hold a weak reference; a strong one would let the object's own observers keep
    // it alive.
    WeakRef<BuiltInDS> weak = ds;
    auto& center = NotificationCenter::defaultCenter();
    ds->presetStart_ = center.addObserver(kPresetStartNotification, nullptr, [weak](const Notification&) {
        if (auto self = weak.lock()) self->restoringPreset_ = true;
    });
    ds->presetDone_ = center.addObserver(kPresetDoneNotification, nullptr, [weak](const Notification&) {
        if (auto self = weak.lock()) self->restoringPreset_ = false;
    });
    return ds;
}

void BuiltInDS::prepareToBeDeleted() {
    if (objectDeleted()) return;
    presetStart_.reset();
    presetDone_.reset();
    Object::prepareToBeDeleted();
}

void BuiltInDS::builtInDSProc() {
    if (restoringPreset()) return;
    std::optional<Rect> known;
    {
        // The hook runs under displayLock_, so it must not call displayRect(). The copy in known
        // lets the rest of the pass go on without the lock.
        std::lock_guard guard(displayLock_);
        if (!displayRect_) displayRect_ = displayBounds();
        known = displayRect_;
    }
    if (!known) return;
    const Rect& bounds = *known;
    // Bounds that would divide by zero publish nothing.
    if (bounds.width <= 1 || bounds.height <= 0) return;
    const auto mouse = mouseLocation();
    if (!mouse) return;
    const Point at = *mouse;
    auto x = OSCMessage::createWithAddress("/Mouse/X");
    // With a width of 1001, x = 500 gives 0.5. Y is divided by the full height: 200 of 800 gives
    // 0.25.
    x->addFloat(static_cast<float>(at.x / (bounds.width - 1)));
    addressSpace_->dispatchMessage(x);
    auto y = OSCMessage::createWithAddress("/Mouse/Y");
    y->addFloat(static_cast<float>(at.y / bounds.height));
    addressSpace_->dispatchMessage(y);
}
