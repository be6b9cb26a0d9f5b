/*
 * Runs one layer of a tree, either a leaf playing a source or a group with sublayers, a compositor
 * and a group controller. The source's sizes and file events arrive through weakly bound handlers,
 * and a new size goes down again to the group, sublayers, source and composition controller. The
 * name drives two taps and four OSC nodes, which a rename moves along with it. treeLock_ guards
 * the tree links, name, size, taps and the source and group controllers; getters copy a reference
 * under it, so calls on these objects run unlocked.
 */
#include "app/render/layers/Layer.h"

#include <cmath>
#include <unordered_map>
#include <utility>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/services/CanvasDefaults.h"
#include "app/render/services/RenderServices.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPath.h"

namespace {
// The order is fixed: setLayerName pairs entry k with the k-th node getter and with case k of its
// switch.
constexpr const char* kNodeSuffixes[4] = {"Opacity", "Time", "Time Remaining", "Normalized Time"};

// A static inside a function, so the defaults are read at first use and not during static
// initialisation, when they might not be ready. 0 stands for no rate given.
std::atomic<float>& layerFPSValue() {
    static std::atomic<float> fps = [] {
        const CanvasDefaults& defaults = CanvasDefaults::atStart();
        return defaults.fpsGiven ? defaults.fps : 0.0f;
    }();
    return fps;
}

std::string layerNodeAddress(const std::string& name) { return "/Layers/" + name; }
std::string preFXTapName(const std::string& name) { return name + " (Pre-FX)"; }

bool nameFitsNodeAddress(const std::string& name) {
    if (!osc::isValidNodeName(name)) return false;
    // OSC address patterns give these characters a meaning, so a name with one of them could not
    // be addressed literally.
    return name.find_first_of("*?[]{}") == std::string::npos;
}

// The owner of a tap, when that is a layer other than the given one.
bool tapBelongsToOther(const Ref<KXTapSend>& tap, const Layer* layer) {
    // With no layer to compare, a tap that was found counts as another's. So does one whose
    // layerPtr() is null, as nothing shows that it is this layer's.
    return tap && !(layer && tap->layerPtr().get() == static_cast<const Object*>(layer));
}
}  // namespace

float Layer::layerFPS() { return layerFPSValue().load(); }
void Layer::setLayerFPS(float fps) {
    // Refused values leave the old rate in place. Layers read the rate in finishInit, so a change
    // here does not reach render threads already made.
    if (std::isfinite(fps) && fps >= 0) layerFPSValue().store(fps);
}

Ref<Layer> Layer::create() {
    auto layer = makeObject<Layer>();
    // Kept out of the constructor because selfRef() works only once a Ref owns the object, and the
    // controllers, thread and handlers all need it.
    layer->finishInit();
    return layer;
}

Layer::Layer()
    : layerSize_(CanvasDefaults::atStart().size),
      fxController_(nullptr),
      sizePosRestoreDict_(MutLockDict<Value>::make()),
      attributesToRevertDict_(MutLockDict<Value>::make()),
      stopwatch_(GLKitStopwatch::make()),
      timingDescriptor_(LayerTimingDescriptor::make()) {}

