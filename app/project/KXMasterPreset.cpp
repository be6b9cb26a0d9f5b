/*
 * Keeps workspace presets: each holds archived layer and plug-in captures, fade times, a
 * thumbnail, a trigger receiver and a nested list of sub-presets. Captures are stored as archive
 * bytes, and setting one or loading a snapshot also parses it into display nodes below two root
 * nodes. Loading builds the sub-presets first, then names and registers the preset; saving writes
 * the same keys back. A received trigger goes from the receiver callbacks to ProjPresets, and
 * echoes travel down the preset tree. Name, properties and fades have separate locks, and a
 * process-wide registry backs the unique names.
 */
#include "app/project/KXMasterPreset.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/project/KXMasterPresetInspector.h"
#include "app/project/ProjPresets.h"
#include "platform/foundation/Log.h"

namespace {
// Every live preset, held weakly; names are made unique against it.
struct Registry {
    std::shared_mutex lock;
    // The raw pointer serves only as an identity for unregisterSelf; access to a preset goes
    // through the weak reference.
    std::vector<std::pair<const KXMasterPreset*, WeakRef<KXMasterPreset>>> members;
};
Registry& registry() {
    // Allocated once and never freed, so presets that are torn down while the process exits can
    // still reach the lock and the list.
    static Registry* r = new Registry;
    return *r;
}

// Takes the registry lock shared and then each live preset's nameLock_ through presetName. A
// preset that holds its own nameLock_ while calling this must therefore not be registered yet.
bool nameTaken(const std::string& name) {
    Registry& r = registry();
    std::shared_lock<std::shared_mutex> guard(r.lock);
    for (const auto& [raw, weak] : r.members) {
        Ref<KXMasterPreset> preset = weak.lock();
        if (preset && !preset->objectDeleted() && preset->presetName() == name) return true;
    }
    return false;
}

// A decoded archive: a dictionary, or null (logged) for anything else.
Value decodeDictionary(const Value::Data& data, const char* what) {
    // No data means nothing was captured, which is normal and not logged; only bytes that fail to
    // decode to a dictionary are.
    if (data.empty()) return {};
    std::optional<Value> decoded = keyedarchive::unarchive(data);
    if (!decoded || !decoded->isDictionary()) {
        KXLog("\t\terr: %s, the preset's %s archive holds no dictionary", "-[KXMasterPreset snapDict]", what);
        return {};
    }
    return *decoded;
}

// Restore flags count as set only when stored as the number 1; a 0, a 2 or a value that is no
// number reads as off.
bool isOne(const Value& v) { return v.isNumber() && v.toInt(0) == 1; }
}  // namespace

// ---- KXPresetNode

Ref<KXPresetNode> KXPresetNode::createWithType(int64_t type) {
    Ref<KXPresetNode> node = makeObject<KXPresetNode>();
    node->type_ = type;
    return node;
}

// The parent link is weak while subNodes_ owns the children, so a tree forms no reference cycle.
// Null is ignored.
void KXPresetNode::addNode(const Ref<KXPresetNode>& node) {
    if (!node) return;
    node->parent_ = selfRef<Object>();
    subNodes_.push_back(node);
}

void KXPresetNode::removeAllSubNodes() { subNodes_.clear(); }

// Depth first and starting with this node itself, so with duplicate names the one nearest the
// front of the tree wins.
Ref<KXPresetNode> KXPresetNode::subNodeNamed(const std::string& name) {
    if (name_ == name) return selfRef<KXPresetNode>();
    for (const Ref<KXPresetNode>& sub : subNodes_)
        if (Ref<KXPresetNode> found = sub->subNodeNamed(name)) return found;
    return nullptr;
}

// Climbs until the parent is the preset itself and returns the node just below it: for an effects
// node that is the layers root. Null when the chain ends before a preset, as for a node that was
// never added.
Ref<KXPresetNode> KXPresetNode::highestParentNode() {
    Ref<Object> parent = parent_.lock();
    if (!parent) return nullptr;
    if (std::dynamic_pointer_cast<KXMasterPreset>(parent)) return selfRef<KXPresetNode>();
    auto node = std::dynamic_pointer_cast<KXPresetNode>(parent);
    return node ? node->highestParentNode() : nullptr;
}

