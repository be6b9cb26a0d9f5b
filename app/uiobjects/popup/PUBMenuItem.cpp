/*
 * Keeps the items of a pop-up's menu, each able to carry a BoolNodeReceiver that lets an incoming
 * message choose the item. The receiver is made on demand and calls back into the item, which runs
 * its action on its target or passes the news to its delegate. Reset, snapshots, echo and
 * descriptions walk down through submenus by recursion. Fields are guarded by varLock_, and calls
 * out to the delegate, the action or a receiver's teardown come after it is released. Once
 * prepareToBeDeleted has set deleted_, the receiver's callbacks have no effect.
 */
#include "app/uiobjects/popup/PUBMenuItem.h"

#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/Log.h"

namespace {
// The item's receiver as the menu model's inspect walk sees it.
class ItemReceiver : public MenuItemReceiverProtocol {
public:
    explicit ItemReceiver(Ref<BoolNodeReceiver> r) : receiver_(std::move(r)) {}
    bool inspected() const override { return receiver_->inspected(); }
    bool defaultState() const override { return receiver_->defaultState(); }
    void inspectThisObject() override { BoolNodeReceiver::inspectThisObject(receiver_); }
    void uninspectThisObject() override { BoolNodeReceiver::uninspectThisObject(receiver_.get()); }

private:
    Ref<BoolNodeReceiver> receiver_;
};

Ref<MenuItemReceiverProtocol> wrap(const Ref<BoolNodeReceiver>& r) {
    return r ? std::make_shared<ItemReceiver>(r) : nullptr;
}

// owner must hold a value. An owner "Osc 1" and the title "Saw" give "Osc 1 -> item 'Saw'".
std::string describe(const std::optional<std::string>& owner, const KXMenuItemRep::Title& title) {
    return *owner + " -> item '" + title.value_or("(null)") + "'";
}
}  // namespace

Ref<PUBMenuItem> PUBMenuItem::initFastAll(const Title& title, const Ref<Object>& target, Action action, bool enabled,
                                          const std::string& keyEquivalent, const std::string& toolTip,
                                          bool isSeparatorItem, int64_t tag, int64_t state, const Ref<ui::Image>& image,
                                          const Ref<Object>& representedObject) {
    Ref<PUBMenuItem> item = makeObject<PUBMenuItem>();
    std::lock_guard guard(item->varLock_);
    item->title_ = title;
    item->target_ = target ? ObjectHolder::initWithHoldRObject(target) : nullptr;
    item->action_ = std::move(action);
    item->enabled_ = enabled;
    item->keyEquivalent_ = keyEquivalent;
    item->toolTip_ = toolTip;
    item->isSeparatorItem_ = isSeparatorItem;
    item->tag_ = tag;
    item->state_ = state;
    item->image_ = image;
    item->representedObject_ = representedObject;
    return item;
}

Ref<PUBMenuItem> PUBMenuItem::createWithTitle(const Title& title) {
    if (!title) return nullptr;
    return initFastAll(title, nullptr, nullptr, true, "", "", false, 0, 0, nullptr, nullptr);
}

Ref<PUBMenuItem> PUBMenuItem::initSeparator() {
    return initFastAll(std::nullopt, nullptr, nullptr, false, "", "", true, 0, 0, nullptr, nullptr);
}

Ref<PUBMenuItem> PUBMenuItem::createByCopyingItemRep(const Ref<KXMenuItemRep>& source) {
    if (!source) return nullptr;
    // The source stays locked while its fields are read, so that the copy gets one consistent set.
    // Its submenu is not copied.
    source->_lock();
    Ref<PUBMenuItem> copy =
        initFastAll(source->_title(), source->_target(), source->_action(), source->_enabled(),
                    source->_keyEquivalent(), source->_toolTip(), source->_isSeparatorItem(), source->_tag(),
                    source->_state(), source->_image(), source->_representedObject());
    source->_unlock();
    if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(source)) {
        // The copy gets a receiver of its own, filled through a snapshot, and only when the
        // source's differs from the default.
        if (auto r = editable->boolReceiver(); r && !r->defaultState())
            copy->createBoolReceiver()->loadSnapshot(r->createSnapshot());
        if (auto d = editable->uiItemDescription()) {
            std::lock_guard guard(copy->varLock_);
            copy->uiItemDescription_ = d;
        }
        if (auto d = editable->delegate()) copy->setDelegate(d);
        copy->setUserInfo(editable->userInfo());
    }
    return copy;
}

std::string PUBMenuItem::description() const { return "<PUBMenuItem: " + title().value_or("(null)") + ">"; }

