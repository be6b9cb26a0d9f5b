/*
 * Holds one recallable state of an item with its name, its trigger receiver and a text label for
 * each view. Creation makes the preset the receiver's delegate and builds the labels; after that a
 * receiver callback either posts a recall to the main thread or tells the item that the preset
 * changed. itemLock_ covers the weak link to the item, and lock_ covers the snapshot, name,
 * description and sprites. Neither mutex is recursive, so calls into the item, the views and the
 * receiver are made with both released, because those may call straight back into the preset.
 */
#include "app/uiobjects/base/KXUIObjectPreset.h"

#include <cstdio>

#include "app/uiobjects/base/KXUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

Ref<KXUIObjectPreset> KXUIObjectPreset::createWithObject(const Ref<KXUIObject>& item) {
    return makePreset<KXUIObjectPreset>(item);
}

void KXUIObjectPreset::logMissingItem() { KXLog("\t\terr: %s - dBAIL", "-[KXUIObjectPreset initWithObject:]"); }

Ref<KXUIObject> KXUIObjectPreset::item() const {
    std::lock_guard lk(itemLock_);
    // The result is null once the item is gone or prepareToBeDeleted() has cleared the link, so
    // the callers here test it before use.
    return item_.lock();
}

void KXUIObjectPreset::initWithObject(const Ref<KXUIObject>& item) {
    {
        std::lock_guard lk(itemLock_);
        item_ = item;
    }
    receiver_ = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
    receiver_->setEchoAllowed(false);
    // shared_from_this() works only when a shared pointer already owns the preset, which is why
    // this runs as a second step after makeObject and not in the constructor.
    receiver_->setDelegate(shared_from_this());
    // Views are handed over as plain references, so each is turned back into a counted one for the
    // sprite to hold weakly. On a new preset name_ is still empty, and setPresetName() fills the
    // labels later.
    item->forEachView([&](UIObjectViewProtocol& v) {
        createSpriteForView(std::static_pointer_cast<UIObjectViewProtocol>(v.shared_from_this()));
    });
}

void KXUIObjectPreset::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (inspected()) uninspectThroughClass();
    destroySprites();
    {
        std::lock_guard lk(lock_);
        snap_ = Value();
    }
    {
        // The item is dropped before the receiver is torn down, so a callback the receiver makes
        // while it shuts down finds no item and goes nowhere.
        std::lock_guard lk(itemLock_);
        item_.reset();
    }
    if (receiver_) receiver_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

Value KXUIObjectPreset::createSnapshot() {
    Value s = Value::dictionary();
    // The receiver writes its part before lock_ is taken. A trigger in its default state is left
    // out, and loadSnapshot() reads that absence as a reset to default.
    if (receiver_ && !receiver_->defaultState()) s.set("rcvr", receiver_->createSnapshot());
    std::lock_guard lk(lock_);
    if (!snap_.isNull()) s.set("snap", snap_);
    if (!name_.empty()) s.set("nam", name_);
    return s;
}

// A missing "rcvr" resets the trigger, while a missing "nam" or "snap" leaves the present name or
// stored state as it is.
void KXUIObjectPreset::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !receiver_) return;
    if (snap["rcvr"].isDictionary())
        receiver_->loadSnapshot(snap["rcvr"]);
    else
        receiver_->resetToDefault();
    // An empty stored name keeps the unique name the preset was made with: an empty one is not saved.
    if (snap["nam"].isString() && !snap["nam"].asString().empty()) setPresetName(snap["nam"].asString());
    if (snap.has("snap")) setSnap(snap["snap"]);
}

void KXUIObjectPreset::setSnap(const Value& snap) {
    std::lock_guard lk(lock_);
    snap_ = snap;
}

Value KXUIObjectPreset::snap() const {
    std::lock_guard lk(lock_);
    return snap_;
}

bool KXUIObjectPreset::hasSnap() const {
    std::lock_guard lk(lock_);
    return snap_.isDictionary();
}

