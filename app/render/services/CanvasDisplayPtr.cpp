/*
 * Runs the refresh cycle of one display. startDisplayLink makes the link on demand and hooks two
 * handlers: one gives a new link thread its delete array, the other renders the canvas if this
 * display drives it, draws the windows, runs the upkeep and empties the delete array. Application
 * notices change window levels or stop the link. The link, delete array and frame are shared
 * between threads under fieldLock_, while the window list has its own read-write lock. Teardown
 * must stop the link before the windows close.
 */
#include "app/render/services/CanvasDisplayPtr.h"

#include <cmath>
#include <vector>

#include "app/render/services/CanvasRenderProtocol.h"
#include "platform/bufferpool/CIGLScene.h"
#include "platform/bufferpool/QCGLScene.h"
#include "platform/bufferpool/RenderThread.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace {
// The output time of the canvas render running on this thread.
const gl::DisplayLinkTime*& renderingTime() {
    // Points at the callback's own argument, so canvasDisplayLinkCallback sets it just before
    // renderCallback and clears it right after. Being per thread, it keeps the link threads of
    // several displays apart.
    thread_local const gl::DisplayLinkTime* time = nullptr;
    return time;
}
constexpr int kStatusWindowLevel = 25;
constexpr int kFloatingWindowLevel = 3;

std::mutex& lastTimeLock() {
    static std::mutex lock;
    return lock;
}
// One stamp for the whole process: each refresh of any display overwrites it under lastTimeLock.
gl::DisplayLinkTime& lastTime() {
    static gl::DisplayLinkTime time;
    return time;
}

// Objects of the image and composition layers that hold GL contexts: released only while the
// shared context of their back end is locked.
bool holdsCIContext(const Ref<Object>& object) { return object && object->className() == "CIContext"; }
bool holdsQCRenderer(const Ref<Object>& object) { return object && object->className() == "QCRenderer"; }

// clear() may drop the last references and run destructors, so the lock has to span it. Without a
// context the objects are still released, only unlocked.
void releaseUnderContextLock(std::vector<Ref<Object>>& objects, const Ref<gl::Context>& context) {
    if (objects.empty()) return;
    if (context) context->lock();
    objects.clear();
    if (context) context->unlock();
}
}  // namespace

Ref<CanvasDisplayPtr> CanvasDisplayPtr::create() {
    auto display = makeObject<CanvasDisplayPtr>();
    // A strong reference in the handlers would keep the display alive for as long as they are
    // registered.
    WeakRef<CanvasDisplayPtr> weak = display;
    auto& center = NotificationCenter::defaultCenter();
    display->activeToken_ =
        center.addObserver(kApplicationWillBecomeActiveNotification, nullptr, [weak](const Notification&) {
            if (auto d = weak.lock()) d->applicationWillBecomeActive();
        });
    display->resignToken_ =
        center.addObserver(kApplicationWillResignActiveNotification, nullptr, [weak](const Notification&) {
            if (auto d = weak.lock()) d->applicationWillResignActive();
        });
    display->terminateToken_ =
        center.addObserver(kApplicationWillTerminateNotification, nullptr, [weak](const Notification&) {
            if (auto d = weak.lock()) d->stopDisplayLink();
        });
    return display;
}

CanvasDisplayPtr::CanvasDisplayPtr() : windowArray_(MutLockArray<CanvasWindowPtr>::make()) {}

void CanvasDisplayPtr::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The tokens go first, so that activation notices stop before the windows they act on are
    // closed.
    activeToken_.reset();
    resignToken_.reset();
    terminateToken_.reset();
    // The link goes first: stop() joins its thread, so no refresh runs on what follows.
    stopDisplayLink();
    // Posted after the join, when no refresh of this display's link can still be emptying the
    // array.
    NotificationCenter::defaultCenter().post(kRTDeleteArrayDestroyNotification, deleteArray());
    closeWindows();
    Object::prepareToBeDeleted();
}

