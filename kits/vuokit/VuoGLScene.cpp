/*
 * Drives one composition for a host: it fetches a build from VuoCache, starts a Runner on it,
 * passes input values, images and size in, and returns a picture or published outputs. useFile
 * drops the old runner and asks for a build, and _cachedItemAvailable installs the new runner when
 * that build arrives. Inputs set by the host wait in inputVals_ and inputImages_ until a render
 * call fires them into the runner. propLock_ guards the file, composition and size, runnerLock_
 * the runner and waiting inputs, outLock_ the names of changed outputs. propLock_ may be taken
 * while runnerLock_ is held, but not the other way round.
 */
#include "kits/vuokit/VuoGLScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "kits/glkit/GLKitResources.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Context.h"

namespace {
std::mutex& contextLock() {
    static std::mutex lock;
    return lock;
}
Ref<gl::Context>& contextSlot() {
    static Ref<gl::Context> context;
    return context;
}

// The steady clock does not jump when the system time is changed, so the elapsed time sent to a
// composition cannot run backwards.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Whether a value is of the kind a port of this type takes.
bool fits(int64_t type, const KXVuoValue& v) {
    // Numbers and booleans are accepted for each other, and setValueForInputKey converts them
    // afterwards. Image and Undefined fall to the default and are refused.
    switch (type) {
        case KXVuoPortTypeReal:
        case KXVuoPortTypeInteger: return std::holds_alternative<double>(v) || std::holds_alternative<bool>(v);
        case KXVuoPortTypeBoolean: return std::holds_alternative<bool>(v) || std::holds_alternative<double>(v);
        case KXVuoPortTypeColor: return std::holds_alternative<gfx::ColorValue>(v);
        case KXVuoPortTypePoint2D: return std::holds_alternative<gfx::Point>(v);
        case KXVuoPortTypeText: return std::holds_alternative<std::string>(v);
        case KXVuoPortTypeTree: return std::holds_alternative<Value>(v) && std::get<Value>(v).isDictionary();
        case KXVuoPortTypeRealList: return std::holds_alternative<std::vector<double>>(v);
        default: return false;
    }
}

// true counts as 1 and false as 0. The final 0 is for other kinds, which fits has already refused
// for numeric and boolean ports.
double numberOf(const KXVuoValue& v) {
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return 0;
}

// The generator's picture: a grey checkerboard of 8-pixel squares.
Ref<KXBuffer> checkerboard(gfx::Size size) {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    // Written as a negated test so that a NaN side is refused as well.
    if (!pool || !(size.width >= 1 && size.height >= 1)) return nullptr;
    Ref<KXBuffer> buffer = pool->allocBGRTexSized(size);
    if (!buffer) return nullptr;
    // Fractions are cut off: a width of 640.5 gives 640 columns of four bytes each.
    const size_t w = size_t(size.width), h = size_t(size.height);
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            // Pixel (9, 3) lies in squares 1 and 0, an odd sum, and gets 192; pixel (9, 8) lies in
            // squares 1 and 1 and gets 64.
            const uint8_t grey = ((x / 8) + (y / 8)) % 2 ? 192 : 64;
            uint8_t* p = &pixels[(y * w + x) * 4];
            // The three colour bytes are equal, so their order does not matter; the fourth is an
            // opaque alpha.
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    if (!KXBufferPool::pushProperlySizedRAM(pixels.data(), buffer)) return nullptr;
    KXBufferPool::timestampThisBuffer(buffer);
    return buffer;
}
}  // namespace

// The stand-in for the Vuo runner: the composition its build holds and what it was sent.
struct VuoGLScene::Runner {
    // Parsed from the text of the build, so it can differ from the scene's own comp_ if the file
    // was saved between the two reads.
    Ref<KXVuoComposition> comp;
    // Inputs stay from one fire to the next until replaced, and outputs keep the last value
    // published for each port.
    std::map<std::string, KXVuoValue> inputs, outputs;
    std::map<std::string, Ref<KXBuffer>> images;  // per image input port
    // While this is 0 there is no picture to hand out; see outputImage.
    size_t fires = 0;

