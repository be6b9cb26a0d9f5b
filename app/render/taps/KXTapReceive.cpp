/*
 * Binds a receiver to a tap by name and keeps the binding up to date as taps appear, are renamed
 * or go. The wanted name is kept apart from the bound one, so a receiver can wait for a tap that
 * does not exist yet. The tap is held weakly, and the receiver enters itself in the tap's plain or
 * every-frame list. Names, tap and flag share propLock_; delegate and pop-up share delegateLock_.
 * Joining or leaving a tap and telling the delegate happen after propLock_ is released.
 */
#include "app/render/taps/KXTapReceive.h"

#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/Dispatch.h"

namespace {
std::atomic<bool> gPopUpUpdatesSuspended{false};
}  // namespace

// Never destroyed: taps and receivers may go at exit, after other statics.
const Ref<MutNRLockArray<KXTapReceive>>& KXTapReceive::tapArray() {
    static const auto* list = weakregistry::make<KXTapReceive>();
    return *list;
}

bool KXTapReceive::popUpUpdatesSuspended() { return gPopUpUpdatesSuspended.load(); }
// Updates asked for while this is true are dropped, not saved up, and clearing it starts no
// rebuild.
void KXTapReceive::setPopUpUpdatesSuspended(bool suspended) { gPopUpUpdatesSuspended.store(suspended); }

Ref<KXTapReceive> KXTapReceive::initWithTapNamed(const std::optional<std::string>& name) {
    auto receiver = makeObject<KXTapReceive>();
    receiver->setName(name);
    tapArray()->lockAddObject(receiver);
    // The receiver owns the observer token, so a strong capture here could keep the receiver alive
    // through its own observer.
    WeakRef<KXTapReceive> weak = receiver;
    receiver->tapChangeToken_ = NotificationCenter::defaultCenter().addObserver(kKXTapSendArrayChangedNotification,
                                                                                nullptr, [weak](const Notification&) {
                                                                                    if (auto r = weak.lock())
                                                                                        r->updatePopUpButton();
                                                                                });
    return receiver;
}

void KXTapReceive::joinTap(const Ref<KXTapSend>& tap, bool everyFrame) {
    if (!tap) return;
    Ref<KXTapReceive> self = selfRef<KXTapReceive>();
    if (everyFrame)
        tap->addEveryFrameReceiver(self);
    else
        tap->addReceiver(self);
}

// The flag must be the one the receiver joined with, as it selects the list to be removed from.
void KXTapReceive::leaveTap(const Ref<KXTapSend>& tap, bool everyFrame) {
    if (!tap) return;
    if (everyFrame)
        tap->removeEveryFrameReceiver(this);
    else
        tap->removeReceiver(this);
}

// Wanting "B" while bound to "A" leaves "A" at once. If no "B" exists, name() is empty and
// desiredName() is "B" until newTapCreated brings it. Asking again for the wanted name does
// nothing; no name unbinds.
void KXTapReceive::setName(const std::optional<std::string>& name) {
    if (deleted()) return;
    std::unique_lock lock(propLock_);
    if (desiredName_ == name) return;
    desiredName_ = name;
    name_.reset();
    if (Ref<KXTapSend> old = sender_.lock()) {
        // Read under the lock, so that the list left is the one the flag named at that moment.
        const bool everyFrame = wantsEveryFrame_;
        lock.unlock();
        leaveTap(old, everyFrame);
        lock.lock();
    }
    sender_.reset();
    Ref<KXTapSend> tap = desiredName_ ? KXTapSend::findTapNamed(*desiredName_) : nullptr;
    if (tap) {
        name_ = desiredName_;
        sender_ = tap;
        const bool everyFrame = wantsEveryFrame_;
        lock.unlock();
        joinTap(tap, everyFrame);
    } else {
        lock.unlock();
    }
    // Told even when no tap was found, since the old binding is gone either way.
    tellDelegate();
    selectInPopUp(name);
}

std::optional<std::string> KXTapReceive::name() const {
    std::lock_guard lock(propLock_);
    return name_;
}

std::optional<std::string> KXTapReceive::desiredName() const {
    std::lock_guard lock(propLock_);
    return desiredName_;
}

Ref<KXTapSend> KXTapReceive::sender() const {
    std::lock_guard lock(propLock_);
    return sender_.lock();
}

// A deleted or unbound receiver answers nullptr. sender() returns a strong reference, so the tap
// outlives the forwarded call.
#define JEXO_RECEIVE_FORWARD(fn)          \
    Ref<KXBuffer> KXTapReceive::fn() {    \
        if (deleted()) return nullptr;    \
        Ref<KXTapSend> tap = sender();    \
        return tap ? tap->fn() : nullptr; \
    }
