// The canvas's layer tree: inserting, moving, deleting and finding layers, the derived depths,
// parents and pre-order indices, unique default names and the canvas snapshot.

#include "app/render/canvas/Canvas.h"

#include <functional>

#include "app/control/numfx/manager/NumFXChainManager.h"
#include "platform/basics/DeferredPurges.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/foundation/Log.h"

// A null parent means the top level; a parent without a layer array falls back to the top level
// too, so the result can be used without a null check.
Ref<MutLockArray<Layer>> Canvas::containerArray(const Ref<Layer>& parent) const {
    if (!parent) return layerArray_;
    Ref<MutLockArray<Layer>> array = parent->layerArray();
    return array ? array : layerArray_;
}

void Canvas::insertLayers(const std::vector<Ref<Layer>>& layers, long index, const Ref<Layer>& inLayer) {
    insertLayers(layers, index, inLayer, false);
}

void Canvas::insertLayers(const std::vector<Ref<Layer>>& moved, long index, const Ref<Layer>& target,
                          bool fromSnapshot) {
    // Null and deleted layers are dropped first; if none remain, the tree stays as it is and no
    // change notice is posted.
    std::vector<Ref<Layer>> layers;
    for (const auto& layer : moved)
        if (layer && !layer->deleted()) layers.push_back(layer);
    if (layers.empty()) return;
    // These checks run before any layer is taken out, so a refused insert leaves the tree
    // untouched.
    if (target) {
        if (!target->groupFlag() || target->deleted()) return;
        for (const auto& layer : layers)
            if (layer->containsLayer(target)) {
                KXLog("\t\terr, cancelling insert: attempted to insert into a sub-layer of one of the dragged layers");
                return;
            }
    }
    Ref<MutLockArray<Layer>> container = containerArray(target);

    // A layer moving within the container leaves a gap: positions before the index shift it.
    long corrected = index;
    // Counted while the layers are still in place, and against the original index, not the
    // corrected one. Example: moving A and C to index 3 in [A, B, C, D] finds both before 3, so
    // the corrected index is 1; after removal [B, D] becomes [B, A, C, D]. Layers coming from
    // another container shift nothing.
    for (const auto& layer : layers) {
        Ref<Layer> parent = layer->parentLayer();
        if (!identical(parent, target) && !(parent == nullptr && target == nullptr)) continue;
        const long position = container->lockIndexOfIdenticalPtr(layer);
        if (position != kNotFound && position < index) --corrected;
    }

    // Each layer leaves its old array before it enters the new one, so it is never listed twice.
    // Its parent is cleared only after it has been used to find that array.
    for (const auto& layer : layers) {
        containerArray(layer->parentLayer())->lockRemoveIdenticalPtr(layer);
        layer->setParentLayer(nullptr);
    }

    // Inserted layers take over the compositing flag of the container's first remaining layer, or
    // of the first inserted layer if the container is empty. Layers from a snapshot keep their own
    // flags.
    if (!fromSnapshot) {
        Ref<Layer> reference = container->lockFirstObject();
        const bool flag = (reference ? reference : layers.front())->compositeeSnapshot().glCompFlag;
        for (const auto& layer : layers) layer->setGlCompFlag(flag);
    }

    // The count is read under the write lock, so the clamped index still fits when the insert
    // happens. Inserting in reverse at one fixed index keeps the given order: for [X, Y], Y goes
    // in first and X then lands in front of it.
    container->writeLocked([&] {
        const long count = long(container->array().size());
        const long at = std::clamp(corrected, 0L, count);
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) container->insertObject(*it, at);
    });
    treeChanged();
}

// Run after every edit of the tree. The notice goes out last, so its receivers find depths,
// parents and indices already recalculated.
void Canvas::treeChanged() {
    calculateLayerDepths();
    calculateParentLayers();
    calculateLayerIndices();
    NotificationCenter::defaultCenter().post(kCanvasLayersChangedNotification, selfRef<Object>());
}