    // The text comes from the build, while the composition's own path is passed along with it.
    // Gives null when the build cannot be read or parsed.
    static std::shared_ptr<Runner> start(const std::string& build, const std::string& compositionPath) {
        const std::optional<std::string> text = glkit::readTextFile(build);
        if (!text) return nullptr;
        auto runner = std::make_shared<Runner>();
        runner->comp = KXVuoComposition::initWithPathAndText(compositionPath, *text);
        return runner->comp ? runner : nullptr;
    }
    bool hasInput(const std::string& name) const { return comp->inputPortNamed(name) != nullptr; }
};

void VuoGLScene::setGlobalVuoGLContext(const Ref<gl::Context>& context) {
    std::lock_guard lock(contextLock());
    contextSlot() = context;
}

Ref<gl::Context> VuoGLScene::globalVuoGLContext() {
    std::lock_guard lock(contextLock());
    return contextSlot();
}

Ref<VuoGLScene> VuoGLScene::initWithSize(gfx::Size size) {
    // The negated test refuses NaN sides as well as sides below 1.
    if (!(size.width >= 1 && size.height >= 1)) {
        KXLog("\t\terr: %s - BAIL", "-[VuoGLScene initWithSize:]");
        return nullptr;
    }
    Ref<VuoGLScene> scene = makeObject<VuoGLScene>();
    scene->size_ = size;
    // A weak reference, so waiting for the termination notice does not keep the scene alive.
    WeakRef<VuoGLScene> weak = scene;
    scene->terminateToken_ = NotificationCenter::defaultCenter().addObserver("ApplicationWillTerminateNotification",
                                                                             nullptr, [weak](const Notification&) {
                                                                                 if (Ref<VuoGLScene> s = weak.lock())
                                                                                     s->useFile(std::nullopt);
                                                                             });
    return scene;
}

VuoGLScene::~VuoGLScene() {
    if (!deleted_) prepareToBeDeleted();
}

// useFile has to come before deleted_ is set, because it returns at once on a deleted scene and
// the runner would stay.
void VuoGLScene::prepareToBeDeleted() {
    if (deleted_) return;
    useFile(std::nullopt);
    deleted_ = true;
    if (terminateToken_) NotificationCenter::defaultCenter().removeObserver(terminateToken_);
    terminateToken_.reset();
    Object::prepareToBeDeleted();
}

// Switches to another composition, or to none with nullopt. The previous runner and its waiting
// inputs are dropped before the new build is requested, so the scene is not ready to render until
// that build has arrived.
void VuoGLScene::useFile(const std::optional<std::string>& path, bool async) {
    if (deleted_) return;
    {
        std::lock_guard lock(propLock_);
        filePath_ = path;
        // The starting point for the time port, taken when the file is chosen rather than when the
        // runner starts.
        loadDate_ = path ? std::optional<double>(now()) : std::nullopt;
        comp_ = path ? KXVuoComposition::initWithPath(*path) : nullptr;
    }
    bool newProcess = true;
    {
        std::lock_guard lock(runnerLock_);
        // The stand-in runner stops at once: nothing to hand to another queue.
        runner_.reset();
        if (runnerCacheItem_) runnerCacheItem_->returnToCache();
        runnerCacheItem_.reset();
        // Values still waiting were meant for the old composition's ports and must not reach the
        // new one.
        inputVals_.clear();
        inputImages_.clear();
    }
    {
        std::lock_guard lock(propLock_);
        newProcess = runnerNewProcess_;
    }
    if (!path) return;
    if (async) {
        // The completion holds a strong reference, so the scene lives at least until the cache
        // answers.
        Ref<VuoGLScene> self = selfRef<VuoGLScene>();
        auto done = [self](const Ref<VuoCacheItem>& item) { self->_cachedItemAvailable(item); };
        if (newProcess)
            VuoCache::fetchCachedExeForVuoFile(*path, done);
        else
            VuoCache::fetchCachedDylibForVuoFile(*path, done);
        return;
    }
    Ref<VuoCacheItem> item = newProcess ? VuoCache::fetchCachedExeForVuoFileSynchronously(*path)
                                        : VuoCache::fetchCachedDylibForVuoFileSynchronously(*path);
    if (item) _cachedItemAvailable(item);
}

