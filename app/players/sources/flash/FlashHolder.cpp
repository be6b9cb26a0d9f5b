/*
 * Shows a file through a renderer in another process. A load runs as timed steps: wait for the
 * link, send the file, wait until it is loaded, build the controls. Each render pass then sends
 * the controls used since the last one and fetches a picture. Every load has a number, and a step
 * that finds a newer number stops. Where both locks are needed, renderLock_ is taken before
 * panelLock_; taking them the other way round could deadlock with a render pass.
 */
#include "app/players/sources/flash/FlashHolder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/players/sources/flash/FlashRendererStandIn.h"
#include "app/players/sources/flash/OffscreenViewWindowXPCProtocol.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace {

// In seconds, and atomic because it may be set while loads on other threads read it. A load fixes
// its deadline when it starts, so a new limit counts from the next useFile.
std::atomic<double> gLoadTimeLimit{10.0};
// Seconds between two polls of the renderer, so 2 ms.
constexpr double kStep = 0.002;

// The steady clock keeps a change of the system time from shortening or stretching a deadline.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// An event (1) accepts anything, since its value is never kept. A slider (10) needs a finite
// number because std::clamp would let NaN through.
bool fits(int64_t type, const Value& v) {
    switch (type) {
        case 0: return v.isNumber();
        case 1: return true;
        case 10: return v.isNumber() && std::isfinite(v.toDouble());
        case 100: return v.isString();
        default: return false;
    }
}

// Expects a value that fits() accepts. A slider given 1.7 keeps 1.0, one given -0.2 keeps 0.0, and
// a toggle keeps a plain bool.
Value normalised(int64_t type, const Value& v) {
    switch (type) {
        case 0: return Value(v.toBool());
        case 10: return Value(std::clamp(v.toDouble(), 0.0, 1.0));
        case 100: return v;
        default: return Value();
    }
}

}  // namespace

Ref<FlashHolder> FlashHolder::initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size) {
    // Written as a negated comparison so that a NaN side is refused as well.
    if (!context || !(size.width >= 1) || !(size.height >= 1)) {
        KXLog("\t\terr: %s - BAIL", "-[FlashHolder initWithFile:context:sized:]");
        return nullptr;
    }
    Ref<FlashHolder> holder = makeObject<FlashHolder>(size);
    if (!path.empty()) holder->useFile(path);
    return holder;
}

double FlashHolder::loadTimeLimit() { return gLoadTimeLimit.load(); }
void FlashHolder::setLoadTimeLimit(double seconds) { gLoadTimeLimit = seconds; }