std::optional<std::string> KXUIObjectPreset::valStringForInspector() const {
    Value s = snap();
    if (!s.isDictionary() || !s["val"].isNumber()) return std::nullopt;
    char buf[64];
    // snprintf cuts the text to 63 characters plus the terminator, so a very large value is
    // shortened and cannot overrun the buffer.
    std::snprintf(buf, sizeof buf, "Val:%0.4f", s["val"].toDouble());
    return std::string(buf);
}

// A stored state without senders gives an empty string, while nullopt means no stored state or a
// first sender with neither a label nor a known type. Three senders with the first labelled "Out
// A" give "Out A & 2 others"; a single unlabelled one of type 2 gives "Unknown OSC Dest.".
std::optional<std::string> KXUIObjectPreset::sendingStringForInspector() const {
    Value s = snap();
    if (!s.isDictionary()) return std::nullopt;
    if (!s["sndrs"].isArray() || s["sndrs"].asArray().empty()) return std::string();
    const auto& senders = s["sndrs"].asArray();
    const Value& first = senders[0];
    const int64_t type = first["dataSenderType"].isNumber() ? first["dataSenderType"].toInt() : 0;
    const char* kind = type == 1 ? "MIDI" : type == 2 ? "OSC" : nullptr;
    const std::string others = std::to_string(senders.size() - 1);
    if (first["outputLabel"].isString()) {
        const std::string& label = first["outputLabel"].asString();
        return senders.size() == 1 ? label : label + " & " + others + " others";
    }
    if (!kind) return std::nullopt;
    return senders.size() == 1 ? "Unknown " + std::string(kind) + " Dest."
                               : "Unknown " + std::string(kind) + " & " + others + " others";
}

std::optional<std::string> KXUIObjectPreset::receivingStringForInspector() const {
    Value s = snap();
    if (!s.isDictionary() || !s["rcvrs"].isArray()) return std::nullopt;
    int count = 0;
    std::optional<std::string> source;
    for (const Value& r : s["rcvrs"].asArray()) {
        if (!r["wantsEnbl"].toBool(false)) continue;
        // Only the first enabled receiver may supply the source. With enabled flags true, false,
        // true and a first source "/a" the text is "/a & 1 others"; if that first one has no
        // source, it is "recv. from 2", even when the other has one.
        if (++count == 1 && r["src"].isString()) source = r["src"].asString();
    }
    if (source) return count == 1 ? *source : *source + " & " + std::to_string(count - 1) + " others";
    if (count > 0) return "recv. from " + std::to_string(count);
    return std::nullopt;
}

void KXUIObjectPreset::setPresetName(const std::string& name) {
    std::vector<Ref<UIObjectViewProtocol>> views;
    std::string description;
    {
        std::lock_guard lk(lock_);
        name_ = name;
        for (auto& s : sprites_) {
            s.label->setString(name);
            // Strong references are collected under the lock and used after it, so a view stays
            // alive during its call and may read the labels without a deadlock.
            if (auto v = s.view.lock()) views.push_back(v);
        }
        description = itemDescription_;
    }
    for (const auto& v : views) v->setSpritesNeedUpdate();
    // The receiver's description contains the preset's name, so it is built again after a rename.
    if (auto owner = item()) setUIItemDescription(owner->uiItemDescription());
    tellItemUpdated();
}

std::string KXUIObjectPreset::presetName() const {
    std::lock_guard lk(lock_);
    return name_;
}

void KXUIObjectPreset::createSpriteForView(const Ref<UIObjectViewProtocol>& view) {
    if (objectDeleted() || !view) return;
    std::lock_guard lk(lock_);
    // The raw pointer is kept beside the weak one so that a view can still be matched when its
    // weak reference no longer locks. A second call for the same view adds a second sprite.
    sprites_.push_back(Sprite{view, view.get(), UIObjectText::initWithString(name_)});
}