void CanvasDisplayPtr::startDisplayLink() {
    // A display without windows that doesn't drive the canvas has nothing to do in a refresh, so
    // it gets no link.
    if (windowArray_->lockCount() == 0 && !drivesCanvasRender()) return;
    Ref<gl::DisplayLink> link = displayLink();
    if (!link) {
        const int32_t displayID = directDisplayID();
        link = gl::DisplayLink::createWithDisplay(displayID);
        if (!link) {
            KXLog("\t\terr %d creating display link %s", -1, displayID == -1 ? "A" : "B");
            return;
        }
        WeakRef<CanvasDisplayPtr> weak = selfRef<CanvasDisplayPtr>();
        // Both handlers are in place before start(), so even the first link thread passes through
        // linkThreadStarted.
        link->setThreadStartHandler([weak] {
            if (auto display = weak.lock()) display->linkThreadStarted();
        });
        link->setCallback([weak](gl::DisplayLink&, const gl::DisplayLinkTime&, const gl::DisplayLinkTime& outputTime) {
            if (auto display = weak.lock()) display->canvasDisplayLinkCallback(outputTime);
        });
        // Stored before start(), so a first frame that asks for displayLink() or the nominal rate
        // already finds the link.
        std::lock_guard lock(fieldLock_);
        displayLink_ = link;
    }
    if (!link->isRunning()) link->start();
}

void CanvasDisplayPtr::stopDisplayLink() {
    Ref<gl::DisplayLink> link;
    {
        std::lock_guard lock(fieldLock_);
        // Takes the link out under the lock but stops it outside. stop() joins the link thread,
        // and a refresh there takes fieldLock_ in deleteArray(), so joining with the lock held
        // would deadlock. A second caller finds null and does nothing.
        link.swap(displayLink_);
    }
    if (link) {
        link->stop();
        link->prepareToBeDeleted();
    }
}

bool CanvasDisplayPtr::displayLinkIsRunning() const {
    Ref<gl::DisplayLink> link = displayLink();
    return link && link->isRunning();
}

Ref<gl::DisplayLink> CanvasDisplayPtr::displayLink() const {
    std::lock_guard lock(fieldLock_);
    return displayLink_;
}

void CanvasDisplayPtr::linkThreadStarted() {
    // Every thread the link starts gets its own delete array; the link raised its priority.
    _createDeleteArray();
    RenderThread::setThreadDeleteArray(deleteArray());
}

void CanvasDisplayPtr::_createDeleteArray() {
    auto array = MutLockArray<Object>::make();
    std::lock_guard lock(fieldLock_);
    deleteArray_ = array;
}

Ref<MutLockArray<Object>> CanvasDisplayPtr::deleteArray() const {
    std::lock_guard lock(fieldLock_);
    return deleteArray_;
}

void CanvasDisplayPtr::canvasDisplayLinkCallback(const gl::DisplayLinkTime& outputTime) {
    // Keeps the display alive to the end of the refresh, even if the last outside reference goes
    // meanwhile.
    Ref<CanvasDisplayPtr> keep = selfRef<CanvasDisplayPtr>();
    const bool drives = drivesCanvasRender();
    if (!deleteArray()) linkThreadStarted();  // called without a link (tests, first refresh)
    {
        std::lock_guard lock(lastTimeLock());
        lastTime() = outputTime;
    }
    Ref<CanvasRenderProtocol> canvas = drives ? canvasrender::mainRenderer() : nullptr;
    if (canvas) {
        renderingTime() = &outputTime;
        canvas->renderCallback();
        renderingTime() = nullptr;
    }

    bool anyWindows = false;
    bool drew = false;
    // The read lock spans all the draws, so closeWindows, which needs the write lock, waits until
    // the windows have finished this refresh.
    windowArray_->rdlock();
    if (windowArray_->array().size() > 0) {
        anyWindows = true;
        // The call stands left of ||, so every window draws. With the operands swapped, the first
        // window that drew would make the others skip their turn.
        for (const auto& window : windowArray_->array()) drew = window->displayLinkCallback() || drew;
    }
    windowArray_->unlock();
    // Upkeep runs when there are no windows or at least one drew. With two windows and no draw, it
    // is left out for this refresh.
    if (canvas && (!anyWindows || drew)) canvas->renderUpkeep();

    emptyDeleteArray(deleteArray());
}

