// Layer: per-file attributes, applied when a file loads, reverted when an eject leaves the
// layer empty, and written back into the file's stored attributes.

#include <algorithm>
#include <array>
#include <vector>

#include "app/render/layers/Layer.h"

Hook<std::shared_ptr<LayerFileItem>(const Ref<Object>&)> layerservices::fileItemFor("layerservices::fileItemFor");

namespace {
// Both callers use this list as what waits for a first frame. FXChain has to stay last, because
// revertKeys places its extra keys just before the final entry.
const std::vector<std::string>& baseDeferredKeys() {
    static const std::vector<std::string> keys{
        "compXPos",         "compXPosControl",    "compYPos",    "compYPosControl", "compWidth",
        "compWidthControl", "compHeight",         "compControl", "compSizeMode",    "compSizeModeControl",
        "compPosMode",      "compPosModeControl", "compQuad",    "compQuadControl", "FXChain"};
    return keys;
}

// The two extra names go in ahead of the last element, so the 15 base keys become 17 and FXChain
// still closes the list. defer walks the list in this order.
std::vector<std::string> revertKeys() {
    std::vector<std::string> keys = baseDeferredKeys();
    keys.insert(keys.end() - 1, {"playerSize", "fps"});
    return keys;
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Moves the listed keys the dictionary holds into the pending attributes, after dropping the
// pending ones that are not among the kept keys.
void defer(MutLockDict<Value>& pending, Value& dict, const std::vector<std::string>& keep,
           const std::vector<std::string>& moved) {
    // Dropping and adding happen under one write lock, so a reader that copies the dictionary
    // under its lock gets the state before the change or after it, not a mixture.
    pending.writeLocked([&] {
        for (const auto& key : pending.allKeys())
            if (!contains(keep, key)) pending.removeObjectForKey(key);
        for (const auto& key : moved)
            if (dict.has(key)) {
                // A key is taken out of the dictionary as it is parked, so the caller's following
                // loadAttributesFromDictionary does not apply it early. A value already pending
                // under the same key is replaced.
                pending.setObject(dict[key], key);
                dict.remove(key);
            }
    });
}
}  // namespace

// The source is asked first, then the composition, then the effects, and the first answer that is
// not null wins. A layer without a source controller starts at the composition.
Value Layer::valueForAttributeKey(const std::string& key) {
    if (deleted()) return {};
    Value value;
    if (Ref<LayerSrcController> src = srcController()) value = src->valueForAttributeKey(key);
    if (value.isNull()) value = compController_->valueForAttributeKey(key);
    return value.isNull() ? fxController_->valueForAttributeKey(key) : value;
}

// There is no routing by key here: the value goes to the source, the composition and the effects
// alike, with the source left out when there is none.
void Layer::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (deleted()) return;
    if (Ref<LayerSrcController> src = srcController()) src->setValueForAttributeKey(value, key);
    compController_->setValueForAttributeKey(value, key);
    fxController_->setValueForAttributeKey(value, key);
}

// Applies the keys in kOrder first, because the order of those matters, then the rest in the
// dictionary's own order. Anything but a dictionary is ignored.
void Layer::loadAttributesFromDictionary(const Value& dict) {
    if (!dict.isDictionary()) return;
    std::vector<std::string> left;
    for (const auto& [key, value] : dict.asDictionary()) left.push_back(key);
    static const std::array<std::pair<const char*, const char*>, 9> kOrder{{
        {"compCompositionMode", "compCompositionModeControl"},
        {"playerSize", nullptr},
        {"compPosMode", "compPosModeControl"},
        {"compSizeMode", "compSizeModeControl"},
        {"compWidth", "compWidthControl"},
        {"compHeight", "compControl"},
        {"compXPos", "compXPosControl"},
        {"compYPos", "compYPosControl"},
        {"compQuad", "compQuadControl"},
    }};
    for (const auto& [key, otherwise] : kOrder) {
        // The second name stands in when the first is absent: with only compControl present, that
        // is what is applied in the place of compHeight. With both present the first is applied
        // here, and the second stays in left for the closing loop.
        const char* applied = dict.has(key) ? key : otherwise && dict.has(otherwise) ? otherwise : nullptr;
        if (!applied) continue;
        setValueForAttributeKey(dict[applied], applied);
        std::erase(left, std::string(applied));
    }
    for (const auto& key : left) setValueForAttributeKey(dict[key], key);
}