void Layer::finishInit() {
    Ref<Layer> self = selfRef<Layer>();
    const float fps = layerFPS();
    // A rate of 25 gives an interval of 0.04 seconds, and no rate gives 0. The thread holds the
    // layer weakly, so it does not keep it alive.
    renderThread_ =
        RenderThread::initWithTimeInterval(fps > 0 ? 1.0 / double(fps) : 0.0, WeakRef<Layer>(self), [](Layer& layer) {
            RenderPass pass;
            {
                std::lock_guard lock(layer.lastPassLock_);
                // Copied so that lastPassLock_ is free during the render; whoever sets the next
                // pass need not wait for a frame.
                pass = layer.lastPass_;
            }
            layer.renderCallback(pass);
        });
    srcController_ = LayerSrcController::initWithLayer(self);
    srcController_->setLayerMode(1);
    // The layer owns the controllers that store these handlers. A strong reference in them would
    // form a cycle that keeps both alive.
    WeakRef<Layer> weak = self;
    srcController_->setFileEventHandler([weak](LayerSrcController::FileEvent event, const Ref<Object>& object) {
        Ref<Layer> layer = weak.lock();
        if (!layer) return;
        const std::shared_ptr<LayerFileItem> item = object ? layerservices::fileItemFor(object) : nullptr;
        if (event == LayerSrcController::FileEvent::WillLoad || event == LayerSrcController::FileEvent::DidEject) {
            std::lock_guard lock(layer->fileItemLock_);
            // Remembered at WillLoad because the Loaded event arrives without an item, and cleared
            // at DidEject.
            layer->fileItem_ = event == LayerSrcController::FileEvent::WillLoad ? item : nullptr;
        }
        switch (event) {
            case LayerSrcController::FileEvent::WillLoad:
                if (item) layer->layerSrcWillLoadNewFile(*item);
                break;
            case LayerSrcController::FileEvent::Loaded: {
                std::shared_ptr<LayerFileItem> current;
                {
                    std::lock_guard lock(layer->fileItemLock_);
                    // The shared pointer is copied, so the item outlives the raw pointer passed
                    // below even if an eject clears fileItem_ meanwhile. It may be null.
                    current = layer->fileItem_;
                }
                layer->layerSrcLoadedNewFile(current.get());
                break;
            }
            case LayerSrcController::FileEvent::WillEject:
                if (item) layer->layerSrcWillEjectFile(*item);
                break;
            // Takes the event's own item, as fileItem_ has just been cleared; after a user's eject
            // it is null.
            case LayerSrcController::FileEvent::DidEject: layer->layerSrcDidEjectFile(item.get(), true); break;
            case LayerSrcController::FileEvent::FirstFrame: layer->setRenderingNewFileFirstFrame(true); break;
        }
    });
    srcController_->setLayerHandlers(
        [weak](gfx::Size size) {
            if (Ref<Layer> layer = weak.lock()) layer->setLayerSize(size);
        },
        [weak] {
            Ref<Layer> layer = weak.lock();
            return layer ? layer->layerName().value_or("") : std::string();
        });
    fxController_ = LayerFXController::initWithLayer(self);
    attributesChangedToken_ = NotificationCenter::defaultCenter().addObserver(
        kKXFileAttributesDidChange, nullptr, [weak](const Notification& note) {
            if (Ref<Layer> layer = weak.lock()) layer->fileAttributesDidChangeNotification(note);
        });
    compController_ = CompositeeController::initWithLayer(self);
    compController_->setBehaveAsLayer(true);
    compController_->setDelegate(self);
    // The controller gets its first sizes here; later ones reach it through setLayerSize and the
    // canvas size setter.
    compController_->setLayerSize(layerSize_);
    compController_->setLastCanvasSize(CanvasDefaults::atStart().size);
}

std::string Layer::description() const { return "<Layer " + layerNameString() + ">"; }

// ---- names

std::optional<std::string> Layer::layerName() {
    std::lock_guard lock(treeLock_);
    return layerName_;
}

std::string Layer::layerNameString() const {
    std::lock_guard lock(treeLock_);
    return layerName_.value_or("");
}

bool Layer::isUsableLayerName(const std::string& name, const Layer* forLayer) {
    // The canvas's own name has a '/' and fails the node-address check. Every named layer
    // publishes a tap of its name, so the tap list answers for the other layers.
    if (name.empty() || !nameFitsNodeAddress(name)) return false;
    if (tapBelongsToOther(KXTapSend::findTapNamed(name), forLayer)) return false;
    // Both taps need a free name: "Sky" is refused when another layer holds "Sky" or "Sky
    // (Pre-FX)".
    if (tapBelongsToOther(KXTapSend::findTapNamed(preFXTapName(name)), forLayer)) return false;
    return true;
}