void PUBMenuItem::prepareToBeDeleted() {
    if (deleted_.load()) KXLog("\t\tERR: already prepped for deletion! %s", "-[PUBMenuItem prepareToBeDeleted]");
    Ref<BoolNodeReceiver> r;
    Ref<KXMenuRep> menu;
    {
        std::lock_guard guard(varLock_);
        delegate_.reset();
        userInfo_.reset();
        uiItemDescription_.reset();
        // The receiver is detached under the lock but torn down after it, since a callback into
        // this item would need varLock_ again.
        r = std::move(receiver_);
        menu = submenu_;
    }
    if (r) r->prepareToBeDeleted();
    deleted_.store(true);
    if (menu) menu->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

void PUBMenuItem::copySettingsFromMenuItemRep(const Ref<KXMenuItemRep>& source) {
    if (!source || source.get() == this) return;
    // Values are taken under the source's lock and written under this item's own. The two are not
    // held together, so items copying from each other can't block one another. Target, action and
    // receiver stay as they were.
    source->_lock();
    Title title = source->_title();
    bool enabled = source->_enabled(), separator = source->_isSeparatorItem();
    std::string key = source->_keyEquivalent(), tip = source->_toolTip();
    int64_t tag = source->_tag(), state = source->_state();
    Ref<ui::Image> image = source->_image();
    Ref<Object> represented = source->_representedObject();
    source->_unlock();
    Ref<KXMenuRep> theirs = source->submenu();
    bool keepSubmenu = theirs && theirs->numberOfItems() > 0;
    std::lock_guard guard(varLock_);
    title_ = title;
    enabled_ = enabled;
    keyEquivalent_ = key;
    toolTip_ = tip;
    isSeparatorItem_ = separator;
    tag_ = tag;
    state_ = state;
    image_ = image;
    representedObject_ = represented;
    // Only the presence of a submenu is matched, not its items. A missing or empty source submenu
    // drops this one; otherwise an existing menu stays, or an empty one with the source's title is
    // made.
    if (!keepSubmenu)
        submenu_.reset();
    else if (!submenu_)
        submenu_ = KXMenuRep::initWithTitle(theirs->title());
}

void PUBMenuItem::setTitle(const Title& title) {
    if (deleted()) return;
    Title old = this->title();
    KXMenuItemRep::setTitle(title);
    Ref<Object> holder;
    if (auto d = delegateProtocol(holder)) d->menuItemTitleChangedFrom(old, title);
}

// ---- receiver

Ref<BoolNodeReceiver> PUBMenuItem::boolReceiver() const {
    std::lock_guard guard(varLock_);
    return receiver_;
}

// Test and creation share one lock, so two threads asking at once get the same receiver.
// shared_from_this() needs the item to be owned by a Ref already.
Ref<BoolNodeReceiver> PUBMenuItem::receiverMadeIfMissing() {
    std::lock_guard guard(varLock_);
    if (!receiver_) {
        receiver_ = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
        receiver_->setDelegate(shared_from_this());
        if (uiItemDescription_) receiver_->setReceiverDescription(*uiItemDescription_);
    }
    return receiver_;
}

Ref<BoolNodeReceiver> PUBMenuItem::createBoolReceiver() {
    if (deleted()) return nullptr;
    return receiverMadeIfMissing();
}

Ref<MenuItemReceiverProtocol> PUBMenuItem::receiver() const { return wrap(boolReceiver()); }
Ref<MenuItemReceiverProtocol> PUBMenuItem::createReceiver() { return wrap(createBoolReceiver()); }

void PUBMenuItem::destroyReceiver() {
    if (deleted()) return;
    Ref<BoolNodeReceiver> r;
    {
        std::lock_guard guard(varLock_);
        r = std::move(receiver_);
    }
    if (r) r->prepareToBeDeleted();
}

// ---- links

PUBMenuItemDelegateProtocol* PUBMenuItem::delegateProtocol(Ref<Object>& holder) const {
    // The delegate link is weak; holder keeps the object alive, and the returned pointer is valid
    // only as long as holder is.
    holder = delegate();
    return dynamic_cast<PUBMenuItemDelegateProtocol*>(holder.get());
}

// A delegate that lacks the protocol clears the link rather than leaving the old one; null does
// the same and is logged too.
void PUBMenuItem::setDelegate(const Ref<Object>& delegate) {
    bool conforms = dynamic_cast<PUBMenuItemDelegateProtocol*>(delegate.get()) != nullptr;
    {
        std::lock_guard guard(varLock_);
        delegate_ = conforms ? delegate : nullptr;
    }
    if (!conforms)
        KXLog("\terr: %s doesn't conform, %s", delegate ? delegate->description().c_str() : "(null)",
              "-[PUBMenuItem setDelegate:]");
}

Ref<Object> PUBMenuItem::delegate() const {
    std::lock_guard guard(varLock_);
    return delegate_.lock();
}

Ref<Object> PUBMenuItem::userInfo() const {
    std::lock_guard guard(varLock_);
    return userInfo_;
}

void PUBMenuItem::setUserInfo(const Ref<Object>& info) {
    std::lock_guard guard(varLock_);
    userInfo_ = info;
}

std::optional<std::string> PUBMenuItem::uiItemDescription() const {
    if (deleted()) return std::nullopt;
    std::lock_guard guard(varLock_);
    return uiItemDescription_;
}

void PUBMenuItem::setUIItemDescription(const std::optional<std::string>& ownerDescription) {
    if (deleted()) return;
    {
        std::lock_guard guard(varLock_);
        uiItemDescription_ = ownerDescription ? std::optional(describe(ownerDescription, title_)) : std::nullopt;
        if (receiver_) receiver_->setReceiverDescription(uiItemDescription_.value_or(""));
    }
    // Sub-items receive the owner's description, not this item's, so a nested item's text names
    // the owner and its own title without the items between.
    for (const auto& item : submenuItems()) item->setUIItemDescription(ownerDescription);
}

// Works on a copy of the list, so the walks that use it run without the list locked. Items that
// are not PUBMenuItem are left out.
std::vector<Ref<PUBMenuItem>> PUBMenuItem::submenuItems() const {
    std::vector<Ref<PUBMenuItem>> items;
    if (Ref<KXMenuRep> menu = submenu())
        for (const auto& item : menu->itemArray()->lockCreateArrayCopy())
            if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item)) items.push_back(editable);
    return items;
}

