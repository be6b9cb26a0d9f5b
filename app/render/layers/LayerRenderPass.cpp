// A layer's render pass and the snapshot compositors take of it.

#include <chrono>

#include "app/render/compositing/Compositor.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderServices.h"
#include "app/render/taps/KXTapSend.h"

// A group has no movie of its own to fetch, so it answers false even if its sub-layers play
// movies.
bool Layer::fetchesMovieFrames() const {
    if (deleted() || groupFlag()) return false;
    Ref<LayerSrcController> src = srcController();
    Ref<LayerFrameSource> player = src ? src->filePlayer() : nullptr;
    return player && player->playsMovie();
}

void Layer::prefetchSourceFrame() {
    Prefetched fetched;
    // Marks a result as waiting for renderCallback. A null frame counts as a result too, so the
    // pass does not ask the source a second time.
    fetched.taken = false;
    if (!deleted() && !groupFlag())
        if (Ref<LayerSrcController> src = srcController()) {
            const auto start = std::chrono::steady_clock::now();
            fetched.frame = src->allocAndRenderFrame();
            // Kept with the frame because the pass's own stopwatch starts later and cannot see
            // this time.
            fetched.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    prefetched_.set(std::move(fetched));
}

// Gets one frame, from the prefetch, the source or the group's compositor, runs it through the
// effects and hands it to the taps and the compositee. Pending attributes and the pending opacity
// message follow at the end, after the output is set.
void Layer::renderCallback(const RenderPass& pass) {
    // A frame fetched ahead for this pass; dropped with the layer once it is deleted.
    Prefetched prefetched = prefetched_.exchange(Prefetched());
    if (deleted()) return;
    {
        std::lock_guard lock(lastPassLock_);
        lastPass_ = pass;
    }
    Ref<KXTapSend> preTap = preFXTap(), tap = sTap();
    if (!preTap || !tap) return;
    // Without a render thread the target time is 0.
    timingDescriptor_->setTargetTime(renderThread_ ? renderThread_->interval() : 0);
    stopwatch_->start();

    Ref<KXFrame> frame;
    if (groupFlag()) {
        Ref<MutLockArray<Layer>> subs = layerArray();
        if (subs) {
            subs->rdlock();
            // The sub-layers render first, last to first, so their compositees hold this pass's
            // images when the group's compositor reads them below. The read lock keeps the array
            // unchanged during the walk.
            for (auto it = subs->array().rbegin(); it != subs->array().rend(); ++it) (*it)->renderCallback(pass);
            subs->unlock();
        }
        Ref<Compositor> groupCompositor = compositor();
        if (groupCompositor && subs) {
            Ref<LayerGroupController> group = groupController();
            Ref<Object> spriteManager = group && group->showHandles() ? group->canvasSpriteManager() : nullptr;
            frame =
                groupCompositor->allocAndRenderFrameForCompositeeProtocolArray(pass, subs, layerSize(), spriteManager);
        }
    } else if (!prefetched.taken) {
        frame = std::move(prefetched.frame);
    } else if (Ref<LayerSrcController> src = srcController()) {
        frame = src->allocAndRenderFrame();
    }
    // A prefetched frame brings its own cost along: 0.004 s spent ahead plus 0.001 s here gives
    // 0.005 s. Without a prefetch the stopwatch has already covered the fetch, so nothing is
    // added.
    const double sourceTime = stopwatch_->timeSinceStart() + (prefetched.taken ? 0.0 : prefetched.seconds);
    timingDescriptor_->setSourceTime(sourceTime);

    // Playback times, dispatched outside the node lock.
    Ref<OSCNode> nodes[3];
    {
        std::lock_guard lock(timeNodeLock_);
        nodes[0] = timeNode_ ? timeNode_->objectAs<OSCNode>() : nullptr;
        nodes[1] = timeRemNode_ ? timeRemNode_->objectAs<OSCNode>() : nullptr;
        nodes[2] = normTimeNode_ ? normTimeNode_->objectAs<OSCNode>() : nullptr;
    }
    if (nodes[0] || nodes[1] || nodes[2]) {
        Ref<LayerSrcController> src = srcController();
        Ref<LayerFrameSource> player = src ? src->filePlayer() : nullptr;
        // A source without a duration sends no playback times.
        if (player && player->duration() > 0) {
            const double values[3] = {player->currentTime(), player->timeRemaining(),
                                      player->normalizedAdjustedCurrentTime()};
            // Nodes and values share their index: 0 is the current time, 1 the time remaining, 2
            // the normalized time. A missing node skips just its own message.
            for (int k = 0; k < 3; ++k) {
                if (!nodes[k]) continue;
                Ref<OSCMessage> msg = OSCMessage::createWithAddress(nodes[k]->fullName());
                if (!msg) continue;
                msg->addFloat(float(values[k]));
                nodes[k]->dispatchMessage(msg);
            }
        }
    }

    // What the effects leave goes to the tap and, as it is, to the compositee the parent's
    // compositor reads; a repeated frame keeps the last one in both, unless the effects changed.
    Ref<Compositee> target = compositee();
    if (frame && frame->img()) {
        // Has to be read before setBuffer below replaces it; afterwards the frame would be
        // compared with itself and count as a duplicate.
        Ref<KXBuffer> previous = preTap->allocAndSafelyGetBuffer();
        const bool duplicate = previous && frame->img()->isContentMatchToBuffer(previous);
        preTap->setBuffer(frame->img());
        const double fxStart = stopwatch_->timeSinceStart();
        // A duplicate skips the effects only if the pass does not ask for them, the effects are
        // unchanged and they read no live input. One of these being otherwise is enough to process
        // it again.
        if (pass.applyFXToDuplicateFrames || !duplicate || fxController_->effectsChangedSinceLastFrame() ||
            fxController_->effectsReadLiveInputs()) {
            // The effects work on the frame itself, so the image read from it on the next lines is
            // their result, while the pre-effects tap was given its buffer beforehand.
            fxController_->processFrame(frame);
            tap->setBuffer(frame->img());
            if (target) target->safelySetBuffer(frame->img());
        }
        timingDescriptor_->setFxTime(stopwatch_->timeSinceStart() - fxStart);
        // The exchange clears the flag as it reads it, so the attributes are applied once per
        // file. Being inside this branch, it waits through passes that bring no image. The effects
        // have already run, so a waiting FXChain shows from the next pass on.
        if (renderingNewFileFirstFrame_.exchange(false)) applyPendingAttributes();
    } else {
        preTap->setBuffer(nullptr);
        tap->setBuffer(nullptr);
        if (target) target->safelySetBuffer(nullptr);
    }
    // Stands outside the branch above because an emptied layer may bring no frame at all, and its
    // reverted values must still be applied.
    if (renderingNewEjectFirstFrame_.exchange(false)) applyPendingAttributes();

    // The pending opacity leaves the mutex before it is dispatched: a receiver of the node may
    // change this layer's opacity again from inside the dispatch.
    Ref<OSCMessage> opacityMsg;
    Ref<OSCNode> opacityTarget;
    {
        std::lock_guard lock(opacityNodeLock_);
        // Taken out and cleared, so the next pass does not send it again. If the node is gone the
        // message is dropped.
        opacityMsg = std::move(opacityNodeMsg_);
        opacityNodeMsg_.reset();
        opacityTarget = opacityNode_ ? opacityNode_->objectAs<OSCNode>() : nullptr;
    }
    if (opacityMsg && opacityTarget) opacityTarget->dispatchMessage(opacityMsg);

    timingDescriptor_->setTotalTime(stopwatch_->timeSinceStart());
}

void Layer::applyPendingAttributes() {
    // Per-file attributes wait here for the first frame of a new file; they are taken out
    // whole, so the next file starts with none, and applied. What waits is the file's value: one
    // the file took meanwhile (a style picked before the frame came) is applied in its place.
    std::shared_ptr<LayerFileItem> item;
    {
        std::lock_guard lock(fileItemLock_);
        item = fileItem_;
    }
    // Read before the pending dictionary is locked, so that the item is not called under that
    // lock. Without an item, the waiting values are used as they are.
    const Value stored = item ? item->attributes() : Value();
    Value pending = Value::dictionary();
    // Emptying the waiting values and publishing them in attributesBeingApplied_ share one lock,
    // so pendingAttributes, which reads the waiting ones first, finds a key in at least one of the
    // two places during the handover.
    sizePosRestoreDict_->writeLocked([&] {
        // If compWidth waits with 640 and the item has since stored 800, then 800 is applied. A
        // key the item does not store keeps its waiting value.
        for (const auto& [key, value] : sizePosRestoreDict_->dict())
            pending.set(key, stored.isDictionary() && stored.has(key) ? stored[key] : value);
        sizePosRestoreDict_->removeAllObjects();
        attributesBeingApplied_.set(pending);
    });
    // Applied after the lock is released; the values are then in the controllers, and the next
    // line withdraws them from pendingAttributes.
    loadAttributesFromDictionary(pending);
    attributesBeingApplied_.set(Value());
}

void Layer::renderUpkeep() {
    if (deleted()) return;
    if (auto src = srcController()) src->renderUpkeep();
    // Walks a copy of the array, so the array's lock is not held while the sub-layers do their
    // upkeep.
    if (Ref<MutLockArray<Layer>> subs = groupFlag() ? layerArray() : nullptr)
        for (const auto& sub : subs->lockCreateArrayCopy()) sub->renderUpkeep();
}

void Layer::addTimingDescriptorToDict(std::map<std::string, Ref<LayerTimingDescriptor>>& dict) {
    if (deleted()) return;
    // The layer's name is the key, so of two layers with the same name the one visited later
    // remains. A layer without a name adds no entry, but its sub-layers are still visited.
    if (std::optional<std::string> name = layerName()) dict[*name] = timingDescriptor_->copy();
    if (Ref<MutLockArray<Layer>> subs = layerArray())
        subs->lockForEach([&](const Ref<Layer>& sub) { sub->addTimingDescriptorToDict(dict); });
}

void Layer::setLastCanvasSize(gfx::Size size) {
    if (!deleted()) compController_->setLastCanvasSize(size);
}

void Layer::setGlCompFlag(bool flag) {
    if (!deleted()) compController_->setGlCompFlag(flag);
}

bool Layer::glCompFlag() const { return compController_->compositee()->glCompFlag(); }

// Just prepares the message; the next renderCallback sends it. A newer value replaces one still
// waiting, so 0.2, 0.4 and 0.6 between two passes send 0.6 alone.
void Layer::opacityChanged(double opacity) {
    if (deleted()) return;
    std::lock_guard lock(opacityNodeLock_);
    Ref<OSCNode> node = opacityNode_ ? opacityNode_->objectAs<OSCNode>() : nullptr;
    if (!node) return;
    Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName());
    if (!msg) return;
    msg->addFloat(float(opacity));
    opacityNodeMsg_ = msg;
}

// ---- compositee protocol

Ref<Compositee> Layer::compositee() const {
    if (deleted() || !compController_) return nullptr;
    return compController_->compositee();
}

CompositeeSnapshot Layer::compositeeSnapshot() {
    Ref<Compositee> c = compositee();
    if (!c) return {};
    CompositeeSnapshot snapshot = c->compositeeSnapshot();
    // The fade scales the snapshot and not the layer's own opacity: 0.8 with a fade factor of 0.5
    // is composited at 0.4, and the compositee still holds 0.8.
    if (fadeSnapshot()) snapshot.opacity *= renderservices::presetFadeFactor();
    return snapshot;
}