const char* KXPresetNode::stateName(int32_t state) {
    switch (state) {
        case 0: return "none";
        case 1: return "UI";
        case 2: return "state";
        case 3: return "all";
        default: return "?";
    }
}

std::string KXPresetNode::description() const { return describe(0); }

std::string KXPresetNode::describe(int depth) const {
    std::string out(size_t(depth), '\t');
    out += "<KXPresetNode " + std::to_string(type_) + " " + name_ + ", " + stateName(state_) + ">";
    for (const Ref<KXPresetNode>& sub : subNodes_) out += "\n" + sub->describe(depth + 1);
    return out;
}

// ---- KXMasterPreset: making and deleting

Ref<KXMasterPreset> KXMasterPreset::create() {
    Ref<KXMasterPreset> preset = makeObject<KXMasterPreset>();
    preset->generalInit();
    {
        // Holding this lock across the name search works because the preset is not in the registry
        // yet; registered first, it would be asked for its own name and block on itself.
        std::lock_guard<std::mutex> guard(preset->nameLock_);
        preset->name_ = createUniquePresetName();
    }
    preset->registerSelf();
    return preset;
}

// Initialising follows makeObject rather than happening in a constructor, because generalInit
// hands out references to the finished object.
Ref<KXMasterPreset> KXMasterPreset::createWithSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return nullptr;
    Ref<KXMasterPreset> preset = makeObject<KXMasterPreset>();
    preset->initWithSnapshot(snap);
    return preset;
}

// A number is appended even if the base is free: an empty base gives "Preset 1", then "Preset 2"
// once that is taken, and "Intro 1" as base gives "Intro 1 1".
std::string KXMasterPreset::createUniquePresetName(const std::string& base) {
    for (int n = 1;; ++n) {
        const std::string candidate = (base.empty() ? std::string("Preset") : base) + " " + std::to_string(n);
        if (!nameTaken(candidate)) return candidate;
    }
}

bool KXMasterPreset::isNameUnique(const std::string& name) { return !nameTaken(name); }

double KXMasterPreset::sanitizedFadeSeconds(const Value& stored) {
    return stored.isNumber() ? sanitizedFadeSeconds(stored.toDouble(0)) : 0;
}

// Gives a value from 0 to kMaxFadeSeconds. Negative, NaN and infinite input all become 0, so
// infinity does not end up at the maximum.
double KXMasterPreset::sanitizedFadeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return 0;
    return std::min(seconds, kMaxFadeSeconds);
}

// Must run before anything else touches the preset, since the other methods use the list and both
// root nodes without a null test. The roots get the preset as parent, which is where
// highestParentNode stops.
void KXMasterPreset::generalInit() {
    subPresets_ = MutLockArray<KXMasterPreset>::make();
    receiver_ = BoolNodeReceiver::createWithSrc(kNoSrcChosen, false);
    receiver_->setDelegate(selfRef<Object>());
    layersNode_ = KXPresetNode::createWithType(KXPresetNode::kRoot);
    layersNode_->setPropertyName(kLayersRootName);
    layersNode_->setParentNode(selfRef<Object>());
    pluginsNode_ = KXPresetNode::createWithType(KXPresetNode::kRoot);
    pluginsNode_->setPropertyName(kPluginsRootName);
    pluginsNode_->setParentNode(selfRef<Object>());
}

void KXMasterPreset::registerSelf() {
    Registry& r = registry();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    r.members.emplace_back(this, weakSelf<KXMasterPreset>());
    registered_ = true;
}

// Repeated calls do nothing. The sweep also drops entries whose preset is already gone.
void KXMasterPreset::unregisterSelf() {
    if (!registered_) return;
    registered_ = false;
    Registry& r = registry();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    std::erase_if(r.members, [this](const auto& m) { return m.first == this || m.second.expired(); });
}

// The inspector lets go and the receiver is shut down while the preset still counts as live. After
// that deleted_ turns the receiver callbacks, the capture setters and the echo into no-ops.
void KXMasterPreset::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (inspected()) KXMasterPresetInspector::shared()->uninspectAll();
    if (receiver_) receiver_->prepareToBeDeleted();
    unregisterSelf();
    deleted_.store(true);
    Object::prepareToBeDeleted();
}

std::string KXMasterPreset::description() const { return "<KXMasterPreset: " + presetName() + ">"; }

// ---- snapshot

