#include "app/elements/presets/LocalPresetUIObject.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// The navigation receivers' and the buttons' entries: not modelled here, kept as loaded.
constexpr const char* kKeptKeys[] = {"moveUpReceiver",
                                     "moveDownReceiver",
                                     "randomReceiver",
                                     "floatPosReceiver",
                                     "indexReceiver",
                                     "itemNameReceiver",
                                     "plus",
                                     "edit",
                                     "prv",
                                     "nxt"};

std::atomic<bool>& disableAfterWriteSwitch() {
    static std::atomic<bool> flag = [] {
        const Value stored = UserDefaults::standard().objectForKey("SPDisableAfterWrite2");
        return stored.isNull() ? true : stored.toBool(true);
    }();
    return flag;
}

int32_t velocity(const Value& v, int32_t fallback) {
    return v.isNumber() ? int32_t(std::clamp<int64_t>(v.toInt(fallback), 0, 127)) : fallback;
}
}  // namespace

Ref<LocalPresetUIObject> LocalPresetUIObject::make() { return makeItem<LocalPresetUIObject>(); }

void LocalPresetUIObject::generalInit() {
    KXUIObject::generalInit();
    disableAfterWriteSwitch();
}

void LocalPresetUIObject::setGlobalDisableAfterWrite(bool flag) { disableAfterWriteSwitch().store(flag); }
bool LocalPresetUIObject::globalDisableAfterWrite() { return disableAfterWriteSwitch().load(); }

void LocalPresetUIObject::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(targetLock_);
        targets_.clear();
    }
    {
        std::lock_guard lock(prstToLoadLock_);
        prstToLoad_.reset();
    }
    KXUIObject::prepareToBeDeleted();
}

// ---- targets

bool LocalPresetUIObject::addPresetTarget(const Ref<Object>& target, const std::string& key) {
    if (deleted() || key.empty() || !std::dynamic_pointer_cast<LocalPresetTargetProtocol>(target)) {
        KXLog("\t\tERR: failure at %s", "-[LocalPresetUIObject addPresetTarget:forKey:]");
        return false;
    }
    std::lock_guard lock(targetLock_);
    auto entry = std::find_if(targets_.begin(), targets_.end(), [&](const auto& t) { return t.first == key; });
    if (entry != targets_.end())
        entry->second = target;
    else
        targets_.emplace_back(key, target);
    return true;
}

void LocalPresetUIObject::removePresetTargetForKey(const std::string& key) {
    std::lock_guard lock(targetLock_);
    std::erase_if(targets_, [&](const auto& t) { return t.first == key; });
}

std::vector<std::pair<std::string, Ref<LocalPresetTargetProtocol>>> LocalPresetUIObject::liveTargets() const {
    std::vector<std::pair<std::string, Ref<LocalPresetTargetProtocol>>> live;
    std::lock_guard lock(targetLock_);
    for (const auto& [key, weak] : targets_)
        if (auto target = std::dynamic_pointer_cast<LocalPresetTargetProtocol>(weak.lock()))
            live.emplace_back(key, target);
    return live;
}

Value LocalPresetUIObject::createLocalSnapshot() {
    Value snap = Value::dictionary();
    if (deleted()) return snap;
    for (const auto& [key, target] : liveTargets())
        if (Value part = target->createLocalPresetSnapshot(); !part.isNull()) snap.set(key, std::move(part));
    return snap;
}

void LocalPresetUIObject::loadLocalSnapshotAndOutput(const Value& snap, bool) {
    if (deleted() || !snap.isDictionary()) return;
    for (const auto& [key, target] : liveTargets())
        if (snap.has(key)) target->loadLocalPresetSnapshot(snap[key]);
}

// ---- presets

Ref<KXUIObjectPreset> LocalPresetUIObject::createNewPreset() {
    Ref<KXUIObjectPreset> preset = KXUIObject::createNewPreset();
    // Its receiver lights the hardware button that triggers it.
    if (preset && preset->nodeReceiver()) preset->nodeReceiver()->setEchoAllowed(true);
    return preset;
}