// ---- tree walks

void PUBMenuItem::addToArray(std::vector<Ref<PUBMenuItem>>& array) {
    if (deleted()) return;
    // Collects leaves in menu order: a submenu holding A, a separator and B, where B opens C and
    // D, adds A, C and D. An item with a submenu is never added itself.
    if (Ref<KXMenuRep> menu = submenu()) {
        menu->itemArray()->lockForEach([&](const Ref<KXMenuItemRep>& item) {
            if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item)) editable->addToArray(array);
        });
        return;
    }
    if (!isSeparatorItem()) array.push_back(selfRef<PUBMenuItem>());
}

bool PUBMenuItem::defaultState() const {
    if (auto r = boolReceiver(); r && !r->defaultState()) return false;
    for (const auto& item : submenuItems())
        if (!item->defaultState()) return false;
    return true;
}

void PUBMenuItem::resetToDefault(bool recursive) {
    if (auto r = boolReceiver()) {
        // An inspected receiver is reset in place, so the object being inspected stays the same;
        // any other is dropped and made again on demand.
        if (r->inspected())
            r->resetToDefault();
        else
            destroyReceiver();
    }
    if (recursive)
        for (const auto& item : submenuItems()) item->resetToDefault(true);
}

Value PUBMenuItem::createSnapshot() const {
    Value snap = Value::dictionary();
    if (auto r = boolReceiver(); r && !r->defaultState()) snap.set("receiver", r->createSnapshot());
    Value below = Value::array();
    for (const auto& item : submenuItems())
        if (Value s = item->createSnapshot(); !s.isNull()) below.push_back(std::move(s));
    if (!below.empty()) snap.set("submenu", std::move(below));
    // The title is added after this test, so it alone doesn't keep an entry. If one leaf deep down
    // differs from the default, entries exist just for it and the items above it.
    if (snap.empty()) return Value();
    if (Title t = title()) snap.set("title", *t);
    return snap;
}

void PUBMenuItem::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (snap["title"].isString() && Title(snap["title"].asString()) != title())
        KXLog("\terr: snap item title doesn't match existing title, %s", "-[PUBMenuItem loadSnapshot:]");
    // createSnapshot() leaves out a receiver at its default, so a missing entry puts the item back
    // to that default.
    if (snap["receiver"].isDictionary())
        receiverMadeIfMissing()->loadSnapshot(snap["receiver"]);
    else
        resetToDefault(false);
    // Entries find their items by title, not position; sub-items without an entry are not touched
    // here.
    Ref<KXMenuRep> menu = submenu();
    if (!menu) return;
    for (const auto& entry : snap["submenu"].asArray()) {
        if (!entry["title"].isString()) continue;
        if (auto item = std::dynamic_pointer_cast<PUBMenuItem>(menu->itemWithTitle(entry["title"].asString())))
            item->loadSnapshot(entry);
    }
}

// ---- echo