void KXMasterPreset::initWithSnapshot(const Value& snap) {
    generalInit();
    lockFlag_.store(snap["lckd"].toBool(false));
    if (snap["desc"].isString()) description_ = snap["desc"].asString();
    const Value::Array& subs = snap["prsts"].asArray();
    for (size_t i = 0; i < subs.size(); ++i) {
        Ref<KXMasterPreset> child = createWithSnapshot(subs[i]);
        if (!child) {
            // An entry that is no dictionary is handed over with its index, so that createSnapshot
            // can put it back into "prsts" instead of losing it.
            keptSubs_.keepUnlessDictionary(subs[i], i, "preset",
                                           snap["name"].isString() ? snap["name"].asString() : std::string("a preset"));
            continue;
        }
        child->setParentPreset(selfRef<KXMasterPreset>());
        subPresets_->lockAddObject(child);
    }
    if (snap["rcvr"].isDictionary()) receiver_->loadSnapshot(snap["rcvr"]);
    // The bytes are kept even if they don't decode later on: the node tree then stays empty, but
    // the next snapshot writes the same data out again.
    if (snap["_layersSnapData"].isData()) layersData_ = snap["_layersSnapData"].asData();
    if (snap["_pluginsSnapData"].isData()) pluginsData_ = snap["_pluginsSnapData"].asData();
    if (snap["icn"].isData()) thumb_ = ui::Image::imageWithData(snap["icn"].asData());
    fadeIn_ = sanitizedFadeSeconds(snap["fdIn"]);
    fadeOut_ = sanitizedFadeSeconds(snap["fdOut"]);
    // The name is made unique once the sub-presets hold theirs, so none of them takes it.
    if (snap["name"].isString()) {
        const std::string stored = snap["name"].asString();
        std::lock_guard<std::mutex> guard(nameLock_);
        name_ = isNameUnique(stored) ? stored : createUniquePresetName(stored);
    }
    if (!name_.empty()) receiver_->setReceiverDescription("Trigger Workspace Preset '" + name_ + "'");
    // Only after the name is set and nameLock_ released, because name searches by other presets
    // read it from here on.
    registerSelf();
    parseLayerSnap(layersSnapDict());
    parsePluginsSnap(pluginsSnapDict());
}

// Writes only what differs from the loader's defaults. A fade of 0, for example, leaves out
// "fdIn", and loading reads the missing key as 0 again.
Value KXMasterPreset::createSnapshot() const {
    Value snap = Value::dictionary();
    if (lockFlag()) snap.set("lckd", true);
    if (std::string name = presetName(); !name.empty()) snap.set("name", name);
    if (std::string text = presetDescription(); !text.empty()) snap.set("desc", text);
    Value::Array subs;
    for (const Ref<KXMasterPreset>& sub : subPresets_->lockCreateArrayCopy()) {
        Value s = sub->createSnapshot();
        if (s.isDictionary()) subs.push_back(std::move(s));
    }
    // Comes before the empty test, so a preset whose only sub-entries are kept ones still writes
    // "prsts".
    keptSubs_.restoreInto(subs);
    if (!subs.empty()) snap.set("prsts", Value(std::move(subs)));
    if (receiver_) {
        Value r = receiver_->createSnapshot();
        if (r.isDictionary()) snap.set("rcvr", std::move(r));
    }
    if (Value::Data d = layersSnapData(); !d.empty()) snap.set("_layersSnapData", std::move(d));
    if (Value::Data d = pluginsSnapData(); !d.empty()) snap.set("_pluginsSnapData", std::move(d));
    if (Ref<ui::Image> thumb = presetThumb()) {
        std::vector<uint8_t> png = thumb->pngData();
        if (!png.empty()) snap.set("icn", Value::Data(png.begin(), png.end()));
    }
    if (double in = presetFadeInDuration(); in > 0) snap.set("fdIn", in);
    if (double out = presetFadeOutDuration(); out > 0) snap.set("fdOut", out);
    return snap;
}

// ---- accessors

std::string KXMasterPreset::presetName() const {
    std::lock_guard<std::mutex> guard(nameLock_);
    return name_;
}

// Stores the name as given, without a uniqueness test; isNameUnique is there for callers. The lock
// is released before the receiver is called, so code reached from there can read the name.
void KXMasterPreset::setPresetName(const std::string& name) {
    {
        std::lock_guard<std::mutex> guard(nameLock_);
        name_ = name;
    }
    if (receiver_) receiver_->setReceiverDescription("Trigger Workspace Preset '" + name + "'");
}