void Canvas::deleteLayer(const Ref<Layer>& layer) {
    if (!layer) return;
    Ref<Layer> parent = layer->parentLayer();
    layer->eject();
    if (layer->groupFlag()) {
        Ref<MutLockArray<Layer>> subs = layer->layerArray();
        // A copy, because insertLayers takes the children out of this very array.
        auto children = subs ? subs->lockCreateArrayCopy() : MutLockArray<Layer>::Array{};
        if (!children.empty()) {
            const long position = containerArray(parent)->lockIndexOfIdenticalPtr(layer);
            // The children go in at the group's own position and push it back: with G holding A
            // and B, [X, G, Y] becomes [X, A, B, G, Y], and removing G below leaves [X, A, B, Y].
            // This must happen before the group is prepared for deletion, so that it no longer
            // holds them then.
            insertLayers(children, position == kNotFound ? 0 : position, parent);
        }
    }
    layer->prepareToBeDeleted();
    Ref<MutLockArray<Layer>> fromArray =
        parent && parent->layerArray() && parent->layerArray()->lockCount() > 0 ? parent->layerArray() : layerArray_;
    fromArray->lockRemoveIdenticalPtr(layer);
    treeChanged();
}

void Canvas::deleteAllLayers() {
    if (basics::ProcessEnd::underway()) {
        // The process ends: each layer stops what runs, and the layers are kept, not torn down
        // and freed one by one.
        static auto* kept = new std::vector<MutLockArray<Layer>::Array>;
        // The swap empties the tree under the write lock; the layers are stopped after the lock is
        // released. The list that keeps them is allocated once and never freed, so no static
        // destructor releases them at exit.
        MutLockArray<Layer>::Array old;
        layerArray_->writeLocked([&] { old.swap(layerArray_->array()); });
        for (const auto& layer : old) layer->stopForProcessEnd();
        kept->push_back(std::move(old));
        treeChanged();
        return;
    }
    {
        // One notice for all the layers' taps, not one per tap.
        KXTapNoticesHeld notices;
        // The controls of layers going away need no evaluation meanwhile.
        NumFXChainManager::suspendEvaluation();
        {
            // Their receivers and sliders leave the class-wide registries by the thousand.
            basics::DeferredPurges purges;
            // A render pass holds the read lock throughout, so the write lock waits for a running
            // pass to finish. Preparing and swapping under one lock means that no pass meets a
            // layer already prepared for deletion.
            MutLockArray<Layer>::Array old;
            layerArray_->writeLocked([&] {
                for (const auto& layer : layerArray_->array()) layer->prepareToBeDeleted();
                old.swap(layerArray_->array());
            });
            // The references are dropped outside the write lock but while the purges object still
            // lives, so layers freed here are covered by it. Evaluation resumes only after that.
            old.clear();
        }
        NumFXChainManager::resumeEvaluation();
    }
    treeChanged();
}

bool Canvas::isCanvasName(const std::string& name) const { return name == kCanvasName; }

void Canvas::updateFileAttributes() {
    // A named std::function lets the lambda call itself for sublayers. Each level is walked on a
    // copy, so no array lock is held while a layer updates its file.
    const std::function<void(const Ref<MutLockArray<Layer>>&)> update =
        [&update](const Ref<MutLockArray<Layer>>& array) {
            for (const Ref<Layer>& layer : array->lockCreateArrayCopy()) {
                layer->updateFileAttributes();
                if (Ref<MutLockArray<Layer>> subs = layer->layerArray()) update(subs);
            }
        };
    update(layerArray_);
}

Ref<Layer> Canvas::findLayerNamed(const std::string& name) {
    Ref<Layer> found;
    // Returning false ends the walk, so if several top-level layers have a match, the front-most
    // one wins.
    layerArray_->lockForEach([&](const Ref<Layer>& layer) {
        found = layer->findLayerNamed(name);
        return !found;
    });
    return found;
}

Ref<Object> Canvas::findCanvasOrLayerNamed(const std::string& name) {
    // Without top-level layers even the canvas's own name gives nullptr. Otherwise the canvas name
    // wins over a layer called the same.
    if (layerArray_->count() == 0) return nullptr;
    if (isCanvasName(name)) return selfRef<Object>();
    return findLayerNamed(name);
}

Ref<Layer> Canvas::findGroupNamed(const std::string& name) {
    // The group test applies to the first match only: if that is not a group, the result is
    // nullptr and the search does not go on.
    Ref<Layer> layer = findLayerNamed(name);
    return layer && layer->groupFlag() ? layer : nullptr;
}

Ref<Layer> Canvas::findNonGroupNamed(const std::string& name) {
    Ref<Layer> layer = findLayerNamed(name);
    return layer && !layer->groupFlag() ? layer : nullptr;
}

Ref<Layer> Canvas::findImmediateSublayerNamed(const std::string& name) {
    Ref<Layer> found;
    layerArray_->lockForEach([&](const Ref<Layer>& layer) {
        // Compares top-level layers only, without descending. A layer whose layerName() is null
        // does not match, even if its name string is equal.
        if (layer->layerNameString() == name && layer->layerName()) found = layer;
        return !found;
    });
    return found;
}