// Installs a runner for a build that has arrived, directly from useFile or later from the cache's
// completion. Much may have changed since the request, so the path, the build kind and the runner
// slot are all checked again.
void VuoGLScene::_cachedItemAvailable(const Ref<VuoCacheItem>& item) {
    const char* const kName = "-[VuoGLScene _cachedItemAvailable:]";
    if (!item || deleted_) return;
    std::optional<std::string> path;
    bool newProcess = true;
    {
        std::lock_guard lock(propLock_);
        path = filePath_;
        newProcess = runnerNewProcess_;
    }
    if (!path) {
        KXLog("\t\terr: the file i should be using is nil, %s", kName);
        return;
    }
    // A cache item carries a path for one kind only. If runnerNewProcess_ was switched after the
    // request, the path looked up here is missing and the item is refused below.
    const std::optional<std::string>& build = newProcess ? item->cachedExePath : item->cachedDylibPath;
    const char* src = item->vuoFilePath ? item->vuoFilePath->c_str() : "(null)";
    {
        std::lock_guard lock(runnerLock_);
        if (runner_) {
            KXLog("\t\terr: runner already exists, %s. src is %s, should be loading %s.  %s",
                  build ? build->c_str() : "(null)", src, path->c_str(), kName);
            return;
        }
    }
    // A late answer for a file the scene has since left is refused here: an item for "a.vuo" is
    // not installed when filePath_ is "b.vuo".
    if (!build || !item->vuoFilePath || *item->vuoFilePath != *path) {
        KXLog("\t\terr: problem with cached path, %s. src is %s, should be loading %s.  %s",
              build ? build->c_str() : "(null)", src, path->c_str(), kName);
        return;
    }
    // Reading and parsing happen without a lock, so the slot is tested once more before the runner
    // goes in.
    std::shared_ptr<Runner> runner = Runner::start(*build, *path);
    {
        // Names noted for the previous composition must not be reported as changes of the new one.
        std::lock_guard out(outLock_);
        outValPortNames_.clear();
        outEventPortNames_.clear();
    }
    bool installed = false;
    {
        std::lock_guard lock(runnerLock_);
        runnerCacheItem_ = item;
        if (runner && !deleted_ && !runner_) {
            runner_ = runner;
            installed = true;
        }
    }
    // _applySize takes runnerLock_ itself, so it runs after the block above has released it. It
    // gives the new runner its size and its first fire.
    if (installed)
        _applySize();
    else
        KXLog("\t\terr: something went wrong, cached path was %s, %s", build->c_str(), kName);
}

// True from the installation of a runner until the next useFile or deletion; during an
// asynchronous fetch it is false.
bool VuoGLScene::readyToRender() const {
    std::lock_guard lock(runnerLock_);
    return !deleted_ && runner_ != nullptr;
}

Ref<KXVuoComposition> VuoGLScene::comp() const {
    std::lock_guard lock(propLock_);
    return comp_;
}

std::optional<std::string> VuoGLScene::filePath() const {
    std::lock_guard lock(propLock_);
    return deleted_ ? std::nullopt : filePath_;
}

gfx::Size VuoGLScene::size() const {
    std::lock_guard lock(propLock_);
    return size_;
}

void VuoGLScene::setSize(gfx::Size size) {
    if (deleted_) return;
    bool changed = false;
    {
        std::lock_guard lock(propLock_);
        // Setting the same size again does not fire the composition.
        changed = size != size_;
        size_ = size;
    }
    if (changed) _applySize();
}

bool VuoGLScene::runnerNewProcess() const {
    std::lock_guard lock(propLock_);
    return runnerNewProcess_;
}

// Choose this before useFile, which reads it to request an executable or a library. A runner
// already installed is not restarted.
void VuoGLScene::setRunnerNewProcess(bool flag) {
    std::lock_guard lock(propLock_);
    runnerNewProcess_ = flag;
}