// Works in stages: check and store the name, rename or make the taps, then move the nodes, renew
// descriptions and titles, and post the change. A refusal is possible up to the taps; what follows
// does not fail the call. Setting the present name again returns true without posting.
bool Layer::setLayerName(const std::string& name) {
    if (name.empty() || !isUsableLayerName(name, this)) {
        KXLog("\t\tERR %s bailing, passed name is %s", "-[Layer setLayerName:]", name.c_str());
        return false;
    }
    std::optional<std::string> oldName = layerName();
    if (oldName == name) return true;
    // Stays empty at the first naming; a rename carries both names.
    Value userInfo = Value::dictionary();
    if (oldName) userInfo = Value::dictionary({{"oldLayerName", *oldName}, {"newLayerName", name}});
    {
        std::lock_guard lock(treeLock_);
        layerName_ = name;
    }

    // Taps first: a tap that cannot take the name rolls the whole rename back.
    Ref<Layer> self = selfRef<Layer>();
    Ref<KXTapSend> tap = sTap(), preTap = preFXTap();
    bool tapsOK = true;
    if (tap) {
        tap->setName(name);
        // Whether the tap took the name is judged by reading it back.
        tapsOK = tap->name() == name;
    }
    if (tapsOK && preTap) {
        preTap->setName(preFXTapName(name));
        tapsOK = preTap->name() == preFXTapName(name);
    }
    if (tapsOK && !tap) {
        // Reached at the first naming, since taps are made with a name. The type follows
        // groupFlag() at that moment.
        tap = KXTapSend::initWithName(name, self, groupFlag() ? KXTapTypeGroup : KXTapTypeLayer, self);
        tapsOK = tap != nullptr;
        if (tap) {
            std::lock_guard lock(treeLock_);
            sTap_ = tap;
        }
    }
    if (tapsOK && !preTap) {
        preTap = KXTapSend::initWithName(preFXTapName(name), self,
                                         groupFlag() ? KXTapTypeGroupPreFX : KXTapTypeLayerPreFX, self);
        tapsOK = preTap != nullptr;
        if (preTap) {
            std::lock_guard lock(treeLock_);
            preFXTap_ = preTap;
        }
    }
    if (!tapsOK) {
        KXLog("\t\tERR %s bailing, passed name is %s", "-[Layer setLayerName:]", name.c_str());
        {
            std::lock_guard lock(treeLock_);
            layerName_ = oldName;
        }
        if (oldName) {
            // Both taps get the old name back, whichever of them refused the new one.
            if (tap) tap->setName(*oldName);
            if (preTap) preTap->setName(preFXTapName(*oldName));
        }
        return false;
    }

    if (!deleted()) {
        const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
        Ref<OSCNode> nodes[4] = {opacityNode(), timeNode(), timeRemNode(), normTimeNode()};
        // The layer's node, found or made once for the nodes made below it.
        Ref<OSCNode> layerNode;
        for (int k = 0; k < 4; ++k) {
            const std::string address = layerNodeAddress(name) + "/" + kNodeSuffixes[k];
            // An existing node is moved as it is, for example from "/Layers/Sky/Time" to
            // "/Layers/Sea/Time". One is found or made just when there is none or the move fails.
            if (nodes[k] && space->renameAddress(nodes[k]->fullName(), address)) continue;
            if (!layerNode) layerNode = space->findNodeForAddress(layerNodeAddress(name), true);
            Ref<OSCNode> node = layerNode ? layerNode->findLocalNodeNamed(kNodeSuffixes[k], true) : nullptr;
            if (layerNode) layerNode->setNodeType(kOSCNodeTypeUntyped);
            switch (k) {
                case 0: setOpacityNode(node); break;
                case 1: setTimeNode(node); break;
                case 2: setTimeRemNode(node); break;
                default: setNormTimeNode(node); break;
            }
        }
        // Comes after the loop: removing the old layer's node earlier would take the nodes below
        // it along before they were moved.
        if (oldName) space->setNode(nullptr, layerNodeAddress(*oldName));
        if (auto src = srcController()) src->updateUIItemDescriptionsWithLayerName(name);
        if (auto group = groupController()) group->updateUIItemDescriptionsWithLayerName(name);
        fxController_->updateUIItemDescriptionsWithLayerName(name);
        compController_->updateUIItemDescriptionsWithLayerName(name);
    }
    // Has to follow the description update above, because the source controller builds its title
    // from the name stored there before it asks the layer.
    if (auto src = srcController()) src->updateControllerTabTitle();
    fxController_->updateControllerTabTitle();
    if (auto group = groupController()) group->setControllerTabTitle(name + " Group Controls");
    compController_->setControllerTabTitle(name + " Composition");
    // Posted last, so observers find the name, taps, nodes and titles already changed.
    NotificationCenter::defaultCenter().post(kCanvasLayersChangedNotification, nullptr, userInfo);
    return true;
}

