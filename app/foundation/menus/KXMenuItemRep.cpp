/*
 * Implements a menu entry whose fields are read and written under its own lock. Whole-item copies
 * go through Settings, a snapshot taken in one locked pass and handed to initFastAll or setAll,
 * and the submenu is handled apart from it. Work that leaves the item, such as building the
 * platform submenu, describing the submenu or sending the action, is done on local copies after
 * the lock is given up. A platform item built here calls back into NSMenuItemChosen, which looks
 * up target and action at that moment.
 */
#include "app/foundation/menus/KXMenuItemRep.h"

#include "app/foundation/menus/KXMenuRep.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/ui/Menu.h"

namespace {
// No target gives no holder, which _target reads as nullptr.
Ref<ObjectHolder> holderFor(const Ref<Object>& target) {
    return target ? ObjectHolder::initWithHoldRObject(target) : nullptr;
}

std::string titleText(const KXMenuItemRep::Title& title) { return title ? *title : "(null)"; }

// The fields copySettingsFromMenuItemRep and the copies carry over.
struct Settings {
    // The target is a strong reference here, so it stays alive until the snapshot has been written
    // to the other item, which again holds it weakly.
    KXMenuItemRep::Title title;
    Ref<Object> target;
    KXMenuItemRep::Action action;
    bool enabled;
    std::string keyEquivalent, toolTip;
    bool isSeparatorItem;
    int64_t tag, state;
    Ref<ui::Image> image;
    Ref<Object> representedObject;
};

// The caller holds the item's lock.
Settings readSettings(const KXMenuItemRep& item) {
    // Uses the unlocked getters because the lock is not recursive. The values are matched to the
    // members of Settings by position, so their order must follow the declaration.
    return Settings{item._title(),         item._target(),  item._action(),           item._enabled(),
                    item._keyEquivalent(), item._toolTip(), item._isSeparatorItem(),  item._tag(),
                    item._state(),         item._image(),   item._representedObject()};
}

// Makes a plain KXMenuItemRep whatever the source's class. It locks only the new item, so it may
// run while the source's lock is held.
Ref<KXMenuItemRep> makeFrom(const Settings& s) {
    return KXMenuItemRep::initFastAll(s.title, s.target, s.action, s.enabled, s.keyEquivalent, s.toolTip,
                                      s.isSeparatorItem, s.tag, s.state, s.image, s.representedObject);
}
}  // namespace

Ref<KXMenuItemRep> KXMenuItemRep::initFastAll(const Title& title, const Ref<Object>& target, Action action,
                                              bool enabled, const std::string& keyEquivalent,
                                              const std::string& toolTip, bool isSeparatorItem, int64_t tag,
                                              int64_t state, const Ref<ui::Image>& image,
                                              const Ref<Object>& representedObject) {
    auto item = makeObject<KXMenuItemRep>();
    item->setAll(title, target, std::move(action), enabled, keyEquivalent, toolTip, isSeparatorItem, tag, state, image,
                 representedObject);
    return item;
}

void KXMenuItemRep::setAll(const Title& title, const Ref<Object>& target, Action action, bool enabled,
                           const std::string& keyEquivalent, const std::string& toolTip, bool isSeparatorItem,
                           int64_t tag, int64_t state, const Ref<ui::Image>& image,
                           const Ref<Object>& representedObject) {
    // Made before the lock is taken, which leaves only the field assignments inside it.
    Ref<ObjectHolder> holder = holderFor(target);
    std::lock_guard guard(varLock_);
    // Fields are assigned directly, so a subclass's setTitle override does not run. The submenu is
    // left as it is.
    title_ = title;
    target_ = std::move(holder);
    action_ = std::move(action);
    enabled_ = enabled;
    keyEquivalent_ = keyEquivalent;
    toolTip_ = toolTip;
    isSeparatorItem_ = isSeparatorItem;
    tag_ = tag;
    state_ = state;
    image_ = image;
    representedObject_ = representedObject;
}

Ref<KXMenuItemRep> KXMenuItemRep::initWithTitle(const Title& title) {
    // Defaults for a titled item: enabled, no key or tool tip, tag 0 and state 0 (off).
    return initFastAll(title, nullptr, nullptr, true, "", "", false, 0, 0, nullptr, nullptr);
}

Ref<KXMenuItemRep> KXMenuItemRep::make() { return initWithTitle(std::nullopt); }

Ref<KXMenuItemRep> KXMenuItemRep::initSeparator() {
    return initFastAll(std::nullopt, nullptr, nullptr, true, "", "", true, 0, 0, nullptr, nullptr);
}

Ref<KXMenuItemRep> KXMenuItemRep::createWithTitle(const Title& title) { return initWithTitle(title); }

