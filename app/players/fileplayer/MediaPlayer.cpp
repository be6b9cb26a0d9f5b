/*
 * Supplies the base behaviour that kinds of media source share: local presets, snapshots and
 * attribute access by key. Attributes are described by the list from fileAttributes(); reads and
 * writes walk that list, and each descriptor's type decides whether the key goes to a supplier
 * object, a key path value or an object's snapshot. Key paths are resolved through
 * resolveKeyPath(), which answers the preset list itself and leaves the rest to objectAtKeyPath().
 * Loading, ejecting, sizing and rendering only log here, and subclasses are expected to replace
 * them.
 */
#include "app/players/fileplayer/MediaPlayer.h"

#include <GL/gl.h>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/render/services/RenderContext.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"

MediaPlayer::MediaPlayer() : canvas_(RenderContext::current()), bufferPool_(RenderContext::bufferPool()) {}

void MediaPlayer::prepareToBeDeleted() {
    // A repeated call stops here, so the preset list is torn down once.
    if (objectDeleted()) return;
    if (localPresetItem_) {
        localPresetItem_->removePresetTargetForKey("uiBuilder");
        localPresetItem_->prepareToBeDeleted();
    }
    Object::prepareToBeDeleted();
}

namespace {
// The preset list's target: the player's panel at a key path, looked up at each use.
struct PanelPresetLink : Object, LocalPresetTargetProtocol {
    // Called on every save and load, so the target follows a panel that is rebuilt and holds no
    // reference to it in between.
    std::function<Ref<Object>()> panel;
    explicit PanelPresetLink(std::function<Ref<Object>()> p) : panel(std::move(p)) {}
    // Gives a null Value when there is no panel or the panel can't make snapshots.
    Value createLocalPresetSnapshot() override {
        auto* owner = dynamic_cast<KXSnapshotProtocol*>(panel().get());
        return owner ? owner->createSnapshot() : Value();
    }
    void loadLocalPresetSnapshot(const Value& snap) override {
        if (auto* owner = dynamic_cast<KXSnapshotProtocol*>(panel().get()); owner && snap.isDictionary())
            owner->loadSnapshot(snap);
    }
};
}  // namespace

void MediaPlayer::setUpLocalPresets(const std::string& type, const std::string& panelKeyPath) {
    // Only the first call has an effect; later ones keep the first type and key path.
    if (localPresetItem_ || objectDeleted()) return;
    // The player owns presetLink_, which owns this lambda, so a strong reference here would be a
    // cycle that keeps the player alive.
    WeakRef<MediaPlayer> weak = selfRef<MediaPlayer>();
    presetLink_ = makeObject<PanelPresetLink>([weak, panelKeyPath]() -> Ref<Object> {
        Ref<MediaPlayer> player = weak.lock();
        return player && !player->objectDeleted() ? player->objectAtKeyPath(panelKeyPath) : nullptr;
    });
    localPresetItem_ = LocalPresetUIObject::make();
    localPresetItem_->addPresetTarget(presetLink_, "uiBuilder");
    localPresetItem_->setPresetTypeString(type);
    localPresetItem_->setUIItemDescription(uiItemDescription());
}

Ref<LocalPresetUIObject> MediaPlayer::localPresetItem() const { return objectDeleted() ? nullptr : localPresetItem_; }

void MediaPlayer::resetLocalPresets() {
    if (Ref<LocalPresetUIObject> list = localPresetItem()) list->resetToDefault();
}

int MediaPlayer::maxTextureSide() {
    // The query runs once, on the first call, and its answer is kept for the process, including
    // the 16384 used when no context could be made or bound. The temporary context lets the query
    // run without disturbing one in use elsewhere.
    static const int side = [] {
        GLint size = 0;
        if (Ref<gl::Context> shared = RenderContext::sharedContext()) {
            if (Ref<gl::Context> context = gl::Context::create(shared)) {
                gl::ContextLock lock(context);
                if (lock.bound()) glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &size);
            }
        }
        return size > 0 ? int(size) : 16384;
    }();
    return side;
}

Value MediaPlayer::createSnapshot() {
    Value snap = Value::dictionary();
    // A list in its default state is left out, and loadSnapshot() reads the missing key as a
    // reset, so the two must change together.
    if (Ref<LocalPresetUIObject> list = localPresetItem(); list && !list->defaultState())
        snap.set("lclPrsts", list->createSnapshot());
    return snap;
}