// Sends the scene's size to the width and height ports and fires once. The two sides are handled
// separately, so a composition lacking one port still gets the other. Without a runner or
// composition nothing happens, and the size goes out when a runner is installed.
void VuoGLScene::_applySize() {
    // comp, size and filePath each take propLock_, so their results are gathered before
    // runnerLock_.
    const Ref<KXVuoComposition> c = comp();
    const gfx::Size s = size();
    const std::string file = filePath().value_or("(null)");
    std::lock_guard lock(runnerLock_);
    if (!runner_ || !c) return;
    const std::pair<const char*, std::pair<Ref<KXVuoCompositionPort>, double>> sides[] = {
        {"width", {c->runnerWidthPort(), s.width}}, {"height", {c->runnerHeightPort(), s.height}}};
    for (const auto& [what, side] : sides) {
        const auto& [port, extent] = side;
        if (!port) {
            KXLog("\t\terr: no %s port name, %s - %s", what, "-[VuoGLScene _applySize]", file.c_str());
            continue;
        }
        if (!runner_->hasInput(port->portName())) {
            KXLog("\t\terr: no %s port, %s - %s", what, "-[VuoGLScene _applySize]", file.c_str());
            continue;
        }
        // An Integer port gets 640 for a width of 640.7, a port of another type gets 640.7. The
        // value goes straight into the runner instead of waiting in inputVals_.
        runner_->inputs[port->portName()] = port->portType() == KXVuoPortTypeInteger ? std::trunc(extent) : extent;
    }
    ++runner_->fires;
}

// Queues a value for the next fire after checking it against the port's type. Without a runner,
// with an empty or unknown key, or with a value of the wrong kind, the call is dropped.
void VuoGLScene::setValueForInputKey(const KXVuoValue& value, const std::string& key) {
    const Ref<KXVuoComposition> c = comp();
    const Ref<KXVuoCompositionPort> port = c ? c->inputPortNamed(key) : nullptr;
    const int64_t type = port ? port->portType() : KXVuoPortTypeUndefined;
    std::lock_guard lock(runnerLock_);
    if (!runner_ || key.empty() || !runner_->hasInput(key)) return;
    if (type == KXVuoPortTypeUndefined) {
        KXLog("ERR: bailing, can't call %s for an undefined port type", "-[VuoGLScene setValue:forInputKey:]");
        return;
    }
    if (type == KXVuoPortTypeImage) {
        KXLog("ERR: bailing, can't call %s for an image", "-[VuoGLScene setValue:forInputKey:]");
        return;
    }
    if (!fits(type, value)) return;
    // Integer turns 3.9 into 3 and -3.9 into -3, Real turns true into 1, and Boolean turns 0.5
    // into true. Other types pass unchanged.
    const KXVuoValue sent = type == KXVuoPortTypeInteger   ? KXVuoValue(std::trunc(numberOf(value)))
                            : type == KXVuoPortTypeReal    ? KXVuoValue(numberOf(value))
                            : type == KXVuoPortTypeBoolean ? KXVuoValue(numberOf(value) != 0)
                                                           : value;
    // Each key has one waiting value: a second set before the next fire overwrites the first and
    // keeps its place in the order.
    auto it = std::find_if(inputVals_.begin(), inputVals_.end(), [&](const auto& e) { return e.first == key; });
    if (it != inputVals_.end())
        it->second = sent;
    else
        inputVals_.emplace_back(key, sent);
}

void VuoGLScene::setBufferForInputImageKey(const Ref<KXBuffer>& buffer, const std::string& key) {
    const Ref<KXVuoComposition> c = comp();
    const Ref<KXVuoCompositionPort> port = c ? c->inputPortNamed(key) : nullptr;
    std::lock_guard lock(runnerLock_);
    // A null buffer is ignored, so it does not clear an image set earlier.
    if (!runner_ || !buffer || !port || port->portType() != KXVuoPortTypeImage) return;
    inputImages_[key] = buffer;
}