// ---- tree

Ref<Layer> Layer::findLayerNamed(const std::string& name) {
    if (deleted()) return nullptr;
    if (layerName() == name) return selfRef<Layer>();
    Ref<MutLockArray<Layer>> subs = layerArray();
    if (!subs) return nullptr;
    Ref<Layer> found;
    subs->lockForEach([&](const Ref<Layer>& layer) {
        found = layer->findLayerNamed(name);
        return !found;
    });
    return found;
}

// Looks one level down and just in a group, without testing this layer itself.
Ref<Layer> Layer::findImmediateSublayerNamed(const std::string& name) {
    Ref<MutLockArray<Layer>> subs = groupFlag() ? layerArray() : nullptr;
    if (!subs) return nullptr;
    Ref<Layer> found;
    subs->lockForEach([&](const Ref<Layer>& layer) {
        if (layer->layerName() == name) found = layer;
        return !found;
    });
    return found;
}

// Counts a layer as containing itself and otherwise searches all levels below. Null gives false.
bool Layer::containsLayer(const Ref<Layer>& layer) {
    if (!layer) return false;
    if (layer.get() == this) return true;
    Ref<MutLockArray<Layer>> subs = layerArray();
    if (!subs) return false;
    bool contains = false;
    subs->lockForEach([&](const Ref<Layer>& sub) {
        contains = sub->containsLayer(layer);
        return !contains;
    });
    return contains;
}

int Layer::depthCompare(const Ref<Layer>& other) const {
    // With nothing to compare, this layer sorts first. Otherwise the shallower layer does: depth 1
    // against 3 gives -1.
    if (!other) return -1;
    const int32_t mine = layerDepth(), theirs = other->layerDepth();
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}

Ref<Layer> Layer::parentLayer() const {
    std::lock_guard lock(treeLock_);
    return parentLayer_.lock();
}

void Layer::setTreeRoot(const Ref<LayerTreeRoot>& root) {
    std::lock_guard lock(treeLock_);
    treeRoot_ = root;
}

void Layer::setParentLayer(const Ref<Layer>& parent) {
    Ref<LayerTreeRoot> root;
    {
        std::lock_guard lock(treeLock_);
        parentLayer_ = parent;
        // A layer hangs from a parent or from the root, not both. With a parent set, root is
        // therefore null below.
        if (parent) treeRoot_.reset();
        root = treeRoot_.lock();
    }
    compController_->parentLayerChanged();
    if (Ref<MutLockArray<Layer>> subs = groupFlag() ? layerArray() : nullptr) {
        Ref<Layer> self = selfRef<Layer>();
        // Setting the same parent again makes each sublayer repeat these steps, which carries the
        // change through the whole subtree.
        subs->lockForEach([&](const Ref<Layer>& sub) { sub->setParentLayer(self); });
    }
    // A sublayer's canvas is its group's size, a top-level layer's the root's. With neither, the
    // last canvas size stays.
    if (parent)
        setLastCanvasSize(parent->layerSize());
    else if (root)
        setLastCanvasSize(root->size());
}