Ref<ui::Image> KXMasterPreset::presetThumb() const {
    std::lock_guard<std::mutex> guard(propertyLock_);
    return thumb_;
}

void KXMasterPreset::setPresetThumb(const Ref<ui::Image>& image) {
    std::lock_guard<std::mutex> guard(propertyLock_);
    thumb_ = image;
}

std::string KXMasterPreset::presetDescription() const {
    std::lock_guard<std::mutex> guard(propertyLock_);
    return description_;
}

void KXMasterPreset::setPresetDescription(const std::string& text) {
    std::lock_guard<std::mutex> guard(propertyLock_);
    description_ = text;
}

double KXMasterPreset::presetFadeInDuration() const {
    std::lock_guard<std::mutex> guard(fadeLock_);
    return fadeIn_;
}

double KXMasterPreset::presetFadeOutDuration() const {
    std::lock_guard<std::mutex> guard(fadeLock_);
    return fadeOut_;
}

// Like the fade-out setter and the loader, this cleans the value before storing it, so code that
// reads the fades needs no range test.
void KXMasterPreset::setPresetFadeInDuration(double seconds) {
    std::lock_guard<std::mutex> guard(fadeLock_);
    fadeIn_ = sanitizedFadeSeconds(seconds);
}

void KXMasterPreset::setPresetFadeOutDuration(double seconds) {
    std::lock_guard<std::mutex> guard(fadeLock_);
    fadeOut_ = sanitizedFadeSeconds(seconds);
}

std::vector<std::string> KXMasterPreset::presetFadeLayerNames() const {
    std::lock_guard<std::mutex> guard(fadeLock_);
    return fadeLayerNames_;
}

// Decodes the archive afresh on each call. Changes to the returned dictionary don't reach the
// preset until it is passed to setLayersSnapDict.
Value KXMasterPreset::layersSnapDict() const { return decodeDictionary(layersSnapData(), "layer"); }
Value KXMasterPreset::pluginsSnapDict() const { return decodeDictionary(pluginsSnapData(), "plug-in"); }

Value::Data KXMasterPreset::layersSnapData() const {
    std::lock_guard<std::mutex> guard(propertyLock_);
    return layersData_;
}

Value::Data KXMasterPreset::pluginsSnapData() const {
    std::lock_guard<std::mutex> guard(propertyLock_);
    return pluginsData_;
}

// Null or any other non-dictionary is ignored and leaves the earlier capture in place; it does not
// clear it.
void KXMasterPreset::setLayersSnapDict(const Value& dict) {
    if (deleted_.load() || !dict.isDictionary()) return;
    std::optional<Value::Data> data = keyedarchive::archive(dict);
    if (data) {
        std::lock_guard<std::mutex> guard(propertyLock_);
        layersData_ = std::move(*data);
    }
    // parseLayerSnap only appends, so the old nodes and fade names have to go first, or a second
    // capture would list its layers twice.
    layersNode_->removeAllSubNodes();
    {
        std::lock_guard<std::mutex> guard(fadeLock_);
        fadeLayerNames_.clear();
    }
    if (data) parseLayerSnap(dict);
    if (inspected()) KXMasterPresetInspector::shared()->setTablesNeedRefresh(true);
}

void KXMasterPreset::setPluginsSnapDict(const Value& dict) {
    if (deleted_.load() || !dict.isDictionary()) return;
    std::optional<Value::Data> data = keyedarchive::archive(dict);
    if (data) {
        std::lock_guard<std::mutex> guard(propertyLock_);
        pluginsData_ = std::move(*data);
    }
    pluginsNode_->removeAllSubNodes();
    if (data) parsePluginsSnap(dict);
    if (inspected()) KXMasterPresetInspector::shared()->setTablesNeedRefresh(true);
}

bool KXMasterPreset::inspected() const {
    std::lock_guard<std::recursive_mutex> guard(inspectLock_);
    return inspected_;
}

void KXMasterPreset::setInspected(bool flag) {
    std::lock_guard<std::recursive_mutex> guard(inspectLock_);
    inspected_ = flag;
}

// ---- restore tree

