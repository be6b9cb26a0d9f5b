/*
 * Runs the life of an input around three hooks that each kind fills in: makeTap(), startSource()
 * and stopSource(). start() makes the tap first and hands it to the source, and stop() closes the
 * source before it tears the tap down. A rename is a stop and a start around the change of name,
 * and snapshots go through the same two calls. One recursive lock covers these steps, while
 * running, status and deleted are atomics that can be read without it.
 */
#include "app/video_io/LiveInput.h"

#include <strings.h>

#include "app/video_io/LiveInputTab.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

const char* LiveInput::statusText(LiveInputStatus status) {
    switch (status) {
        case LiveInputStatus::Running: return "Running!";
        case LiveInputStatus::Ready: return "Ready...";
        case LiveInputStatus::UsedByOtherApp: return "Used by other app";
    }
    // Reached only by a value outside the enumerators. Without a default label the compiler can
    // point out an enumerator that has no text.
    return "";
}

void LiveInput::start() {
    {
        std::lock_guard guard(controlLock_);
        if (deleted() || running_.load()) return;
        // A tap left by a start that failed is used again, so repeated attempts do not pile up
        // taps.
        Ref<KXTapSend> tap = tap_.get();
        if (!tap) {
            tap = makeTap(JEXOName());
            tap_.set(tap);
        }
        // A start that fails half-way keeps its tap until the next stop.
        if (!tap || !startSource(tap)) return;
        setStatus(LiveInputStatus::Running);
        running_.store(true);
    }
    refreshController();
    postRunningChanged();
}

void LiveInput::stop() {
    Ref<KXTapSend> tap;
    {
        std::lock_guard guard(controlLock_);
        // The exchange reads and clears the flag in one step. The source is closed only if it had
        // been running, but a tap left by a failed start is removed either way.
        const bool wasRunning = running_.exchange(false);
        if (wasRunning) stopSource();
        tap = tap_.get();
        tap_.set(nullptr);
        if (!wasRunning && !tap) return;
        // Only Running is reset, so a UsedByOtherApp set by a failed start stays visible.
        if (status() == LiveInputStatus::Running) setStatus(LiveInputStatus::Ready);
    }
    // The source is closed by now, so the tap is torn down when no more frames come to it.
    if (tap) tap->prepareToBeDeleted();
    refreshController();
    postRunningChanged();
}

Ref<LiveInputTab> LiveInput::controller() {
    if (Ref<LiveInputTab> made = controller_.get()) return made;
    if (deleted() || !dispatch::isMainThread()) return nullptr;
    Ref<LiveInputTab> tab = makeController();
    if (!tab) return nullptr;
    // Stored before the two calls below, so anything in them that asks for the controller finds
    // this tab and does not make a second one.
    controller_.set(tab);
    tab->setUIItemDescription(uiItemDescription());
    tab->refresh();
    return tab;
}

void LiveInput::refreshController() {
    Ref<LiveInputTab> tab = controller_.get();
    if (!tab) return;
    // Held weakly, so a queued refresh neither prolongs the tab's life nor touches one that has
    // gone.
    WeakRef<LiveInputTab> weak = tab;
    dispatch::asyncMainOrNow([weak] {
        if (Ref<LiveInputTab> t = weak.lock()) t->refresh();
    });
}

// Not while the last owner lets the input go (the teardown's stop has no object to name).
void LiveInput::postRunningChanged() {
    if (Ref<Object> self = weak_from_this().lock())
        NotificationCenter::defaultCenter().post(runningChangedNotification(), self);
}

void LiveInput::setJEXOName(const std::string& name) {
    // stop() and start() take this lock again, which works because it is recursive. Holding it
    // throughout keeps another thread from starting the input between the stop and the new name.
    std::lock_guard guard(controlLock_);
    if (deleted() || name == JEXOName()) return;
    const bool wasRunning = isRunning();
    // The stop drops the tap, which makes the later start build a fresh one from the new name.
    if (wasRunning) stop();
    name_.set(name);
    if (wasRunning) start();
    if (Ref<LiveInputTab> tab = controller_.get()) {
        tab->setUIItemDescription(uiItemDescription());
        refreshController();
    }
}