std::string Canvas::generateUniqueName(const char* prefix) {
    // Counts up from 1, so gaps are filled: with "Layer 1" and "Layer 3" taken, the result is
    // "Layer 2". The name is not reserved; it counts as taken only once something uses it.
    for (int n = 1;; ++n) {
        std::string name = prefix + std::to_string(n);
        if (Layer::isUsableLayerName(name, nullptr) && !findLayerNamed(name)) return name;
    }
}

std::string Canvas::generateUniqueLayerName() { return generateUniqueName("Layer "); }
std::string Canvas::generateUniqueGroupName() { return generateUniqueName("Group "); }

void Canvas::calculateLayerDepths() {
    layerArray_->lockForEach([](const Ref<Layer>& layer) { layer->setLayerDepth(0); });
}

// A null parent is what marks a layer as top-level for containerArray, insertLayers and
// deleteLayer.
void Canvas::calculateParentLayers() {
    Ref<LayerTreeRoot> self = selfRef<Canvas>();
    layerArray_->lockForEach([&](const Ref<Layer>& layer) {
        layer->setTreeRoot(self);
        layer->setParentLayer(nullptr);
    });
}

void Canvas::calculateLayerIndices() {
    // One counter is passed by address from layer to layer, so the numbering runs on instead of
    // restarting. The taps are sorted after the new indices are set.
    int32_t counter = 1;
    layerArray_->lockForEach([&](const Ref<Layer>& layer) { layer->setLayerIndex(&counter); });
    KXTapSend::sortTaps();
}

std::vector<Ref<Object>> Canvas::flatLayerArray() {
    std::vector<Ref<Object>> flat{selfRef<Object>()};
    // Each layer is added before its sublayers: a group A holding B and C, followed by D, gives
    // canvas, A, B, C, D. A null array ends a branch.
    std::function<void(const Ref<MutLockArray<Layer>>&)> walk = [&](const Ref<MutLockArray<Layer>>& array) {
        if (!array) return;
        for (const auto& layer : array->lockCreateArrayCopy()) {
            flat.push_back(layer);
            walk(layer->layerArray());
        }
    };
    walk(layerArray_);
    return flat;
}

void Canvas::_sublayerSizePosChanged() {
    if (groupController_) groupController_->_sublayerSizePosChanged();
}

Value Canvas::createSnapshot() {
    // Parts that give a null snapshot, and an empty layer list, are left out instead of being
    // stored as empty entries.
    Value snap = Value::dictionary({{"name", kCanvasName}, {"grp", 1}, {"fdSnp", fadeSnapshot()}});
    if (groupController_) {
        Value group = groupController_->createSnapshot();
        if (!group.isNull()) snap.set("GrpCtrlr", std::move(group));
    }
    Value layers = Value::array();
    layerArray_->lockForEach([&](const Ref<Layer>& layer) {
        Value layerSnap = layer->createSnapshot();
        if (!layerSnap.isNull()) layers.push_back(std::move(layerSnap));
    });
    if (!layers.empty()) snap.set("lyrs", std::move(layers));
    if (fxController_) {
        Value fx = fxController_->createSnapshot();
        if (!fx.isNull()) snap.set("FXCtrlr", std::move(fx));
    }
    return snap;
}

void Canvas::loadSnapshot(const Value& snap) {
    if (!snap.isDictionary()) return;
    // A missing "fdSnp" turns the flag on, whereas a missing controller entry leaves that
    // controller as it is.
    setFadeSnapshot(snap.has("fdSnp") ? snap["fdSnp"].toBool(true) : true);
    if (snap.has("GrpCtrlr") && groupController_) groupController_->loadSnapshot(snap["GrpCtrlr"]);
    if (snap.has("FXCtrlr") && fxController_) fxController_->loadSnapshot(snap["FXCtrlr"]);
}

void Canvas::newProject() {
    const gfx::Size size = defaultCanvasSize();
    groupController_->_setRenderSize(size);
    // Frames per second become seconds per frame, 25 giving 0.04. The render thread and the group
    // controller get the same value, so their timing agrees.
    const double interval = 1.0 / double(defaultCanvasFPS());
    canvasRenderThread_->setInterval(interval);
    groupController_->_setRenderInterval(interval);
    layerArray_->lockForEach([](const Ref<Layer>& layer) { layer->compController()->calculateLayerRect(); });
    setCanvasSize(size);
}