void Layer::setLayerDepth(int32_t depth) {
    layerDepth_.store(depth);
    // Called with 0 on a group, this gives its sublayers 1 and theirs 2.
    if (Ref<MutLockArray<Layer>> subs = layerArray())
        subs->lockForEach([&](const Ref<Layer>& sub) { sub->setLayerDepth(depth + 1); });
}

void Layer::setLayerIndex(int32_t* counter) {
    if (!counter) return;
    // The counter is shared by the whole walk and a group takes its number before its sublayers:
    // starting from 3, a group with two plain layers gets 3, they get 4 and 5, and 6 is left for
    // the next layer.
    layerIndex_.store((*counter)++);
    if (Ref<MutLockArray<Layer>> subs = groupFlag() ? layerArray() : nullptr)
        subs->lockForEach([&](const Ref<Layer>& sub) { sub->setLayerIndex(counter); });
}

gfx::Size Layer::layerSize() {
    std::lock_guard lock(treeLock_);
    return layerSize_;
}

void Layer::setLayerSize(gfx::Size size) {
    // Written as a negated range so that NaN is refused as well, since comparisons with it are
    // false. Accepted sides run from 1 to 16384.
    if (!(size.width >= 1 && size.height >= 1 && size.width <= 16384 && size.height <= 16384)) return;
    {
        std::lock_guard lock(treeLock_);
        layerSize_ = size;
    }
    // From here on treeLock_ is free, because a source or group that reports its size back enters
    // this method again.
    if (auto group = groupController()) group->_setRenderSize(size);
    if (Ref<MutLockArray<Layer>> subs = groupFlag() ? layerArray() : nullptr)
        subs->lockForEach([&](const Ref<Layer>& sub) { sub->setLastCanvasSize(size); });
    if (auto src = srcController())
        if (auto source = src->filePlayer()) source->setPlayerSize(size);
    compController_->setLayerSize(size);
}

void Layer::setCleanApertureSettings(const gfx::Rect& rect) {
    if (!deleted()) compController_->setCleanApertureSettings(rect);
}

void Layer::setGroupFlag(bool flag) {
    // Works one way: a plain layer can become a group, while clearing the flag or setting it twice
    // does nothing.
    if (flag == groupFlag() || !flag) return;
    Ref<LayerSrcController> oldSource;
    {
        std::lock_guard lock(treeLock_);
        if (!layerArray_) layerArray_ = MutLockArray<Layer>::make();
        // Moved out under the lock, so srcController() already answers null to others when the old
        // controller is torn down below.
        oldSource = std::move(srcController_);
    }
    Ref<Compositor> compositor = this->compositor() ? nullptr : Compositor::make();
    if (compositor) compositor->setReusesUnchangedFrames(true);
    WeakRef<Layer> weak = selfRef<Layer>();
    auto resize = [weak](gfx::Size s) {
        if (auto layer = weak.lock()) layer->setLayerSize(s);
    };
    Ref<LayerGroupController> group = groupController() ? nullptr : LayerGroupController::initWithSizeSetter(resize);
    if (oldSource) oldSource->prepareToBeDeleted();
    {
        std::lock_guard lock(treeLock_);
        if (compositor) compositor_ = compositor;
        if (group) groupController_ = group;
    }
    if (group) group->setLayer(selfRef<Layer>());
    // Size and name are handed over now; otherwise the new controller would have neither until the
    // next change.
    if (group) group->_setRenderSize(layerSize());
    if (const auto name = layerName(); group && name) group->updateUIItemDescriptionsWithLayerName(*name);
    // Set last, so code that sees the flag finds the list, compositor and group controller in
    // place.
    groupFlag_.store(true);
}

Ref<LayerSrcController> Layer::srcController() const {
    std::lock_guard lock(treeLock_);
    return srcController_;
}