// Sorts the array's objects by the context their release needs. The two vectors hold extra
// references, so clearing the rest can't free a CIContext or QCRenderer early; their last
// references from here go under the matching context lock.
void CanvasDisplayPtr::emptyDeleteArray(const Ref<MutLockArray<Object>>& array) {
    if (!array) return;
    std::vector<Ref<Object>> ciObjects, qcObjects;
    MutLockArray<Object>::Array others;
    array->wrlock();
    for (const auto& object : array->array()) {
        if (holdsCIContext(object))
            ciObjects.push_back(object);
        else if (holdsQCRenderer(object))
            qcObjects.push_back(object);
    }
    others.swap(array->array());
    array->unlock();
    others.clear();  // released after the lock, as the array's own lock... forms do
    releaseUnderContextLock(ciObjects, CIGLScene::globalCIContextGLContext());
    releaseUnderContextLock(qcObjects, QCGLScene::globalQCContextGLContext());
}

void CanvasDisplayPtr::openWindows() {
    const bool raise = fullscreenFlag() || coverMenuFlag();
    windowArray_->rdlock();
    for (const auto& window : windowArray_->array()) {
        window->openWindow();
        // Has to follow openWindow, which puts the window of a full-screen parent display at level
        // 1000. The later call wins, so it ends at 25.
        if (raise) window->setWindowLevel(kStatusWindowLevel);
        window->updateTrackingArea();
    }
    windowArray_->unlock();
}

void CanvasDisplayPtr::closeWindows() {
    // Takes over the references, so windows that end here are freed after the array's lock is
    // released.
    MutLockArray<CanvasWindowPtr>::Array closed;
    windowArray_->wrlock();
    for (const auto& window : windowArray_->array()) window->closeWindow();
    for (const auto& window : windowArray_->array()) window->prepareToBeDeleted();
    closed.swap(windowArray_->array());
    windowArray_->unlock();
}

void CanvasDisplayPtr::addWindow(const Ref<CanvasWindowPtr>& window) {
    // Doesn't set the window's parent display; the caller does that, as copyWithZone shows.
    if (window) windowArray_->lockAddObject(window);
}

void CanvasDisplayPtr::setWindowLevels(int level) {
    // Windows of ordinary displays keep their level. The others go to 25 when the application
    // becomes active and to 3 when it resigns.
    if (!fullscreenFlag() && !coverMenuFlag()) return;
    windowArray_->lockForEach([&](const Ref<CanvasWindowPtr>& window) { window->setWindowLevel(level); });
}

void CanvasDisplayPtr::applicationWillBecomeActive() { setWindowLevels(kStatusWindowLevel); }
void CanvasDisplayPtr::applicationWillResignActive() { setWindowLevels(kFloatingWindowLevel); }

double CanvasDisplayPtr::nominalRenderingFPSForPeriod(double period) {
    static const double candidates[] = {24, 25, 29.97, 30, 48, 50, 59.94, 60, 100, 120};
    if (!std::isfinite(period) || period <= 0) return 30;
    double best = 30, distance = 99999999;
    for (double rate : candidates) {
        const double d = std::fabs(1.0 / rate - period);
        // Strictly less, so on an exact tie the earlier, slower rate stays.
        if (d < distance) {
            distance = d;
            best = rate;
        }
    }
    return best;
}