void FlashHolder::prepareToBeDeleted() {
    // The exchange lets one caller through, even when two threads tear down at once.
    if (deleted_.exchange(true)) return;
    clearInterface();
    Ref<OffscreenViewWindowXPCRemote> client;
    {
        std::lock_guard lock(renderLock_);
        // Raising the number makes steps that are still queued stop at their next check.
        ++load_;
        // The client is moved out so that its own tear-down runs without renderLock_ held.
        client = std::move(flashWindow_);
        flashWindow_ = nullptr;
    }
    if (client) client->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

std::string FlashHolder::filePath() const {
    std::lock_guard lock(renderLock_);
    return filePath_;
}

Ref<OffscreenViewWindowXPCRemote> FlashHolder::flashWindow() const {
    std::lock_guard lock(renderLock_);
    return flashWindow_;
}

gfx::Size FlashHolder::size() const {
    std::lock_guard lock(renderLock_);
    return size_;
}

void FlashHolder::clearInterface() {
    std::lock_guard lock(panelLock_);
    // Both go together: a name left in triggered_ could fire a control of the same name in the
    // next file.
    controls_.clear();
    triggered_.clear();
}

// ---- loading ----

void FlashHolder::useFile(const std::string& path) {
    if (deleted_) return;
    uint64_t load;
    {
        std::lock_guard lock(renderLock_);
        // From here on the steps of an earlier load find a different number and end.
        load = ++load_;
        if (path.empty()) {
            // Unloading keeps the client, so the next file can use the same renderer.
            if (flashWindow_) flashWindow_->useFlashFile(std::string());
            filePath_.clear();
        } else {
            if (!flashWindow_)
                flashWindow_ =
                    OffscreenViewWindowXPCRemote::createWithContentMode(2, FlashRendererStandIn::kServiceName, size_);
            else if (!(flashWindow_->size() == size_))
                flashWindow_->setSize(size_);
            // Only noted here; the renderer gets the path once the link is up.
            filePath_ = path;
        }
    }
    clearInterface();
    {
        std::lock_guard lock(panelLock_);
        // While this is set, loadPanelValues queues its values instead of looking for controls
        // that do not exist yet. Values queued for the previous file are dropped.
        panelBuilding_ = !path.empty();
        pendingValues_ = Value();
    }
    if (path.empty()) return;
    // One deadline covers both waits: with a limit of 10 s, a link that takes 7 s leaves 3 s for
    // the file.
    const double deadline = now() + loadTimeLimit();
    // A queued step must not keep the holder alive, so each holds a weak reference and ends if the
    // holder is gone.
    WeakRef<FlashHolder> weak = weakSelf<FlashHolder>();
    dispatch::async(dispatch::global(), [weak, load, deadline] {
        if (Ref<FlashHolder> self = weak.lock()) self->stepWaitForWindowToExist(load, deadline);
    });
}

void FlashHolder::stepWaitForWindowToExist(uint64_t load, double deadline) {
    if (deleted_) return;
    bool linked;
    {
        std::lock_guard lock(renderLock_);
        // The check and the sending share one lock, so a newer useFile cannot slip in between and
        // have its path sent by this older step.
        if (load != load_) return;
        linked = flashWindow_ && flashWindow_->connEstablished();
        if (linked) flashWindow_->useFlashFile(filePath_);
    }
    // Runs after the lock is released, because the next step takes renderLock_ itself and the
    // mutex is not recursive.
    if (linked) {
        stepWaitForFileToFinishLoading(load, deadline);
    } else if (now() > deadline) {
        giveUp(load, "link");
    } else {
        WeakRef<FlashHolder> weak = weakSelf<FlashHolder>();
        dispatch::after(kStep, dispatch::global(), [weak, load, deadline] {
            if (Ref<FlashHolder> self = weak.lock()) self->stepWaitForWindowToExist(load, deadline);
        });
    }
}

void FlashHolder::stepWaitForFileToFinishLoading(uint64_t load, double deadline) {
    if (deleted_) return;
    bool busy;
    {
        std::lock_guard lock(renderLock_);
        if (load != load_) return;
        // A missing client counts as busy, so the step polls on until the deadline instead of
        // building a panel.
        busy = !flashWindow_ || flashWindow_->flashViewBusyLoadingFile();
    }
    WeakRef<FlashHolder> weak = weakSelf<FlashHolder>();
    if (!busy) {
        // The panel is a model: it is built off the main thread, which so never waits for the
        // renderer's parameter list.
        dispatch::after(kStep, dispatch::global(), [weak, load] {
            Ref<FlashHolder> self = weak.lock();
            if (!self) return;
            {
                // Checked again because another file may have been chosen during the delay.
                std::lock_guard lock(self->renderLock_);
                if (load != self->load_) return;
            }
            self->populateUIBuilder();
        });
    } else if (now() > deadline) {
        giveUp(load, "load");
    } else {
        dispatch::after(kStep, dispatch::global(), [weak, load, deadline] {
            if (Ref<FlashHolder> self = weak.lock()) self->stepWaitForFileToFinishLoading(load, deadline);
        });
    }
}

void FlashHolder::giveUp(uint64_t load, const char* stage) {
    {
        std::lock_guard lock(renderLock_);
        // A load that was replaced in the meantime must not unload the file that followed it.
        if (load != load_) return;
        ++load_;
        KXLog("\t\terr: the renderer did not finish the %s of %s within %g s, unloaded, %s", stage, filePath_.c_str(),
              loadTimeLimit(), "-[FlashHolder useFile:]");
        filePath_.clear();
        if (flashWindow_) flashWindow_->useFlashFile(std::string());
    }
    clearInterface();
    std::lock_guard lock(panelLock_);
    // Values queued for the failed file are dropped, and later ones are no longer queued.
    panelBuilding_ = false;
    pendingValues_ = Value();
}

// ---- the panel ----

void FlashHolder::populateUIBuilder() {
    if (deleted_) return;
    clearInterface();
    Ref<OffscreenViewWindowXPCRemote> client = flashWindow();
    // The list is fetched before panelLock_ is taken: this call waits for the renderer, and a
    // render pass needs that lock to collect the used controls.
    const Value params = client ? client->getFlashParameterArray() : Value();
    std::lock_guard lock(panelLock_);
    // Controls first, then the queued values, which need them. All of it happens under one lock,
    // so a value arriving meanwhile is neither lost nor overwritten by an older queued one.
    buildControls(params);
    panelBuilding_ = false;
    loadValuesLocked(std::exchange(pendingValues_, Value()));
}

void FlashHolder::buildControls(const Value& params) {
    for (const Value& p : params.asArray()) {
        if (!ovwxpc::validParameter(p)) continue;
        const Value& name = p["name"];
        const int64_t t = p["type"].toInt();
        const bool taken = std::any_of(controls_.begin(), controls_.end(),
                                       [&](const Control& c) { return c.name == name.asString(); });
        // Names are the keys of the panel values, so the first parameter of a name wins and later
        // ones are left out.
        if (taken) continue;
        Control control{t, name.asString(), int32_t(p["index"].toInt()), Value()};
        // A default of the wrong type is replaced: a slider with a text default starts at 0, a
        // text with a number starts empty. Events keep a null value, which leaves them out of
        // panelValues. Starting values are not marked as used, so building the panel sends
        // nothing.
        const Value& initial = p["default"];
        if (t != 1)
            control.value = fits(t, initial) ? normalised(t, initial) : normalised(t, t == 100 ? Value("") : Value(0));
        controls_.push_back(control);
    }
}

std::vector<FlashHolder::Control> FlashHolder::controls() const {
    std::lock_guard lock(panelLock_);
    return controls_;
}

bool FlashHolder::controlUsed(const std::string& name, const Value& value) {
    std::lock_guard lock(panelLock_);
    return useControlLocked(name, value);
}

bool FlashHolder::useControlLocked(const std::string& name, const Value& value) {
    for (Control& c : controls_) {
        if (c.name != name) continue;
        if (c.type != 1) {
            // A refused value leaves the control as it was and does not fire it.
            if (!fits(c.type, value)) return false;
            c.value = normalised(c.type, value);
        }
        // Being a set, it merges uses between two passes: a slider moved to 0.2 and then 0.6 is
        // sent once, as 0.6.
        triggered_.insert(name);
        return true;
    }
    return false;
}

Value FlashHolder::panelValues() const {
    std::lock_guard lock(panelLock_);
    Value values = Value::dictionary();
    for (const Control& c : controls_)
        if (!c.value.isNull()) values.set(c.name, c.value);
    return values;
}

void FlashHolder::loadPanelValues(const Value& values) {
    if (!values.isDictionary()) return;
    std::lock_guard lock(panelLock_);
    if (!panelBuilding_) {
        loadValuesLocked(values);
        return;
    }
    if (!pendingValues_.isDictionary()) pendingValues_ = Value::dictionary();
    // Queued values merge by name and the later one wins: {a: 1} followed by {a: 2, b: 3} leaves
    // {a: 2, b: 3}.
    for (const auto& [name, value] : values.asDictionary()) pendingValues_.set(name, value);
}

void FlashHolder::loadValuesLocked(const Value& values) {
    if (!values.isDictionary()) return;
    for (const auto& [name, value] : values.asDictionary())
        if (!useControlLocked(name, value)) KXLog("\t\terr: no control %s takes that value, skipped", name.c_str());
}

void FlashHolder::dumpUIItemsToFlash() {
    // Called by the render pass with renderLock_ held, which is why the client is used directly;
    // flashWindow() would lock the same mutex again.
    if (deleted_ || !flashWindow_) return;
    // The used controls are copied out so that panelLock_ is free while the client is called. They
    // go out in panel order, not in the order of use.
    std::vector<Control> used;
    {
        std::lock_guard lock(panelLock_);
        for (const Control& c : controls_)
            if (triggered_.count(c.name)) used.push_back(c);
        triggered_.clear();
    }
    for (const Control& c : used) {
        switch (c.type) {
            case 0: flashWindow_->setFlashParamBoolVal(c.index, c.value.toBool()); break;
            case 1: flashWindow_->setEventForFlashParam(c.index); break;
            case 10: flashWindow_->setFlashParamFloatVal(c.index, c.value.toDouble()); break;
            case 100: flashWindow_->setFlashParamStringVal(c.index, c.value.toString()); break;
            default: break;
        }
    }
}

// ---- rendering and size ----

Ref<KXBuffer> FlashHolder::allocAndRenderBuffer() {
    if (deleted_) return nullptr;
    std::lock_guard lock(renderLock_);
    if (!flashWindow_) return nullptr;
    dumpUIItemsToFlash();
    Ref<KXBuffer> buffer = flashWindow_->allocAndSafelyGetBuffer();
    if (buffer) buffer->setFlipped(false);
    return buffer;
}

void FlashHolder::setSize(gfx::Size size) {
    if (deleted_) {
        KXLog("\t\terr: bailing, deleted, %s", "-[FlashHolder setSize:]");
        return;
    }
    if (!(size.width >= 1) || !(size.height >= 1)) return;
    {
        std::lock_guard lock(renderLock_);
        // Kept even without a client: the next useFile makes the client at this size.
        size_ = size;
        if (flashWindow_)
            flashWindow_->setSize(size);
        else
            KXLog("\t\tERR: can't set size, flashWindow nil, %s", "-[FlashHolder setSize:]");
    }
    // Every control fires again, so the renderer gets every value (and event) once more.
    std::lock_guard lock(panelLock_);
    for (const Control& c : controls_) triggered_.insert(c.name);
}