void KXMasterPreset::fillFromController(const Ref<KXPresetNode>& node, const Value& controller) {
    if (!controller.isDictionary()) return;
    node->setState((isOne(controller["RestWin"]) ? KXPresetNode::kRestoreWindow : 0) +
                   (isOne(controller["RestContent"]) ? KXPresetNode::kRestoreContent : 0));
}

// Turns nested layer entries into a flat list: each layer's node goes straight below the layers
// root, a group before its members. A canvas holding A and group B with C gives canvas, A, B, C.
// Only the parts of a layer, such as its source and effects, become its sub-nodes.
void KXMasterPreset::parseLayerSnap(const Value& entry) {
    if (!entry.isDictionary()) return;
    // Nested entries come through here too, so an entry without the key must leave the value read
    // from the outer one alone.
    if (entry.has("RestLayers")) restoreLayers_ = isOne(entry["RestLayers"]);
    const std::string name = entry["name"].toString();
    Ref<KXPresetNode> node = KXPresetNode::createWithType(KXPresetNode::kLayer);
    node->setPropertyName(name);
    layersNode_->addNode(node);
    const bool fades = entry["fdSnp"].toBool(false);
    // On a layer node the state is a fade flag, unlike the window and content flags on its
    // sub-nodes.
    node->setState(fades ? 1 : 0);
    if (fades) {
        std::lock_guard<std::mutex> guard(fadeLock_);
        fadeLayerNames_.push_back(name);
    }
    const bool group = isOne(entry["grp"]);
    auto child = [&](int64_t type, const char* title, const char* key) {
        Ref<KXPresetNode> sub = KXPresetNode::createWithType(type);
        sub->setPropertyName(title);
        fillFromController(sub, entry[key]);
        node->addNode(sub);
    };
    if (group) {
        node->setPresetType(KXPresetNode::kGroupLayer);
        child(KXPresetNode::kGroup, "Grp", "GrpCtrlr");
    } else {
        child(KXPresetNode::kSource, "Src", "SRCCtrlr");
    }
    child(KXPresetNode::kEffects, "FX", "FXCtrlr");
    // The canvas entry is recognised by name and gets no composition node.
    if (name != kCanvasName) child(KXPresetNode::kComposition, "Orientation/Composition", "CmpCtrlr");
    // "lyrs" is followed only for entries marked as groups; in others it is ignored.
    if (!group) return;
    for (const Value& sub : entry["lyrs"].asArray()) parseLayerSnap(sub);
}

void KXMasterPreset::parsePluginsSnap(const Value& snap) {
    if (!snap.isDictionary()) return;
    // Assigned on every parse, so a capture without the key switches it off.
    restorePlugins_ = isOne(snap["RestPlugins"]);
    for (const Value& entry : snap["snapArray"].asArray()) {
        if (!entry.isDictionary()) continue;
        Ref<KXPresetNode> node = KXPresetNode::createWithType(KXPresetNode::kPlugin);
        node->setPropertyName(entry["name"].toString());
        node->setState((isOne(entry["RestWin"]) ? KXPresetNode::kRestoreWindow : 0) +
                       (isOne(entry["RestContent"]) ? KXPresetNode::kRestoreContent : 0));
        pluginsNode_->addNode(node);
    }
}

// The result points into the entry passed in, so it is valid only while that value lives
// unchanged; keep the dictionary from layersSnapDict in a variable before searching it. The search
// is depth first, takes the first match and follows "lyrs" whether or not the entry is marked as a
// group.
const Value* KXMasterPreset::findLayerSnapNamed(const std::string& name, const Value& entry) {
    if (!entry.isDictionary()) return nullptr;
    if (entry["name"].isString() && entry["name"].asString() == name) return &entry;
    for (const Value& sub : entry["lyrs"].asArray())
        if (const Value* found = findLayerSnapNamed(name, sub)) return found;
    return nullptr;
}

Value* KXMasterPreset::findLayerSnapNamed(const std::string& name, Value& entry) {
    // The cast to const selects the other overload, without which this would call itself forever.
    // Casting the result back is allowed because the caller's entry is not const.
    return const_cast<Value*>(findLayerSnapNamed(name, static_cast<const Value&>(entry)));
}

// ---- navigation

bool KXMasterPreset::containsPreset(const Ref<KXMasterPreset>& preset) const {
    if (!preset) return false;
    if (preset.get() == this) return true;
    for (const Ref<KXMasterPreset>& sub : subPresets_->lockCreateArrayCopy())
        if (sub->containsPreset(preset)) return true;
    return false;
}