JEXO_RECEIVE_FORWARD(allocAndSafelyGetBuffer)
JEXO_RECEIVE_FORWARD(allocAndSafelyGetBufferCopy)
JEXO_RECEIVE_FORWARD(allocSafelyGetRectTexBuffer)
JEXO_RECEIVE_FORWARD(allocSafelyGet2DTexBuffer)
JEXO_RECEIVE_FORWARD(allocSafelyGetRectNonH264Buffer)
#undef JEXO_RECEIVE_FORWARD

gfx::Size KXTapReceive::safelyGetSize() {
    Ref<KXTapSend> tap = deleted() ? nullptr : sender();
    return tap ? tap->safelyGetSize() : gfx::Size{640, 480};
}

double KXTapReceive::tapFPS() {
    Ref<KXTapSend> tap = deleted() ? nullptr : sender();
    return tap ? tap->tapFPS() : 0;
}

bool KXTapReceive::wantsEveryFrame() const {
    std::lock_guard lock(propLock_);
    return wantsEveryFrame_;
}

void KXTapReceive::setWantsEveryFrame(bool flag) {
    if (deleted()) return;
    std::unique_lock lock(propLock_);
    if (wantsEveryFrame_ == flag) return;
    Ref<KXTapSend> tap = sender_.lock();
    if (tap) {
        lock.unlock();
        // The early return above guarantees that the old flag was the opposite of the new one, so
        // !flag names the list to leave.
        leaveTap(tap, !flag);
        lock.lock();
    }
    wantsEveryFrame_ = flag;
    if (tap) {
        lock.unlock();
        joinTap(tap, flag);
    }
}

void KXTapReceive::setDelegate(const Ref<TapReceiveDelegateProtocol>& delegate) {
    std::lock_guard lock(delegateLock_);
    delegate_.reset();
    // A deleted receiver can still have its delegate cleared, but takes no new one.
    if (!delegate || deleted()) return;
    delegate_ = delegate;
}

Ref<TapReceiveDelegateProtocol> KXTapReceive::delegate() const {
    std::lock_guard lock(delegateLock_);
    return delegate_.lock();
}

void KXTapReceive::tellDelegate() {
    if (Ref<TapReceiveDelegateProtocol> d = delegate()) d->tapReceiveChanged(*this);
}

// The wanted name follows the rename: when tap "A" becomes "B", both names become "B" and a later
// snapshot stores "B".
void KXTapReceive::tapRenamed() {
    if (deleted()) return;
    {
        std::lock_guard lock(propLock_);
        Ref<KXTapSend> tap = sender_.lock();
        if (tap) {
            name_ = tap->name();
            desiredName_ = name_;
        } else {
            name_.reset();
            desiredName_.reset();
        }
    }
    // Called after the lock's scope ends, because a delegate may call name() or setName(), which
    // take the same lock.
    tellDelegate();
}

// Unlike a rename, this keeps the wanted name, so a new tap of that name is bound again.
void KXTapReceive::tapDeleted() {
    if (deleted()) return;
    {
        std::lock_guard lock(propLock_);
        sender_.reset();
        name_.reset();
    }
    tellDelegate();
    if (popUpButton()) updatePopUpButton();
}

// Ignored for binding while a live tap is held. A receiver waiting for "Cam 2" tells its delegate
// about a new "Cam 1" too, but stays unbound.
void KXTapReceive::newTapCreated(const Ref<KXTapSend>& tap) {
    if (deleted() || !tap) return;
    bool bound = false, waiting = false;
    {
        std::unique_lock lock(propLock_);
        if (!sender_.lock()) {
            waiting = desiredName_.has_value();
            if (desiredName_ && tap->name() == *desiredName_) {
                name_ = desiredName_;
                sender_ = tap;
                const bool everyFrame = wantsEveryFrame_;
                lock.unlock();
                joinTap(tap, everyFrame);
                bound = true;
            }
        }
    }
    if (waiting || bound) tellDelegate();
    if (popUpButton()) updatePopUpButton();
}

void KXTapReceive::pushNewFramesToDelegates() {
    if (deleted()) return;
    // Delegates that do not implement the every-frame protocol are passed over.
    auto everyFrame = std::dynamic_pointer_cast<TapReceiveEveryFrameDelegateProtocol>(delegate());
    if (everyFrame) everyFrame->tapReceivedNewFrame(*this);
}

void KXTapReceive::setPopUpButton(const Ref<TapPopUpProtocol>& popUp) {
    // The old pop-up loses its action first, so that it can no longer change this receiver's tap.
    if (Ref<TapPopUpProtocol> old = popUpButton()) old->setPopUpAction(nullptr);
    {
        std::lock_guard lock(delegateLock_);
        popUpButton_ = popUp;
    }
    if (!popUp) return;
    // Weak, so that the pop-up's action does not keep the receiver alive.
    WeakRef<KXTapReceive> weak = selfRef<KXTapReceive>();
    popUp->setPopUpAction([weak] {
        if (auto r = weak.lock()) r->popUpButtonUsed();
    });
    updatePopUpButton();
}