void PUBMenuItem::echoHierSelectItemWithTitle(const Title& chosen, int32_t noteOffVelocity, int32_t noteOnVelocity) {
    if (deleted()) return;
    if (auto r = boolReceiver()) {
        Title own = title();
        // Each receiver in the tree echoes whether its item was chosen: for "Saw", items titled
        // "Saw" echo true and the others false. A null title never matches.
        r->echoBoolValMIDINoteOffMIDINoteOn(own && chosen && *own == *chosen, noteOffVelocity, noteOnVelocity);
    }
    if (Ref<KXMenuRep> menu = submenu())
        menu->itemArray()->lockForEach([&](const Ref<KXMenuItemRep>& item) {
            if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item))
                editable->echoHierSelectItemWithTitle(chosen, noteOffVelocity, noteOnVelocity);
        });
}

void PUBMenuItem::echoHierResendLastMsg() {
    if (deleted()) return;
    if (auto r = boolReceiver()) r->resendLastEchoMsg();
    for (const auto& item : submenuItems()) item->echoHierResendLastMsg();
}

// 1 is on, 0 off, -1 mixed or undecided. Sub-items answering 1 and 1 give 1, while 1 and 0 give
// -1. A submenu with only separators gives -1, and a leaf without a receiver counts as 0.
int64_t PUBMenuItem::echoEnabled() const {
    if (deleted()) return 0;
    if (!hasSubmenu()) {
        auto r = boolReceiver();
        return r && r->echoEnabled() ? 1 : 0;
    }
    std::optional<int64_t> value;
    for (const auto& item : submenuItems()) {
        if (item->isSeparatorItem()) continue;
        int64_t v = item->echoEnabled();
        if (v == -1 || (value && *value != v)) return -1;
        value = v;
    }
    return value.value_or(-1);
}

// Leaves without a receiver are passed over and none is made, so a submenu can still answer -1
// from echoEnabled() after being switched on.
void PUBMenuItem::setEchoEnabled(bool flag) {
    if (deleted()) return;
    if (hasSubmenu()) {
        for (const auto& item : submenuItems())
            if (!item->isSeparatorItem()) item->setEchoEnabled(flag);
    } else if (auto r = boolReceiver()) {
        r->setEchoEnabled(flag);
    }
}

void PUBMenuItem::resendLastEchoMsg() {
    if (deleted()) return;
    if (hasSubmenu()) {
        for (const auto& item : submenuItems())
            if (!item->isSeparatorItem()) item->resendLastEchoMsg();
    } else if (auto r = boolReceiver()) {
        r->resendLastEchoMsg();
    }
}

// ---- receiver input (on the delivering thread)

bool PUBMenuItem::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) {
    if (deleted()) return true;
    Ref<Object> holder;
    auto d = delegateProtocol(holder);
    return !d || d->isReceiverPathSafeForItem(receiver, path, this);
}

void PUBMenuItem::performAction() {
    Ref<Object> holder;
    auto d = delegateProtocol(holder);
    if (d && d->skipReceivedValBecauseNotVisible()) return;
    Ref<Object> target;
    Action action;
    {
        std::lock_guard guard(varLock_);
        // _target() is used as the lock is already held. Target and action are copied so the
        // action runs unlocked and may call back into the item, while the local reference keeps
        // the target alive.
        target = _target();
        action = action_;
    }
    if (target && action) action(this);
}

// Only true chooses the item; false has no effect. A toggle carries no value and so acts every
// time.
void PUBMenuItem::boolReceiverValueReceived(BoolNodeReceiver*, bool value) {
    if (!deleted() && value) performAction();
}

void PUBMenuItem::boolReceiverToggleReceived(BoolNodeReceiver*) {
    if (!deleted()) performAction();
}

void PUBMenuItem::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (deleted() || !receiver) return;
    Ref<Object> holder;
    // Unlike performAction(), this does nothing when there is no delegate.
    if (auto d = delegateProtocol(holder); d && !d->skipReceivedValBecauseNotVisible()) receiver->resendLastEchoMsg();
}

void PUBMenuItem::boolReceiverEnableFlagChanged(BoolNodeReceiver*) {
    if (deleted()) return;
    Ref<Object> holder;
    if (auto d = delegateProtocol(holder); d && !d->skipReceivedValBecauseNotVisible()) d->menuItemUpdated();
}

void PUBMenuItem::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) {
    if (deleted()) return;
    Ref<Object> holder;
    // Sent even when the delegate skips values for not being visible, unlike the enable-flag
    // change above.
    if (auto d = delegateProtocol(holder)) d->menuItemUpdated();
}

void PUBMenuItem::nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) {
    nodeReceiverNodeNameChanged(receiver, node);
}