Ref<KXMenuItemRep> KXMenuItemRep::createSeparatorItem() { return initSeparator(); }

Ref<KXMenuItemRep> KXMenuItemRep::createByCopyingItemRep(const Ref<KXMenuItemRep>& source) {
    if (!source) return nullptr;
    // Held over all the reads, so another thread's change cannot leave the copy with a mix of old
    // and new fields.
    source->_lock();
    Settings settings = readSettings(*source);
    auto copy = makeFrom(settings);
    source->_unlock();
    return copy;
}

Ref<KXMenuItemRep> KXMenuItemRep::copyWithZone() const {
    Ref<KXMenuItemRep> copy;
    Ref<KXMenuRep> submenuCopy;
    {
        std::lock_guard guard(varLock_);
        copy = makeFrom(readSettings(*this));
        // The copy runs with this item's lock held, and each submenu item locks itself in turn.
        // Locks are therefore taken from parent to child, and an item must not occur within its
        // own submenu tree, or it would wait for itself.
        if (submenu_) submenuCopy = submenu_->copyWithZone();  // downward in the tree
    }
    if (submenuCopy) copy->setSubmenu(submenuCopy);
    return copy;
}

void KXMenuItemRep::copySettingsFromMenuItemRep(const Ref<KXMenuItemRep>& source) {
    // Read the source under its lock, then write under the own: the two locks are never held
    // together, so copying from itself or from each other cannot deadlock.
    if (!source || source.get() == this) return;
    source->_lock();
    Settings s = readSettings(*source);
    source->_unlock();
    setAll(s.title, s.target, std::move(s.action), s.enabled, s.keyEquivalent, s.toolTip, s.isSeparatorItem, s.tag,
           s.state, s.image, s.representedObject);
}

bool KXMenuItemRep::isEqual(const Object* other) const {
    auto item = dynamic_cast<const KXMenuItemRep*>(other);
    if (!item) return false;
    // The other item is read through its locking accessors before the own lock is taken. Comparing
    // an item with itself would otherwise lock the same mutex twice, and two items compared in
    // opposite directions could block each other.
    bool otherSeparator = item->isSeparatorItem();
    Title otherTitle = item->title();
    std::lock_guard guard(varLock_);
    if (isSeparatorItem_ || otherSeparator) return isSeparatorItem_ && otherSeparator;
    // A missing title equals nothing, so two untitled items that are not separators are unequal.
    return title_ && otherTitle && *title_ == *otherTitle;
}

std::string KXMenuItemRep::description() const {
    Title title;
    Ref<KXMenuRep> menu;
    {
        // Only title and submenu reference are taken under the lock; the submenu, which describes
        // itself, is asked afterwards. A plain item titled Open gives "<KXMenuItemRep Open>".
        std::lock_guard guard(varLock_);
        title = title_;
        menu = submenu_;
    }
    if (menu) return "<KXMenuItemRep  " + titleText(title) + ", " + menu->description() + ">";
    return "<KXMenuItemRep " + titleText(title) + ">";
}

// ---- locked accessors: one field each, under varLock_

KXMenuItemRep::Title KXMenuItemRep::title() const { return locked(title_); }
void KXMenuItemRep::setTitle(const KXMenuItemRep::Title& value) { replaceLocked(title_, value); }
KXMenuItemRep::Action KXMenuItemRep::action() const { return locked(action_); }
bool KXMenuItemRep::enabled() const { return locked(enabled_); }
void KXMenuItemRep::setEnabled(bool value) { replaceLocked(enabled_, value); }
std::string KXMenuItemRep::keyEquivalent() const { return locked(keyEquivalent_); }
void KXMenuItemRep::setKeyEquivalent(const std::string& value) { replaceLocked(keyEquivalent_, value); }
int64_t KXMenuItemRep::tag() const { return locked(tag_); }
void KXMenuItemRep::setTag(int64_t value) { replaceLocked(tag_, value); }
int64_t KXMenuItemRep::state() const { return locked(state_); }
void KXMenuItemRep::setState(int64_t value) { replaceLocked(state_, value); }
Ref<ui::Image> KXMenuItemRep::image() const { return locked(image_); }
void KXMenuItemRep::setImage(const Ref<ui::Image>& value) { replaceLocked(image_, value); }
Ref<Object> KXMenuItemRep::representedObject() const { return locked(representedObject_); }
void KXMenuItemRep::setRepresentedObject(const Ref<Object>& value) { replaceLocked(representedObject_, value); }
Ref<KXMenuRep> KXMenuItemRep::submenu() const { return locked(submenu_); }
void KXMenuItemRep::setSubmenu(const Ref<KXMenuRep>& value) { replaceLocked(submenu_, value); }
bool KXMenuItemRep::hasSubmenu() const { return locked(submenu_) != nullptr; }
bool KXMenuItemRep::isSeparatorItem() const { return locked(isSeparatorItem_); }
void KXMenuItemRep::setIsSeparatorItem(bool value) { replaceLocked(isSeparatorItem_, value); }
std::string KXMenuItemRep::toolTip() const { return locked(toolTip_); }
void KXMenuItemRep::setToolTip(const std::string& value) { replaceLocked(toolTip_, value); }