Ref<KXBuffer> LiveInput::bufferForBGRA(const uint8_t* bgra, int width, int height, size_t bytesPerRow) {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    KXBitmapData bitmap;
    bitmap.width = width;
    bitmap.height = height;
    // The stride is passed separately because rows may be padded: 1919 pixels take 7676 bytes but
    // may lie 7680 apart.
    bitmap.bytesPerRow = bytesPerRow;
    bitmap.pixelFormat = GL_BGRA;
    bitmap.topRowFirst = true;
    bitmap.pixels = bgra;
    Ref<KXBuffer> buffer = pool->allocBufferForBitmapRep(bitmap);
    if (buffer) KXBufferPool::timestampThisBuffer(buffer);
    return buffer;
}

void LiveInput::takeSavedName(const Value& name) {
    if (!name.isString() || name.asString().empty()) return;
    // Cleaned before the comparison, so a saved name that differs only in what cleaning changes
    // does not restart the input.
    const std::string wanted = ProjVideoInputs::cleanedDeviceName(name.asString());
    if (wanted == JEXOName()) return;
    if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance()) {
        Ref<LiveInput> other = list->inputWithJEXOName(kind(), wanted);
        // The present holder moves away first, so the name is free when this input takes it. If
        // that holder is running, its rename restarts it too.
        if (other && other.get() != this)
            other->setJEXOName(ProjVideoInputs::createUniqueNameForDeviceName(other->deviceName()));
    }
    setJEXOName(wanted);
}

Value LiveInput::createSnapshot() const {
    Value snap = Value::dictionary();
    snap.set("JEXOName", JEXOName());
    snap.set("running", isRunning());
    // Reads the existing tab and does not make one, so an input whose tab was never asked for
    // saves no "controller" entry.
    if (Ref<LiveInputTab> tab = controller_.get())
        if (Value c = tab->createSnapshot(); c.isDictionary()) snap.set("controller", c);
    return snap;
}

void LiveInput::loadSnapshot(const Value& snapshot) {
    if (deleted() || !snapshot.isDictionary()) return;
    const Value& running = snapshot["running"];
    // A missing or differently typed "running" leaves the input as it is.
    if (running.isBool() || running.isNumber()) {
        if (running.toBool(false) && !isRunning())
            start();
        else if (!running.toBool(false) && isRunning())
            stop();
    }
    // The tab's settings (audio, pages) after the start, which they apply to.
    if (const Value& c = snapshot["controller"]; c.isDictionary())
        if (Ref<LiveInputTab> tab = controller()) tab->loadSnapshot(c);
}

bool LiveInput::JEXONameCompare(const Ref<LiveInput>& a, const Ref<LiveInput>& b) {
    // True only when a alone is null. Two nulls compare as equal, as the strict ordering needed
    // for sorting demands.
    if (!a || !b) return !a && b;
    return ::strcasecmp(a->JEXOName().c_str(), b->JEXOName().c_str()) < 0;
}

void LiveInput::prepareToBeDeleted() {
    if (deleted_.load()) return;
    // Stopping before the flag is set means observers of the notification still see an input that
    // is not deleted.
    stop();
    deleted_.store(true);
    if (Ref<LiveInputTab> tab = controller_.get()) {
        // With the flag set and the slot empty, controller() can neither return this tab nor make
        // another. The lambda's strong reference keeps the tab alive until the main thread has
        // torn it down.
        controller_.set(nullptr);
        dispatch::asyncMainOrNow([tab] { tab->prepareToBeDeleted(); });
    }
    Object::prepareToBeDeleted();
}

std::string LiveInput::description() const { return "<" + className() + " " + JEXOName() + ">"; }