void MediaPlayer::loadSnapshot(const Value& snap) {
    Ref<LocalPresetUIObject> list = localPresetItem();
    if (!list || !snap.isDictionary()) return;
    if (snap["lclPrsts"].isDictionary())
        list->loadSnapshot(snap["lclPrsts"]);
    else
        list->resetToDefaultAndOutput(false);
}

void MediaPlayer::logOverride(const char* method) const {
    KXLog("ERR: SHOULD BE OVERRIDDEN! %s %s", className().c_str(), method);
}

// Forwards with a null Value as the attributes, so a subclass needs to handle loading in the
// two-argument form only.
void MediaPlayer::loadFile(const Ref<KXFile>& item) { loadFile(item, Value()); }

void MediaPlayer::loadFile(const Ref<KXFile>&, const Value&) { logOverride("-[MediaPlayer loadFile:withAttributes:]"); }
void MediaPlayer::eject() { logOverride("-[MediaPlayer eject]"); }
void MediaPlayer::setPlayerSize(gfx::Size) { logOverride("-[MediaPlayer setPlayerSize:]"); }
Ref<KXFrame> MediaPlayer::allocAndRenderFrame() {
    logOverride("-[MediaPlayer allocAndRenderFrame]");
    return nullptr;
}

void MediaPlayer::resetFilePlayerForNewItem() {
    if (resetFilePlayer_) resetFilePlayer_();
}

void MediaPlayer::setUIItemDescription(const std::string& description) {
    {
        // The lock covers only the assignment and is released before the preset list is called, so
        // code run by the list can read uiItemDescription() without meeting a lock held here.
        std::lock_guard lock(uiItemDescriptionLock_);
        uiItemDescription_ = description;
    }
    if (localPresetItem_) localPresetItem_->setUIItemDescription(description);
}

std::string MediaPlayer::uiItemDescription() const {
    // Returns a copy made under the lock, so the caller's string is unaffected by a later change.
    std::lock_guard lock(uiItemDescriptionLock_);
    return uiItemDescription_;
}

std::vector<Ref<FileAttributeDescriptor>> MediaPlayer::fileAttributes() { return {}; }

Value MediaPlayer::valueAtKeyPath(const std::string&) { return Value(); }
// True means the value was accepted; false makes writeAttribute() log a wrong type.
bool MediaPlayer::setValueAtKeyPath(const Value&, const std::string&) { return true; }
Ref<Object> MediaPlayer::objectAtKeyPath(const std::string&) { return nullptr; }

Ref<Object> MediaPlayer::resolveKeyPath(const std::string& keyPath) {
    // Goes through the accessor, so the list can't be reached by key path once the player is
    // deleted.
    if (keyPath == "localPresetItem") return localPresetItem();
    return objectAtKeyPath(keyPath);
}

// A null Value means "not this descriptor's key" as well as "no value". Descriptor types: 0 asks a
// supplier, 1 is a group, 2 reads a key path, 3 takes a snapshot.
Value MediaPlayer::readAttribute(const Ref<FileAttributeDescriptor>& listed, const std::string& key) {
    Ref<FileAttributeDescriptor> desc = listed;
    if (!desc) return Value();
    // A group is first swapped for the member that matches the key, and the switch then handles
    // that member. For a group holding a type 2 member with key "gain", asking for "gain" reads
    // that member's key path.
    if (desc->attributeType() == 1) {
        desc = desc->attributeForKey(key);
        if (!desc) return Value();
        if (desc.get() == listed.get()) {
            // A group that matched itself answers its object's snapshot.
            auto* owner = dynamic_cast<KXSnapshotProtocol*>(resolveKeyPath(desc->attributeKeyPath()).get());
            return owner ? owner->createSnapshot() : Value();
        }
    }
    switch (desc->attributeType()) {
        // The descriptor's own key isn't compared here; the supplier gets the requested key and
        // decides whether it knows it.
        case 0: {
            auto* supplier = dynamic_cast<FileAttributeOwner*>(resolveKeyPath(desc->attributeKeyPath()).get());
            return supplier ? supplier->valueForAttributeKey(key) : Value();
        }
        case 2: return desc->attributeKey() == key ? valueAtKeyPath(desc->attributeKeyPath()) : Value();
        case 3: {
            if (desc->attributeKey() != key) return Value();
            auto* owner = dynamic_cast<KXSnapshotProtocol*>(resolveKeyPath(desc->attributeKeyPath()).get());
            return owner ? owner->createSnapshot() : Value();
        }
        // A nested group found inside a group also lands here and yields null.
        default: return Value();
    }
}