Ref<LayerGroupController> Layer::groupController() const {
    std::lock_guard lock(treeLock_);
    return groupController_;
}

Ref<MutLockArray<Layer>> Layer::layerArray() const {
    std::lock_guard lock(treeLock_);
    return layerArray_;
}

Ref<Compositor> Layer::compositor() const {
    std::lock_guard lock(treeLock_);
    return compositor_;
}

Ref<KXTapSend> Layer::sTap() const {
    std::lock_guard lock(treeLock_);
    return sTap_;
}

Ref<KXTapSend> Layer::preFXTap() const {
    std::lock_guard lock(treeLock_);
    return preFXTap_;
}

void Layer::eject() {
    if (deleted()) return;
    if (auto src = srcController()) src->eject();
}

void Layer::_notifyParentLayerOfSizePosChange() {
    if (deleted()) return;
    Ref<LayerTreeRoot> root;
    {
        std::lock_guard lock(treeLock_);
        root = treeRoot_.lock();
    }
    // A parent group is told in preference to the root, which hears just from top-level layers.
    if (Ref<Layer> parent = parentLayer())
        parent->_sublayerSizePosChanged();
    else if (root)
        root->_sublayerSizePosChanged();
}

namespace {
// The layers whose siblings a CompModeSpreadHeld still has to move, the last changed of each list.
struct HeldCompModeSpread {
    // How many holds are open on this thread; they may be nested.
    int depth = 0;
    // Each list (held, so that its address names it) with its last changed layer.
    std::unordered_map<const MutLockArray<Layer>*, std::pair<Ref<MutLockArray<Layer>>, WeakRef<Layer>>> last;
};
// Kept per thread, so a hold on one thread does not delay mode changes made on another.
thread_local HeldCompModeSpread heldCompModeSpread;
}  // namespace

Layer::CompModeSpreadHeld::CompModeSpreadHeld() { ++heldCompModeSpread.depth; }

Layer::CompModeSpreadHeld::~CompModeSpreadHeld() {
    HeldCompModeSpread& held = heldCompModeSpread;
    // Inner holds just count down. The outermost one spreads the noted changes.
    if (--held.depth > 0) return;
    // Taken out before the loop, which calls compModeChanged(). With the depth now 0, those calls
    // act at once and note nothing.
    auto last = std::move(held.last);
    held.last.clear();
    // Lists of siblings are apart: the order they are moved in does not matter.
    for (const auto& [list, noted] : last)
        if (Ref<Layer> layer = noted.second.lock()) layer->compModeChanged();
}

// Copies this layer's GL composition flag to its siblings, so that layers drawn together take the
// same path. Siblings come from the parent's list, or from the root for a top-level layer; without
// either there is nothing to do.
void Layer::compModeChanged() {
    if (deleted()) return;
    Ref<LayerTreeRoot> root;
    {
        std::lock_guard lock(treeLock_);
        root = treeRoot_.lock();
    }
    Ref<Layer> parent = parentLayer();
    Ref<MutLockArray<Layer>> siblings = parent ? parent->layerArray() : root ? root->topLevelLayers() : nullptr;
    if (!siblings) return;
    if (HeldCompModeSpread& held = heldCompModeSpread; held.depth > 0) {
        // Replaces an earlier note for the same list, so the last changed layer decides. Three
        // changes among the same siblings end in a single pass over them.
        held.last[siblings.get()] = {siblings, selfRef<Layer>()};
        return;
    }
    const bool flag = compController_->compositee()->glCompFlag();
    // Only the siblings on the other path change: a project's load sets every layer's mode, and
    // telling each of its siblings again would be quadratic in the layers.
    siblings->readLocked([&] {
        for (const auto& sibling : siblings->array())
            if (sibling.get() != this && sibling->glCompFlag() != flag) sibling->setGlCompFlag(flag);
    });
}

void Layer::_sublayerSizePosChanged() {
    if (deleted() || !groupFlag() || !layerArray()) return;
    if (auto group = groupController()) group->_sublayerSizePosChanged();
}