// The list this preset sits in: its parent's, or the caller's top list for a preset without a
// parent.
Ref<MutLockArray<KXMasterPreset>> KXMasterPreset::container(const Ref<MutLockArray<KXMasterPreset>>& top) const {
    Ref<KXMasterPreset> parent = parentPreset();
    return parent ? parent->subPresets() : top;
}

// Steps in outline order, parents before children. With A holding A1 and A2, followed by B, the
// steps are A, A1, A2, B, then null.
Ref<KXMasterPreset> KXMasterPreset::findNextPreset(const Ref<MutLockArray<KXMasterPreset>>& top) const {
    return findNextUsingSubPresets(true, top);
}

Ref<KXMasterPreset> KXMasterPreset::findNextUsingSubPresets(bool useSubPresets,
                                                            const Ref<MutLockArray<KXMasterPreset>>& top) const {
    // Skipped when climbing from a child, otherwise the search would enter the same children again
    // and never get past them.
    if (useSubPresets && subPresets_->lockCount() > 0) return subPresets_->lockFirstObject();
    if (Ref<MutLockArray<KXMasterPreset>> list = container(top)) {
        const long at = list->lockIndexOfIdenticalPtr(this);
        // No object after this one means the end of the list, and the search goes on beside the
        // parent.
        if (at != kNotFound)
            if (Ref<KXMasterPreset> next = list->lockObjectAtIndex(at + 1)) return next;
    }
    Ref<KXMasterPreset> parent = parentPreset();
    return parent ? parent->findNextUsingSubPresets(false, top) : nullptr;
}

// The reverse of findNextPreset: the last, deepest preset below the previous sibling, or the
// parent for a first child. With A holding A1 and A2, followed by B, B leads to A2 and A1 leads to
// A.
Ref<KXMasterPreset> KXMasterPreset::findPrevPreset(const Ref<MutLockArray<KXMasterPreset>>& top) const {
    if (Ref<MutLockArray<KXMasterPreset>> list = container(top)) {
        const long at = list->lockIndexOfIdenticalPtr(this);
        if (at != kNotFound && at > 0) {
            Ref<KXMasterPreset> prev = list->lockObjectAtIndex(at - 1);
            while (prev && prev->subPresets()->lockCount() > 0) prev = prev->subPresets()->lockLastObject();
            if (prev) return prev;
        }
    }
    return parentPreset();
}

// The triggered preset echoes true and the others in the subtree false, so null switches all of
// them off. The pointer is only compared, never followed.
void KXMasterPreset::performEchoAgainstTriggeredPreset(const KXMasterPreset* triggered) {
    if (deleted_.load()) return;
    if (receiver_) receiver_->echoBoolVal(triggered == this);
    for (const Ref<KXMasterPreset>& sub : subPresets_->lockCreateArrayCopy())
        sub->performEchoAgainstTriggeredPreset(triggered);
}

// ---- receiver

void KXMasterPreset::boolReceiverValueReceived(BoolNodeReceiver*, bool value) {
    if (deleted_.load() || !value) return;
    if (Ref<ProjPresets> section = ProjPresets::singleton()) section->triggerPreset(selfRef<KXMasterPreset>());
}

void KXMasterPreset::boolReceiverToggleReceived(BoolNodeReceiver*) {
    if (deleted_.load()) return;
    if (Ref<ProjPresets> section = ProjPresets::singleton()) section->triggerPreset(selfRef<KXMasterPreset>());
}

// Repeats the last echo, since a value that led to no action changed nothing the echo reports.
void KXMasterPreset::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (deleted_.load() || !receiver) return;
    receiver->resendLastEchoMsg();
}

void KXMasterPreset::boolReceiverEnableFlagChanged(BoolNodeReceiver*) {
    if (deleted_.load()) return;
    if (Ref<ProjPresets> section = ProjPresets::singleton()) section->outlineNeedsReload();
}

// A renamed or deleted node needs the same outline reload as a changed enable flag. Passing null
// is fine because that method doesn't use its argument.
void KXMasterPreset::nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) {
    boolReceiverEnableFlagChanged(nullptr);
}

void KXMasterPreset::nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) {
    boolReceiverEnableFlagChanged(nullptr);
}