void KXUIObjectPreset::destroySpriteForView(const UIObjectViewProtocol* view) {
    if (!view) return;
    std::lock_guard lk(lock_);
    // The pointer is only compared, never followed. Sprites of views that have died are swept out
    // in the same pass, whichever view was asked for.
    std::erase_if(sprites_, [&](const Sprite& s) { return s.identity == view || s.view.expired(); });
}

void KXUIObjectPreset::destroySprites() {
    std::lock_guard lk(lock_);
    sprites_.clear();
}

size_t KXUIObjectPreset::spriteCount() const {
    std::lock_guard lk(lock_);
    return sprites_.size();
}

void KXUIObjectPreset::setSpriteFontAttributes(const Value& attribs) {
    std::lock_guard lk(lock_);
    for (auto& s : sprites_) s.label->setFontAttributes(attribs);
}

std::vector<Ref<UIObjectText>> KXUIObjectPreset::spriteLabels() const {
    std::lock_guard lk(lock_);
    std::vector<Ref<UIObjectText>> labels;
    for (const auto& s : sprites_) labels.push_back(s.label);
    return labels;
}

void KXUIObjectPreset::setUIItemDescription(const std::string& description) {
    std::string name;
    {
        std::lock_guard lk(lock_);
        itemDescription_ = description;
        name = name_;
    }
    // Description "Pad" and name "Intro" give "Pad -> Preset 'Intro'".
    if (receiver_) receiver_->setReceiverDescription(description + " -> Preset '" + name + "'");
}

void KXUIObjectPreset::dataSourceDropHappened(const Value& dict) {
    if (objectDeleted() || !receiver_) return;
    // A drop without this entry changes nothing, unlike loadSnapshot(), which would reset the
    // trigger.
    if (dict["BoolNodeReceiver"].isDictionary()) receiver_->loadSnapshot(dict["BoolNodeReceiver"]);
}

void KXUIObjectPreset::tellItemUpdated() {
    if (objectDeleted()) return;
    if (auto owner = item()) owner->presetUpdated(std::static_pointer_cast<KXUIObjectPreset>(shared_from_this()));
}

void KXUIObjectPreset::triggerOnMain() {
    // The queued block holds the preset weakly, so a waiting trigger does not prolong its life.
    // Deletion and the item are checked again when the block runs, as either may have changed
    // since it was queued.
    WeakRef<KXUIObjectPreset> weak = std::static_pointer_cast<KXUIObjectPreset>(shared_from_this());
    dispatch::main()->async([weak] {
        auto self = weak.lock();
        if (!self || self->objectDeleted()) return;
        if (auto item = self->item()) item->presetTriggered(self);
    });
}

bool KXUIObjectPreset::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) {
    if (objectDeleted()) return true;
    Ref<KXUIObject> owner = item();
    if (!owner) return true;
    // An item that is itself a boolean receiver delegate answers with its boolean rule. Others
    // answer with their float rule, which gets a null receiver because the preset has no float one
    // to pass.
    if (auto* boolItem = dynamic_cast<BoolReceiverDelegateProtocol*>(owner.get()))
        return boolItem->boolReceiverIsPathSafe(receiver, path);
    return owner->floatReceiverIsPathSafe(nullptr, path);
}

void KXUIObjectPreset::boolReceiverEnableFlagChanged(BoolNodeReceiver*) { tellItemUpdated(); }
void KXUIObjectPreset::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) { tellItemUpdated(); }
void KXUIObjectPreset::nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) { tellItemUpdated(); }

void KXUIObjectPreset::boolReceiverValueReceived(BoolNodeReceiver*, bool value) {
    // Only true recalls the state, so a press that sends true and then false triggers once.
    if (value) triggerOnMain();
}

void KXUIObjectPreset::boolReceiverToggleReceived(BoolNodeReceiver*) { triggerOnMain(); }

void KXUIObjectPreset::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (receiver) receiver->resendLastEchoMsg();
}