// The caller holds runnerLock_, since runner_ is used here without locking. False means the
// composition has no time port or no file is loaded, and nothing was sent.
bool VuoGLScene::queueTime() {
    const Ref<KXVuoComposition> c = runner_ ? runner_->comp : nullptr;
    std::optional<double> loaded;
    {
        std::lock_guard lock(propLock_);
        loaded = loadDate_;
    }
    if (!c || !c->runnerTimePort() || !loaded) return false;
    // A file chosen at 100.0 and rendered at 102.5 gets 2.5 seconds.
    runner_->inputs[c->runnerTimePort()->portName()] = now() - *loaded;
    return true;
}

// The caller holds runnerLock_. Moves the waiting values and images into the runner and counts one
// fire; ports with nothing waiting keep what they got before.
void VuoGLScene::sendAndFire() {
    if (!runner_) return;
    for (auto& [key, value] : inputVals_) runner_->inputs[key] = std::move(value);
    inputVals_.clear();
    for (auto& [key, image] : inputImages_) runner_->images[key] = std::move(image);
    inputImages_.clear();
    ++runner_->fires;
    // Logged once per scene, not once per frame.
    if (!loggedStandIn_) {
        loggedStandIn_ = true;
        KXLog("Vuo: no Vuo runtime here, %s renders a stand-in picture", runner_->comp->fileName().c_str());
    }
}

// Sends the time and waiting inputs, fires, and returns the resulting picture. With a composition
// but no runner yet, it reaches outputImage, which gives null.
Ref<KXBuffer> VuoGLScene::allocAndRenderABuffer() {
    if (deleted_) {
        KXLog("\t\terr: bailing immediately, %s", "-[VuoGLScene allocAndRenderABuffer]");
        return nullptr;
    }
    if (!comp()) {
        KXLog("\t\terr: bailing, localComp nil, %s", "-[VuoGLScene allocAndRenderABuffer]");
        return nullptr;
    }
    {
        // The block ends before outputImage, which locks runnerLock_ again.
        std::lock_guard lock(runnerLock_);
        if (runner_) {
            queueTime();
            sendAndFire();
        }
    }
    return outputImage();
}

// Fires without returning a picture; allocABuffer collects it afterwards without firing again.
// Together they do the work of allocAndRenderABuffer in two steps.
void VuoGLScene::startRendering() {
    if (deleted_ || !comp()) return;
    std::lock_guard lock(runnerLock_);
    if (!runner_) return;
    queueTime();
    sendAndFire();
}

Ref<KXBuffer> VuoGLScene::allocABuffer() {
    if (deleted_ || !comp()) return nullptr;
    return outputImage();
}

// Runs one frame through an image filter. A composition that is not a filter gives the frame back
// unchanged, whereas a filter whose runner is not there yet gives null.
Ref<KXBuffer> VuoGLScene::runFilterOnFrame(const Ref<KXBuffer>& frame) {
    if (deleted_ || !frame) return nullptr;
    const Ref<KXVuoComposition> c = comp();
    if (!c || !c->conformsToVuoProtocol(KXVuoProtocolImageFilter)) return frame;
    {
        // The time, the image and the fire go in under one lock, so another thread cannot replace
        // the frame in between.
        std::lock_guard lock(runnerLock_);
        if (!runner_) return nullptr;
        queueTime();
        inputImages_[c->runnerImageInputPort()->portName()] = frame;
        sendAndFire();
    }
    return outputImage();
}

// For an image filter the picture is the last image sent to its input port; for other compositions
// with an image output it is a new checkerboard of the scene's size.
Ref<KXBuffer> VuoGLScene::outputImage() {
    {
        std::lock_guard lock(runnerLock_);
        const Ref<KXVuoComposition> c = runner_ ? runner_->comp : nullptr;
        // No image output port, or no fire yet, means no picture. The fire from _applySize counts
        // too, so a generator can have one before the first render call.
        if (!c || !c->runnerImageOutputPort() || runner_->fires == 0) return nullptr;
        if (c->conformsToVuoProtocol(KXVuoProtocolImageFilter)) {
            // Null until an image has been fired into the filter's input port.
            const auto it = runner_->images.find(c->runnerImageInputPort()->portName());
            return it == runner_->images.end() ? nullptr : it->second;
        }
    }
    return checkerboard(size());
}