Ref<TapPopUpProtocol> KXTapReceive::popUpButton() const {
    std::lock_guard lock(delegateLock_);
    return popUpButton_.lock();
}

void KXTapReceive::setPopUpButtonMode(int64_t mode) {
    popUpButtonMode_.store(mode);
    updatePopUpButton();
}

int64_t KXTapReceive::maskForPopUpMode(int64_t mode) {
    if (mode == 0) return kKXTapMaskAll;
    // Bits 0 to 9 and 15 stay in place, bits 10 to 13 move up by one, and the rest are dropped.
    // The two parts cannot overlap: mode 1025 gives 1 | 2048 = 2049.
    return (mode & 33791) | ((mode & 15360) << 1);
}

void KXTapReceive::updatePopUpButton() {
    if (deleted() || popUpUpdatesSuspended() || !popUpButton()) return;
    // Only the first request of a burst queues a rebuild; the others rely on the one already
    // waiting.
    if (popUpRebuildQueued_.exchange(true)) return;
    WeakRef<KXTapReceive> weak = selfRef<KXTapReceive>();
    dispatch::async(dispatch::main(), [weak] {
        if (auto r = weak.lock()) {
            // Cleared before the rebuild, so that a change arriving during it queues another
            // instead of being lost.
            r->popUpRebuildQueued_.store(false);
            r->_updatePopUpButtonNow();
        }
    });
}

void KXTapReceive::_updatePopUpButtonNow() {
    Ref<TapPopUpProtocol> popUp = popUpButton();
    // Checked again because the receiver, the pop-up or the suspension may have changed since the
    // rebuild was queued.
    if (deleted() || popUpUpdatesSuspended() || !popUp) return;
    Ref<KXMenuRep> menu = KXTapSend::menuRepOfTapsMatchingMask(maskForPopUpMode(popUpButtonMode()));
    if (!menu) return;
    menu->insertItemWithTitle(std::string("-"), 0);
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // Selects the bound name, not the wanted one; an unbound receiver selects nothing here.
    if (std::optional<std::string> bound = name()) popUp->selectItemWithIndentedTitle(*bound, false);
}

void KXTapReceive::selectInPopUp(const std::optional<std::string>& title) {
    if (!title) return;
    if (Ref<TapPopUpProtocol> popUp = popUpButton()) popUp->selectItemWithIndentedTitle(*title, false);
}

void KXTapReceive::popUpButtonUsed() {
    Ref<TapPopUpProtocol> popUp = popUpButton();
    if (deleted() || !popUp) return;
    Ref<KXMenuItemRep> item = popUp->selectedItem();
    if (!item) {
        setName(std::nullopt);
        return;
    }
    // The tool tip takes precedence over the title, so an item can show other text than the name
    // it selects.
    const std::string tip = item->toolTip();
    setName(tip.empty() ? item->title() : std::optional<std::string>(tip));
}

Value KXTapReceive::createSnapshot() {
    Value snap = Value::dictionary();
    // Saves the wanted name, so a receiver still waiting for its tap waits for it again after
    // loading.
    if (std::optional<std::string> desired = desiredName()) snap.set("name", *desired);
    if (Ref<TapPopUpProtocol> popUp = popUpButton()) snap.set("pop", popUp->createSnapshot());
    return snap;
}

void KXTapReceive::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    // A missing name, or one that is not a string, leaves the current binding alone.
    if (snap["name"].isString()) setName(snap["name"].asString());
    if (snap.has("pop"))
        if (Ref<TapPopUpProtocol> popUp = popUpButton()) popUp->loadSnapshot(snap["pop"], false);
}

Value KXTapReceive::_convertB7TapName(const std::optional<std::string>& name) {
    // The older pop-up format has no converter here, so only the name is carried over.
    if (!name) return Value();
    // The same form that loadSnapshot reads; without a name the result is a null value.
    return Value::dictionary({{"name", *name}});
}

// Runs once. The delegate goes first, so the later steps cannot reach it; the tap is taken out
// under the lock but left outside it, and the base class comes last.
void KXTapReceive::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(delegateLock_);
        delegate_.reset();
    }
    tapChangeToken_.reset();
    Ref<KXTapSend> tap;
    bool everyFrame = false;
    {
        std::lock_guard lock(propLock_);
        tap = sender_.lock();
        everyFrame = wantsEveryFrame_;
        sender_.reset();
    }
    leaveTap(tap, everyFrame);
    weakregistry::leave(tapArray(), this);
    Object::prepareToBeDeleted();
}

std::string KXTapReceive::description() const { return "<KXTapReceive " + name().value_or("") + ">"; }