Ref<Object> KXMenuItemRep::target() const {
    std::lock_guard guard(varLock_);
    return _target();
}

void KXMenuItemRep::setTarget(const Ref<Object>& target) {
    // Declared before the guard and so destroyed after it: the swapped-out holder is released once
    // the lock is free.
    Ref<ObjectHolder> holder = holderFor(target);
    std::lock_guard guard(varLock_);
    target_.swap(holder);
}

void KXMenuItemRep::setAction(Action action) {
    std::lock_guard guard(varLock_);
    // The old action ends up in the parameter, which outlives the guard, so whatever it captured
    // is destroyed outside the lock.
    action_.swap(action);
}

// The caller holds varLock_. The result is a strong reference, or nullptr when no target is set or
// the target is gone.
Ref<Object> KXMenuItemRep::_target() const { return target_ ? target_->object() : nullptr; }

// ---- platform item

Ref<ui::MenuItem> KXMenuItemRep::createNSMenuItemFromMe() {
    Ref<ui::MenuItem> platformItem;
    Ref<KXMenuRep> menu;
    {
        std::lock_guard guard(varLock_);
        if (isSeparatorItem_) {
            platformItem = ui::MenuItem::separatorItem();
        } else {
            // An untitled item shows as "nil" here, unlike the "(null)" used in descriptions.
            platformItem = ui::MenuItem::initWithTitle(title_ ? *title_ : "nil", {}, keyEquivalent_);
            // The platform item reaches this model item weakly; choosing it is relayed here.
            platformItem->setAction(ui::Action::bind(selfRef<KXMenuItemRep>(), &KXMenuItemRep::NSMenuItemChosen));
            platformItem->setEnabled(enabled_);
            platformItem->setTag(long(tag_));
            // 1 is on and 0 is off; any other value, such as -1 or 2, shows as mixed.
            platformItem->setState(state_ == 1   ? ui::ControlState::On
                                   : state_ == 0 ? ui::ControlState::Off
                                                 : ui::ControlState::Mixed);
            if (!toolTip_.empty()) platformItem->setToolTip(toolTip_);
            if (image_) platformItem->setImage(image_);
            if (representedObject_) platformItem->setRepresentedObject(representedObject_);
        }
        menu = submenu_;
    }
    // Built from the local reference after the unlock, so this item's lock is not held while the
    // whole submenu tree is turned into platform items. A separator with a submenu gets it too.
    if (menu) platformItem->setSubmenu(menu->createNSMenuFromMe());
    return platformItem;
}

// ---- choosing

void KXMenuItemRep::NSMenuItemChosen(Object*) {
    Ref<Object> target;
    Action action;
    {
        std::lock_guard guard(varLock_);
        // Read when the choice is made, so a target or action set after the platform item was
        // built still applies.
        target = _target();
        action = action_;
    }
    // Sent after the lock is released, so the action may change the item.
    if (target && action) {
        // Keeps this item alive during the call, even if the action drops the last other reference
        // to it. The local target reference does the same for the receiver.
        Ref<Object> self = shared_from_this();
        action(self.get());
    }
}

// ---- tree

void KXMenuItemRep::removeAllItems() {
    // The emptied submenu stays attached, so hasSubmenu still answers true.
    if (Ref<KXMenuRep> menu = submenu()) menu->removeAllItems();
}

bool KXMenuItemRep::tracePathToMenuItem(const Ref<KXMenuItemRep>& item, std::vector<Ref<KXMenuItemRep>>* path) const {
    // Tested first, so an item finds itself even without a path or a submenu, and the path stays
    // untouched.
    if (item.get() == this) return true;
    Ref<KXMenuRep> menu = submenu();
    if (!item || !path || !menu || menu->itemArray()->count() == 0) return false;
    const auto& items = menu->itemArray();
    return items->readLocked([&] {
        for (const auto& member : items->array()) {
            if (identical(member, item)) return true;
            if (member->tracePathToMenuItem(item, path)) {
                // Entries are added only while a successful search unwinds, each in front of the
                // deeper ones. With this item holding A, A holding B and B holding the item
                // sought, B is inserted first and then A, giving A, B. Neither this item nor the
                // one sought is included, and a failed search leaves the path unchanged.
                path->insert(path->begin(), member);
                return true;
            }
        }
        return false;
    });
}