// ---- nodes

void Layer::setNodeHolder(std::mutex& lock, Ref<ObjectHolder>& holder, const Ref<OSCNode>& node) {
    Ref<OSCNode> removed;
    {
        std::lock_guard guard(lock);
        Ref<OSCNode> held = holder ? holder->objectAs<OSCNode>() : nullptr;
        if (node) {
            if (held != node) holder = ObjectHolder::initWithHoldRObject(node);
            return;
        }
        removed = held;
        holder.reset();
    }
    // Runs after the guarded block, so the address space is not entered with the node lock held.
    if (removed) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, removed->fullName());
}

// The holder comes by reference, so it is read once the lock is held; passing it by value would
// copy it before that.
Ref<OSCNode> Layer::nodeFromHolder(std::mutex& lock, const Ref<ObjectHolder>& holder) const {
    std::lock_guard guard(lock);
    return holder ? holder->objectAs<OSCNode>() : nullptr;
}

Ref<OSCNode> Layer::opacityNode() const { return nodeFromHolder(opacityNodeLock_, opacityNode_); }
void Layer::setOpacityNode(const Ref<OSCNode>& node) { setNodeHolder(opacityNodeLock_, opacityNode_, node); }
// The three time nodes share timeNodeLock_, apart from the opacity node's own lock.
Ref<OSCNode> Layer::timeNode() const { return nodeFromHolder(timeNodeLock_, timeNode_); }
void Layer::setTimeNode(const Ref<OSCNode>& node) { setNodeHolder(timeNodeLock_, timeNode_, node); }
Ref<OSCNode> Layer::timeRemNode() const { return nodeFromHolder(timeNodeLock_, timeRemNode_); }
void Layer::setTimeRemNode(const Ref<OSCNode>& node) { setNodeHolder(timeNodeLock_, timeRemNode_, node); }
Ref<OSCNode> Layer::normTimeNode() const { return nodeFromHolder(timeNodeLock_, normTimeNode_); }
void Layer::setNormTimeNode(const Ref<OSCNode>& node) { setNodeHolder(timeNodeLock_, normTimeNode_, node); }

// ---- teardown and snapshots

void Layer::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Ref<Object> self = std::dynamic_pointer_cast<Object>(weak_from_this().lock());
    // Posted first, while observers can still use the layer's name, source and sublayers.
    NotificationCenter::defaultCenter().post(kLayerPrepareToBeDeletedNotification, self);
    if (NotificationToken token = std::move(attributesChangedToken_)) token->invalidate();
    eject();
    if (std::optional<std::string> name = layerName())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, layerNodeAddress(*name));
    {
        // Reset directly and not through setNodeHolder, since the layer's node has just been
        // removed from the address space along with the nodes below it.
        std::lock_guard lock(opacityNodeLock_);
        opacityNode_.reset();
        opacityNodeMsg_.reset();
    }
    {
        std::lock_guard lock(timeNodeLock_);
        timeNode_.reset();
        timeRemNode_.reset();
        normTimeNode_.reset();
    }
    // Pauses rendering before the controllers go. The final wait at the end lets a pass still
    // running finish before this method returns.
    if (renderThread_) renderThread_->pause();
    if (auto src = srcController()) src->prepareToBeDeleted();
    if (auto group = groupController()) group->prepareToBeDeleted();
    if (fxController_) fxController_->prepareToBeDeleted();
    if (compController_) compController_->prepareToBeDeleted();
    if (auto compositor = this->compositor()) compositor->prepareToBeDeleted();
    if (Ref<MutLockArray<Layer>> subs = layerArray())
        for (const auto& sub : subs->lockCreateArrayCopy()) sub->prepareToBeDeleted();
    if (auto tap = preFXTap()) tap->prepareToBeDeleted();
    if (auto tap = sTap()) tap->prepareToBeDeleted();
    Object::prepareToBeDeleted();
    if (renderThread_) renderThread_->stopAndWaitUntilDone();
}