void LocalPresetUIObject::deletePresetAtIndex(int32_t index) {
    if (deleted()) return;
    {
        std::lock_guard lock(lastTriggeredPresetLock_);
        if (Ref<KXUIObjectPreset> last = lastTriggeredPreset_.lock(); last && identical(last, presetAtIndex(index)))
            lastTriggeredPreset_.reset();
    }
    KXUIObject::deletePresetAtIndex(index);
}

void LocalPresetUIObject::deleteAllPresets() {
    {
        std::lock_guard lock(lastTriggeredPresetLock_);
        lastTriggeredPreset_.reset();
    }
    KXUIObject::deleteAllPresets();
}

bool LocalPresetUIObject::renamePresetAtIndex(int64_t index, const std::string& name) {
    if (deleted() || name.empty()) return false;
    Ref<KXUIObjectPreset> preset = presetAtIndex(index);
    if (!preset) return false;
    if (preset->presetName() == name) return true;
    if (!isThisPresetNameUnique(&name)) return false;
    preset->setPresetName(name);
    return true;
}

long LocalPresetUIObject::indexOfPresetNamed(const std::string& name) const {
    long index = 0, found = kNotFound;
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        if (found == kNotFound && p->presetName() == name) found = index;
        ++index;
    });
    return found;
}

std::vector<std::string> LocalPresetUIObject::presetNames() const {
    std::vector<std::string> names;
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) { names.push_back(p->presetName()); });
    return names;
}

// ---- triggering

void LocalPresetUIObject::presetTriggered(const Ref<KXUIObjectPreset>& preset) {
    if (deleted()) return;
    if (!triggerOnMain() || dispatch::isMainThread()) {
        presetTriggeredLoadOrModifySnapshot(preset, true);
        return;
    }
    bool pending = false;
    {
        std::lock_guard lock(prstToLoadLock_);
        prstToLoad_ = preset;
        if (!preset) return;
        pending = pendingPrstToLoad_;
        pendingPrstToLoad_ = true;
    }
    if (pending) return;
    WeakRef<LocalPresetUIObject> weak = selfRef<LocalPresetUIObject>();
    dispatch::main()->async([weak] {
        if (Ref<LocalPresetUIObject> self = weak.lock()) self->triggerPresetMainThread();
    });
}

void LocalPresetUIObject::triggerPresetMainThread() {
    if (deleted()) return;
    Ref<KXUIObjectPreset> preset;
    {
        std::lock_guard lock(prstToLoadLock_);
        preset = std::move(prstToLoad_);
        prstToLoad_.reset();
        pendingPrstToLoad_ = false;
    }
    if (preset) presetTriggeredLoadOrModifySnapshot(preset, true);
}

void LocalPresetUIObject::echoPresets(const KXUIObjectPreset* active) const {
    const int32_t off = echoNoteOffVel(), on = echoNoteOnVel();
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        if (Ref<BoolNodeReceiver> r = p->nodeReceiver())
            r->echoBoolValMIDINoteOffMIDINoteOn(p.get() == active, off, on);
    });
}

void LocalPresetUIObject::presetTriggeredLoadOrModifySnapshot(const Ref<KXUIObjectPreset>& preset, bool load) {
    if (deleted() || !preset) return;
    echoPresets(preset.get());
    if (load) {
        if (writeMode()) {
            preset->setSnap(createLocalSnapshot());
            if (globalDisableAfterWrite()) setWriteMode(false);
        } else if (preset->hasSnap()) {
            loadLocalSnapshot(preset->snap());
        }
    }
    {
        std::lock_guard lock(lastTriggeredPresetLock_);
        lastTriggeredPreset_ = preset;
    }
    allViewsNeedRender();
    if (auto delegate = std::dynamic_pointer_cast<LocalPresetDelegateProtocol>(this->delegate()))
        delegate->localPresetTriggered(this);
}

Ref<KXUIObjectPreset> LocalPresetUIObject::plusButtonUsed() {
    if (deleted()) return nullptr;
    Ref<KXUIObjectPreset> preset = createNewPreset();
    if (!preset) return nullptr;
    preset->setSnap(createLocalSnapshot());
    presetTriggeredLoadOrModifySnapshot(preset, false);
    return preset;
}

Ref<KXUIObjectPreset> LocalPresetUIObject::lastTriggeredPreset() const {
    std::lock_guard lock(lastTriggeredPresetLock_);
    return lastTriggeredPreset_.lock();
}