// Returns the last value published for the port and leaves it there, so repeated calls give the
// same result. Unknown ports and ports without a value yet give nullopt.
std::optional<KXVuoValue> VuoGLScene::valueForOutputKey(const std::string& key) {
    const Ref<KXVuoComposition> c = comp();
    const Ref<KXVuoCompositionPort> port = c ? c->outputPortNamed(key) : nullptr;
    if (!port) return std::nullopt;
    if (port->portType() == KXVuoPortTypeUndefined) {
        KXLog("ERR: bailing, can't call %s for an undefined port type", "-[VuoGLScene allocValueForOutputKey:]");
        return std::nullopt;
    }
    std::lock_guard lock(runnerLock_);
    if (!runner_) return std::nullopt;
    const auto it = runner_->outputs.find(key);
    if (it == runner_->outputs.end()) return std::nullopt;
    return it->second;
}

// Takes an output from the runner: a value is stored and its name noted, while nullopt is an event
// without a value and leaves the stored one as it was.
void VuoGLScene::runnerPublishOutput(const std::string& key, const std::optional<KXVuoValue>& value) {
    {
        std::lock_guard lock(runnerLock_);
        if (!runner_ || !runner_->comp->outputPortNamed(key)) return;
        if (value) runner_->outputs[key] = *value;
    }
    // The name is noted after the value is stored, so a host that sees the name finds the value.
    // runnerLock_ is released by now and is not held together with outLock_.
    if (value)
        runnerDelegateReceivedValForOutputKey(key);
    else
        runnerDelegateReceivedEventForOutputKey(key);
}

void VuoGLScene::runnerDelegateReceivedValForOutputKey(const std::string& key) {
    if (deleted_ || key.empty()) return;
    std::lock_guard lock(outLock_);
    // A port that publishes ten times between two collections is listed once, in the place of its
    // first publication.
    if (std::find(outValPortNames_.begin(), outValPortNames_.end(), key) == outValPortNames_.end())
        outValPortNames_.push_back(key);
}

void VuoGLScene::runnerDelegateReceivedEventForOutputKey(const std::string& key) {
    if (deleted_ || key.empty()) return;
    std::lock_guard lock(outLock_);
    if (std::find(outEventPortNames_.begin(), outEventPortNames_.end(), key) == outEventPortNames_.end())
        outEventPortNames_.push_back(key);
}

std::vector<std::string> VuoGLScene::copyAndClearOutValPortNames() {
    std::lock_guard lock(outLock_);
    // Taking the list and emptying it happen under one lock, so a name added at the same moment is
    // either in this result or in the next.
    return std::exchange(outValPortNames_, {});
}

std::vector<std::string> VuoGLScene::copyAndClearOutEventPortNames() {
    std::lock_guard lock(outLock_);
    return std::exchange(outEventPortNames_, {});
}

void VuoGLScene::runnerDelegateLostContactWithComposition() {
    if (deleted_) return;
    const Ref<KXVuoComposition> c = comp();
    KXLog("\t\terr: %s, file was %s", "-[VuoGLScene runnerDelegateLostContactWithComposition]",
          c ? c->fileName().c_str() : "(null)");
    // Drops the composition as well as the runner, so the scene stays empty until the host calls
    // useFile again. The file name is logged above because this clears it.
    useFile(std::nullopt);
}

// A copy of what the runner has received; values still waiting for the next fire are not in it.
std::map<std::string, KXVuoValue> VuoGLScene::runnerInputValues() const {
    std::lock_guard lock(runnerLock_);
    return runner_ ? runner_->inputs : std::map<std::string, KXVuoValue>{};
}

std::map<std::string, Ref<KXBuffer>> VuoGLScene::runnerInputImages() const {
    std::lock_guard lock(runnerLock_);
    return runner_ ? runner_->images : std::map<std::string, Ref<KXBuffer>>{};
}

// Starts again from 0 with each new runner and includes the fires made by _applySize.
size_t VuoGLScene::runnerFireCount() const {
    std::lock_guard lock(runnerLock_);
    return runner_ ? runner_->fires : 0;
}