// A shorter stop than prepareToBeDeleted: it tears down the source, stops the taps and ends the
// render threads through the tree, but posts no notification, leaves the nodes and other
// controllers alone and does not mark the layer deleted.
void Layer::stopForProcessEnd() {
    if (objectDeleted()) return;
    if (renderThread_) renderThread_->pause();
    if (auto src = srcController()) src->prepareToBeDeleted();
    if (Ref<MutLockArray<Layer>> subs = layerArray())
        for (const auto& sub : subs->lockCreateArrayCopy()) sub->stopForProcessEnd();
    if (auto tap = preFXTap()) tap->stopPublishing();
    if (auto tap = sTap()) tap->stopPublishing();
    if (renderThread_) renderThread_->stopAndWaitUntilDone();
}

Value Layer::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary();
    if (std::optional<std::string> name = layerName()) snap.set("name", *name);
    snap.set("fdSnp", fadeSnapshot());
    snap.set("grp", groupFlag() ? 1 : 0);
    if (Ref<MutLockArray<Layer>> subs = groupFlag() ? layerArray() : nullptr) {
        Value layers = Value::array();
        subs->lockForEach([&](const Ref<Layer>& sub) {
            Value s = sub->createSnapshot();
            // A deleted sublayer gives a null snapshot and is left out.
            if (!s.isNull()) layers.push_back(std::move(s));
        });
        if (!layers.empty()) snap.set("lyrs", std::move(layers));
    }
    auto put = [&](const char* key, Value value) {
        if (!value.isNull()) snap.set(key, std::move(value));
    };
    if (auto src = srcController()) {
        // Runs before the source's snapshot is taken, so the snapshot can include the updated
        // attributes.
        updateFileAttributes();
        put("SRCCtrlr", src->createSnapshot());
    }
    put("FXCtrlr", fxController_->createSnapshot());
    put("CmpCtrlr", compController_->createSnapshot());
    if (auto group = groupController()) put("GrpCtrlr", group->createSnapshot());
    if (attributesToRevertDict_->count() > 0) {
        Value::Dictionary revert;
        for (auto& [key, value] : attributesToRevertDict_->lockCreateDictCopy()) revert[key] = value;
        // Stored as keyed archive data, which loadSnapshot unpacks; the key is left out when
        // archiving fails.
        if (auto data = keyedarchive::archive(Value(revert))) snap.set("rvt", Value(*data));
    }
    return snap;
}

// Restores the fade flag, the controllers and the values to revert. The name, the group flag and
// the sublayers that createSnapshot writes are not read here.
void Layer::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary() || deleted()) return;
    // A missing key turns the flag off, whereas a missing controller key leaves that controller as
    // it is.
    setFadeSnapshot(snap.has("fdSnp") && snap["fdSnp"].toBool());
    if (snap.has("SRCCtrlr"))
        if (auto src = srcController()) src->loadSnapshot(snap["SRCCtrlr"]);
    if (snap.has("FXCtrlr")) fxController_->loadSnapshot(snap["FXCtrlr"]);
    if (snap.has("CmpCtrlr")) compController_->loadSnapshot(snap["CmpCtrlr"]);
    if (snap.has("GrpCtrlr"))
        if (auto group = groupController()) group->loadSnapshot(snap["GrpCtrlr"]);
    if (snap.has("rvt")) {
        // Property-list values only; anything else in the archive is dropped by the decoder.
        std::optional<Value> revert = keyedarchive::unarchiveStored(snap["rvt"]);
        if (revert && revert->isDictionary()) {
            // Cleared and refilled under one write lock, so locked readers do not find the
            // dictionary half filled. An archive that is no dictionary leaves the present values.
            attributesToRevertDict_->writeLocked([&] {
                attributesToRevertDict_->removeAllObjects();
                for (const auto& [key, value] : revert->asDictionary()) attributesToRevertDict_->setObject(value, key);
            });
        }
    }
}