// Runs before the file's attributes reach the controllers, so the values noted for a later revert
// are still those the layer had without this file.
void Layer::layerSrcWillLoadNewFile(LayerFileItem& item) {
    Value copy = item.attributes();
    if (!copy.isDictionary()) copy = Value::dictionary();
    // With the text gone from the copy, it is neither applied from here nor noted for a revert.
    copy.remove("TXTString");
    if (item.revertOnEject()) {
        attributesToRevertDict_->writeLocked([&] {
            // A value already noted is kept. If the layer had opacity 1, file A set 0.5 and file B
            // now brings 0.2, the note still says 1, so an eject returns to the layer's own value
            // and not to A's.
            for (const auto& [key, value] : copy.asDictionary())
                if (attributesToRevertDict_->objectForKey(key).isNull())
                    if (Value now = valueForAttributeKey(key); !now.isNull())
                        attributesToRevertDict_->setObject(now, key);
            // What remains noted is limited to the keys the file now loading carries.
            for (const auto& key : attributesToRevertDict_->allKeys())
                if (!copy.has(key)) attributesToRevertDict_->removeObjectForKey(key);
        });
    } else {
        attributesToRevertDict_->lockRemoveAllObjects();
    }
    std::vector<std::string> deferred = baseDeferredKeys();
    static const std::array<int64_t, 7> kPictureTypes{1, 3, 4, 29, 36, 37, 38};
    // For these item types the style controls, playerSize and fps wait for the first frame too;
    // for other types they are applied at once by the load below.
    if (std::find(kPictureTypes.begin(), kPictureTypes.end(), item.itemType()) != kPictureTypes.end())
        deferred.insert(deferred.end(), {"TXTStyleControl", "IMGStyleControl", "playerSize", "fps"});
    // The kept keys are the base ones, not the longer list: an fps still pending from an earlier
    // file is dropped, while a pending compWidth survives unless this file brings its own.
    defer(*sizePosRestoreDict_, copy, baseDeferredKeys(), deferred);
    // Applies what defer left in the copy; the parked keys follow in applyPendingAttributes, once
    // a frame of the file has been rendered.
    loadAttributesFromDictionary(copy);
}

void Layer::layerSrcLoadedNewFile(LayerFileItem* item) {
    if (deleted() || !item) return;
    NotificationCenter::defaultCenter().post(kLayerTriggerNotification, selfRef<Object>());
    // The effects get the path of what plays, which for a clip is its media file and not the
    // clip's own path.
    fxController_->setLayerFilePath(item->mediaFilePath());
}

void Layer::layerSrcWillEjectFile(LayerFileItem& item) {
    // While applyingAttributes_ is set, the controllers hold a mixture of old and newly edited
    // values; writing those back would overwrite the edits being applied.
    if (!deleted() && !applyingAttributes_.load()) updateFileAttributesForFile(item);
}

void Layer::layerSrcDidEjectFile(LayerFileItem*, bool empty) {
    // Nothing is reverted while the layer still holds a file.
    if (!empty) return;
    Value copy = Value::dictionary();
    for (auto& [key, value] : attributesToRevertDict_->lockCreateDictCopy()) copy.set(key, value);
    const std::vector<std::string> reverted = revertKeys();
    // The same list serves as kept and as moved keys, so geometry, playerSize, fps and FXChain
    // wait for the first pass after the eject, and what was pending under those names stays unless
    // a noted value replaces it.
    defer(*sizePosRestoreDict_, copy, reverted, reverted);
    for (const char* key : {"TXTStyleControl", "TXTString", "IMGStyleControl"}) copy.remove(key);
    loadAttributesFromDictionary(copy);
}

// Refreshes the keys the item already stores and adds no new ones. A key for which the controllers
// answer null keeps its stored value. The loop walks a copy, so setAttribute does not disturb it.
void Layer::updateFileAttributesForFile(LayerFileItem& item) {
    if (item.isLocked() || item.isReadOnly()) return;
    const Value stored = item.attributes();
    if (!stored.isDictionary()) return;
    // A key still waiting for the first frame has not reached the controls, which show the
    // previous file's value: the item keeps its own, which may have changed since it loaded.
    const auto pending = sizePosRestoreDict_->lockCreateDictCopy();
    for (const auto& [key, old] : stored.asDictionary()) {
        if (pending.count(key)) continue;
        if (const Value now = valueForAttributeKey(key); !now.isNull()) item.setAttribute(now, key);
    }
}

void Layer::updateFileAttributes() {
    std::shared_ptr<LayerFileItem> item;
    {
        // The lock covers just the copying of the pointer; the copy keeps the item alive while its
        // attributes are read and written without the lock.
        std::lock_guard lock(fileItemLock_);
        item = fileItem_;
    }
    if (item && !deleted()) updateFileAttributesForFile(*item);
}

void Layer::fileAttributesDidChangeNotification(const Notification& note) {
    if (deleted() || !note.userInfo.isDictionary()) return;
    const Value& path = note.userInfo["filePath"];
    std::shared_ptr<LayerFileItem> item;
    {
        std::lock_guard lock(fileItemLock_);
        item = fileItem_;
    }
    // The notice names the item's own path, so the comparison uses filePath and not mediaFilePath,
    // which differs for a clip.
    if (!item || !path.isString() || path.asString() != item->filePath()) return;
    // Raised around the load so that layerSrcWillEjectFile skips its write-back in the meantime.
    applyingAttributes_.store(true);
    loadAttributesFromDictionary(item->attributes());
    applyingAttributes_.store(false);
}

Value Layer::pendingAttributes() const {
    // Read after the waiting ones: a first frame marks what it takes out before letting them go.
    const auto waiting = sizePosRestoreDict_->lockCreateDictCopy();
    Value out = attributesBeingApplied_.get();
    if (!out.isDictionary()) out = Value::dictionary();
    // Under a key found in both, the waiting value wins, as it will be applied later: compWidth
    // 100 being applied and 200 waiting gives 200.
    for (auto& [key, value] : waiting) out.set(key, value);
    return out;
}