Value MediaPlayer::valueForAttributeKey(const std::string& key) {
    for (const Ref<FileAttributeDescriptor>& desc : fileAttributes()) {
        Value answer = readAttribute(desc, key);
        // The first descriptor with a non-null answer wins, so list order matters when two could
        // answer the same key.
        if (!answer.isNull()) return answer;
    }
    return Value();
}

void MediaPlayer::writeAttribute(const Ref<FileAttributeDescriptor>& listed, const Value& value,
                                 const std::string& key) {
    Ref<FileAttributeDescriptor> desc = listed;
    if (!desc) return;
    if (desc->attributeType() == 1) {
        desc = desc->attributeForKey(key);
        // Unlike reading, writing to a key that names the group itself does nothing.
        if (!desc || desc.get() == listed.get()) return;
    }
    switch (desc->attributeType()) {
        case 0:
            if (auto* supplier = dynamic_cast<FileAttributeOwner*>(resolveKeyPath(desc->attributeKeyPath()).get()))
                supplier->setValueForAttributeKey(value, key);
            break;
        case 2:
            // The key is compared first, so the setter runs only for its own key and a mismatch
            // isn't logged as a wrong type.
            if (desc->attributeKey() == key && !setValueAtKeyPath(value, desc->attributeKeyPath()))
                logWrongAttributeType(key);
            break;
        case 3:
            if (desc->attributeKey() != key) break;
            // Anything but a dictionary is logged and dropped, leaving the object's current state
            // as it was.
            if (!value.isDictionary()) {
                logWrongAttributeType(key);
                break;
            }
            if (auto* owner = dynamic_cast<KXSnapshotProtocol*>(resolveKeyPath(desc->attributeKeyPath()).get()))
                owner->loadSnapshot(value);
            break;
        default: break;
    }
}

void MediaPlayer::setValueForAttributeKey(const Value& value, const std::string& key) {
    std::lock_guard lock(valueLock_);
    // Every descriptor is offered the value, with no stop at the first match, so two that accept
    // the same key are both written. The lock is held for one key at a time, not for a whole
    // dictionary.
    for (const Ref<FileAttributeDescriptor>& desc : fileAttributes()) writeAttribute(desc, value, key);
}

void MediaPlayer::loadAttributesFromDictionary(const Value& dict) { loadAttributes(*this, dict); }

Ref<UIBuilder> MediaPlayer::sourcePanel() {
    // The cast yields nullptr when the path leads nowhere or to something other than a UIBuilder,
    // which the source view takes as having no panel.
    return objectDeleted() ? nullptr : std::dynamic_pointer_cast<UIBuilder>(resolveKeyPath("filterHolder.uiBuilder"));
}

Ref<Object> MediaPlayer::objectForAttributeGroup(const std::string& groupKey) {
    // Only a match that is itself a group counts. The search ends at the first one, even if its
    // key path resolves to nothing.
    for (const Ref<FileAttributeDescriptor>& desc : fileAttributes())
        if (Ref<FileAttributeDescriptor> found = desc->attributeForKey(groupKey); found && found->attributeType() == 1)
            return resolveKeyPath(found->attributeKeyPath());
    return nullptr;
}

void MediaPlayer::logWrongAttributeType(const std::string& key) {
    KXLog("\t\terr: attribute %s has a value of the wrong type, skipped", key.c_str());
}

void MediaPlayer::loadAttributes(FileAttributeOwner& owner, const Value& dict) {
    if (!dict.isDictionary()) return;
    // Null entries are skipped, so they leave an attribute unchanged just as a missing key does.
    // Keys are applied one by one in the dictionary's own order.
    for (const auto& [key, value] : dict.asDictionary())
        if (!value.isNull()) owner.setValueForAttributeKey(value, key);
}