// The same search over whole rates only: 0.0167 s gives 60 here, and the period of 29.97 gives 30.
int64_t CanvasDisplayPtr::nominalNonDropRenderingFPSForPeriod(double period) {
    static const int64_t candidates[] = {24, 25, 30, 48, 50, 60, 100, 120};
    if (!std::isfinite(period) || period <= 0) return 30;
    int64_t best = 30;
    double distance = 99999999;
    for (int64_t rate : candidates) {
        const double d = std::fabs(1.0 / double(rate) - period);
        if (d < distance) {
            distance = d;
            best = rate;
        }
    }
    return best;
}

// Needs an existing link, so ask after startDisplayLink; without one it logs and answers 30.
double CanvasDisplayPtr::nominalRenderingFPS() const {
    Ref<gl::DisplayLink> link = displayLink();
    if (!link) {
        KXLog("\t\tERR: %s, but displayLink is NULL", "-[CanvasDisplayPtr nominalRenderingFPS]");
        return 30;
    }
    // A reported rate of 0 makes the period infinite, which also ends in the fallback of 30.
    return nominalRenderingFPSForPeriod(1.0 / link->refreshRate());
}

int64_t CanvasDisplayPtr::nominalNonDropRenderingFPS() const {
    Ref<gl::DisplayLink> link = displayLink();
    if (!link) {
        KXLog("\t\tERR: %s, but displayLink is NULL", "-[CanvasDisplayPtr nominalNonDropRenderingFPS]");
        return 30;
    }
    return nominalNonDropRenderingFPSForPeriod(1.0 / link->refreshRate());
}

int CanvasDisplayPtr::screenNumberCompare(const Ref<CanvasDisplayPtr>& other) const {
    if (!other) return 1;
    const int32_t mine = screenNumber(), theirs = other->screenNumber();
    if (theirs > mine) return -1;
    if (theirs < mine) return 1;
    return 0;
}

// The copy gets its own observers from create(), but no link and no delete array, and its windows
// aren't opened. The caller starts and opens it.
Ref<CanvasDisplayPtr> CanvasDisplayPtr::copyWithZone() const {
    Ref<CanvasDisplayPtr> copy = create();
    copy->setDisplayFrame(displayFrame());
    copy->setFullscreenFlag(fullscreenFlag());
    copy->setCoverMenuFlag(coverMenuFlag());
    copy->setScreenNumber(screenNumber());
    copy->setDirectDisplayID(directDisplayID());
    copy->setDrivesCanvasRender(drivesCanvasRender());
    windowArray_->lockForEach([&](const Ref<CanvasWindowPtr>& window) {
        Ref<CanvasWindowPtr> windowCopy = window->copyWindow();
        if (!windowCopy) return;
        // copyWindow leaves the parent unset, so it is set here before the window joins the copy.
        windowCopy->setParentDisplay(copy);
        copy->addWindow(windowCopy);
    });
    return copy;
}

gfx::Rect CanvasDisplayPtr::displayFrame() const {
    std::lock_guard lock(fieldLock_);
    return displayFrame_;
}

void CanvasDisplayPtr::setDisplayFrame(const gfx::Rect& frame) {
    std::lock_guard lock(fieldLock_);
    displayFrame_ = frame;
}

std::optional<gl::DisplayLinkTime> CanvasDisplayPtr::renderingOutputTime() {
    const gl::DisplayLinkTime* time = renderingTime();
    // Copies the stamp, so the answer stays valid after the render has ended.
    return time ? std::optional<gl::DisplayLinkTime>(*time) : std::nullopt;
}

// Before the first refresh this is a default-constructed stamp.
gl::DisplayLinkTime CanvasDisplayPtr::lastDisplayLinkOutputTime() {
    std::lock_guard lock(lastTimeLock());
    return lastTime();
}

std::string CanvasDisplayPtr::description() const { return "<Display " + std::to_string(screenNumber()) + ">"; }