std::optional<std::string> LocalPresetUIObject::lastTriggeredPresetName() const {
    if (deleted()) return std::nullopt;
    Ref<KXUIObjectPreset> last = lastTriggeredPreset();
    if (!last) return std::nullopt;
    return last->presetName();
}

// ---- settings

void LocalPresetUIObject::setPresetTypeString(const std::string& type) {
    std::lock_guard lock(settingsLock_);
    presetTypeString_ = type;
}

std::string LocalPresetUIObject::presetTypeString() const {
    std::lock_guard lock(settingsLock_);
    return presetTypeString_;
}

void LocalPresetUIObject::setEchoNoteOnVel(int32_t v) {
    if (deleted()) return;
    echoNoteOnVel_.store(std::clamp(v, 0, 127));
    Ref<KXUIObjectPreset> last = lastTriggeredPreset();
    echoPresets(last.get());
}

void LocalPresetUIObject::setEchoNoteOffVel(int32_t v) {
    if (deleted()) return;
    echoNoteOffVel_.store(std::clamp(v, 0, 127));
    Ref<KXUIObjectPreset> last = lastTriggeredPreset();
    echoPresets(last.get());
}

void LocalPresetUIObject::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    KXUIObject::setUIItemDescription(description + " -> Local Preset UI item");
}

// ---- snapshots

Value LocalPresetUIObject::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary();
    if (ignoreReceiversIfNotVisible()) snap.set("NoRcrNoVis", true);
    if (echoNoteOnVel() != 127) snap.set("echNOn", echoNoteOnVel());
    if (echoNoteOffVel() != 0) snap.set("echNOff", echoNoteOffVel());
    {
        std::lock_guard lock(settingsLock_);
        for (const char* key : kKeptKeys)
            if (keptEntries_.has(key)) snap.set(key, keptEntries_[key]);
        if (!presetTypeString_.empty()) snap.set("pts", presetTypeString_);
    }
    if (!skipDupNavTriggers()) snap.set("skpDupNvTr", false);
    if (disableAfterWrite()) snap.set("dsblWr", true);
    Value presets = Value::array();
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        if (Value s = p->createSnapshot(); !s.isNull()) presets.push_back(std::move(s));
    });
    if (!presets.empty()) snap.set("prsts", std::move(presets));
    Value senders = Value::array();
    senderArray()->lockForEach([&](const Ref<DataSender>& s) { s->addSnapshotToArray(senders); });
    if (!senders.empty()) snap.set("sndrs", std::move(senders));
    return snap;
}

void LocalPresetUIObject::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted() || !snap.isDictionary()) return;
    setOutputOnReceiverUpdate(output);
    setIgnoreReceiversIfNotVisible(snap["NoRcrNoVis"].toBool(false));
    echoNoteOnVel_.store(velocity(snap["echNOn"], 127));
    echoNoteOffVel_.store(velocity(snap["echNOff"], 0));
    setSkipDupNavTriggers(snap["skpDupNvTr"].toBool(true));
    {
        std::lock_guard lock(settingsLock_);
        keptEntries_ = Value::dictionary();
        for (const char* key : kKeptKeys)
            if (snap[key].isDictionary()) keptEntries_.set(key, snap[key]);
    }
    // The list always comes back in read mode.
    setWriteMode(false);
    setDisableAfterWrite(snap["dsblWr"].toBool(false));
    deleteAllPresets();
    for (const Value& entry : snap["prsts"].asArray()) {
        if (!entry.isDictionary()) continue;
        Ref<KXUIObjectPreset> preset = createNewPreset();
        if (!preset) break;
        const std::string unique = preset->presetName();
        preset->loadSnapshot(entry);
        // A stored snapshot must be a dictionary; a name must be one no other preset bears.
        if (!preset->snap().isNull() && !preset->hasSnap()) preset->setSnap(Value());
        const std::string name = preset->presetName();
        const std::vector<std::string> names = presetNames();
        if (name.empty() || std::count(names.begin(), names.end(), name) > 1) preset->setPresetName(unique);
    }
    echoPresets(nullptr);
    loadSenderSnapArray(snap["sndrs"]);
    setOutputOnReceiverUpdate(true);
}
