/*
 * Runs the client's end of the renderer link: it starts the service, sends it requests and takes
 * in its answers. The wanted size, file and values are stored here before they are sent, so a
 * request made without a link isn't lost but goes out with sendEstablish and replay after a
 * reconnect. A generation number ties each end handler and retry timer to its own link, so late
 * ones from an older link do nothing. Requests don't wait for answers, except
 * getFlashParameterArray, which blocks until the list arrives or time runs out.
 */
#include "app/players/sources/flash/OffscreenViewWindowXPCRemote.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>

#include "app/players/sources/flash/OffscreenViewWindowXPCProtocol.h"
#include "kits/glkit/ffgl/FFGLServiceProtocol.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Surface.h"
#include "platform/ipc/ServiceProcess.h"

using namespace ovwxpc;

namespace {

// Seconds on the steady clock, so a change of the system time can't distort how long a link seems
// to have lasted.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The lock and the connector are allocated once and not freed, so they stay usable by threads
// still running while the program exits. connector() is to be called with this lock held.
std::mutex& connectorLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
OffscreenViewWindowXPCRemote::Connector& connector() {
    static auto* c = new OffscreenViewWindowXPCRemote::Connector;
    return *c;
}

// An empty link reports a failed launch. The process is returned as owner so that killConnection
// can find and terminate it.
OffscreenViewWindowXPCRemote::Link launchService(const std::string& serviceName) {
    Ref<ipc::ServiceProcess> process = ipc::ServiceProcess::launch(ipc::ServiceProcess::pathForService(serviceName));
    if (!process) return {};
    return {process->connection(), process};
}

Value fileMessage(const std::string& path) {
    return Value::dictionary({{kMsgKey, Value(kUseFlashFile)}, {kPathKey, Value(path)}});
}

// Sizes the service accepts: whole sides of 1 ... kMaxSide.
gfx::Size clampSize(gfx::Size s) {
    // Rounds first and then limits: 320.4 gives 320, 0 gives 1 and 20000 gives 16384. NaN and
    // infinity give 1, so checkMessage accepts any size made here.
    auto side = [](double d) { return std::isfinite(d) ? std::clamp(std::round(d), 1.0, double(kMaxSide)) : 1.0; };
    return {side(s.width), side(s.height)};
}

}  // namespace

void OffscreenViewWindowXPCRemote::setConnector(Connector c) {
    std::lock_guard lock(connectorLock());
    connector() = std::move(c);
}

Ref<OffscreenViewWindowXPCRemote> OffscreenViewWindowXPCRemote::createWithContentMode(int64_t contentMode,
                                                                                      const std::string& serviceName,
                                                                                      gfx::Size size) {
    return initWithContentMode(contentMode, serviceName, nullptr, 0, size);
}

Ref<OffscreenViewWindowXPCRemote> OffscreenViewWindowXPCRemote::initWithContentMode(
    int64_t contentMode, const std::string& serviceName, const Ref<Object>&, int64_t uploadMode, gfx::Size size) {
    if (serviceName.empty()) return nullptr;
    Ref<OffscreenViewWindowXPCRemote> client =
        makeObject<OffscreenViewWindowXPCRemote>(contentMode, serviceName, uploadMode, clampSize(size));
    // Connecting has to wait until a Ref owns the object, because the handlers take a weak
    // reference to it.
    client->establishConnection();
    return client;
}

OffscreenViewWindowXPCRemote::OffscreenViewWindowXPCRemote(int64_t contentMode, const std::string& serviceName,
                                                           int64_t uploadMode, gfx::Size size)
    : contentMode_(contentMode), uploadMode_(uploadMode), serviceName_(serviceName), flashViewSize_(size) {}

OffscreenViewWindowXPCRemote::~OffscreenViewWindowXPCRemote() { prepareToBeDeleted(); }

// The exchange lets only the first call through, so the destructor may repeat an explicit call.
// deleted_ is set before the notify, because a waiter in getFlashParameterArray tests it on
// waking.
void OffscreenViewWindowXPCRemote::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    killConnection();
    {
        std::lock_guard lock(bufferLock_);
        bufferIOSurface_ = nullptr;
    }
    paramsArrived_.notify_all();
    Object::prepareToBeDeleted();
}

// ---- the link ----

void OffscreenViewWindowXPCRemote::establishConnection() {
    if (deleted_) return;
    killConnection();
    Connector make;
    {
        std::lock_guard lock(connectorLock());
        // Copied under the lock and run outside it, so a slow launch doesn't block setConnector.
        make = connector();
    }
    std::string name = serviceName();
    Link link = make ? make(name) : launchService(name);
    if (!link.connection) {
        KXLog("\t\terr: conn nil in %s, serviceName was %s", "-[OffscreenViewWindowXPCRemote establishConnection]",
              name.c_str());
        // Counts as a failed link: retried with the back-off.
        uint64_t generation;
        {
            std::lock_guard lock(connLock_);
            generation = ++generation_;
        }
        linkEnded(generation);
        return;
    }
    uint64_t generation;
    {
        std::lock_guard lock(connLock_);
        generation = ++generation_;
        link_ = link;
        connEstablished_ = false;
    }
    // The handlers hold the client weakly: a client lives as long as its owner keeps it.
    WeakRef<OffscreenViewWindowXPCRemote> weak = weakSelf<OffscreenViewWindowXPCRemote>();
    // Both handlers are in place before resume, so that no early message or end is missed. The end
    // handler carries this link's generation, by which linkEnded tells it from a later link.
    link.connection->setMessageHandler([weak](const Value& message, std::vector<ipc::UniqueFd>& fds) {
        if (Ref<OffscreenViewWindowXPCRemote> self = weak.lock()) self->handleMessage(message, fds);
    });
    link.connection->setEndHandler([weak, generation] {
        if (Ref<OffscreenViewWindowXPCRemote> self = weak.lock()) self->linkEnded(generation);
    });
    link.connection->resume();
    sendEstablish();
}

void OffscreenViewWindowXPCRemote::sendEstablish() {
    const gfx::Size s = size();
    Value m = sizeMessage(kEstablish, s);
    m.set(kContentModeKey, Value(contentMode_));
    m.set(kUploadModeKey, Value(uploadMode_));
    send(m);
}

// The link is taken out under connLock_ but ended after its release, since the end handler needs
// the same lock. An owner that isn't a ServiceProcess is merely released.
void OffscreenViewWindowXPCRemote::killConnection() {
    Link old;
    {
        std::lock_guard lock(connLock_);
        connEstablished_ = false;
        ++generation_;  // the old link's end is not a failure
        old = std::move(link_);
        link_ = {};
    }
    if (old.connection) old.connection->invalidate();
    if (auto process = std::dynamic_pointer_cast<ipc::ServiceProcess>(old.owner)) process->terminate();
}

// Counts a failure and plans the next attempt. With the base delay of 0.25 s the waits are 0.25,
// 0.5, 1, 2 and 4 s, and the sixth failure in a row gives up. A link established for at least
// kStableLinkSeconds resets the count first, so its end counts as failure 1.
void OffscreenViewWindowXPCRemote::linkEnded(uint64_t generation) {
    if (deleted_) return;
    int failures;
    {
        std::lock_guard lock(connLock_);
        if (generation != generation_) return;
        if (connEstablished_ && now() - establishedAt_ >= kStableLinkSeconds) failures_ = 0;
        connEstablished_ = false;
        failures = ++failures_;
    }
    const std::string name = serviceName();
    KXLog("ERR: %s/%s invalidation handler", className().c_str(), name.c_str());
    if (failures > kMaxReconnects) {
        KXLog("\t\terr: %s/%s gave up reconnecting after %d failures", className().c_str(), name.c_str(),
              kMaxReconnects);
        gaveUp_ = true;
        return;
    }
    const double delay = reconnectBaseDelay_.load() * std::pow(2.0, failures - 1);
    WeakRef<OffscreenViewWindowXPCRemote> weak = weakSelf<OffscreenViewWindowXPCRemote>();
    dispatch::after(delay, dispatch::global(), [weak, generation] {
        Ref<OffscreenViewWindowXPCRemote> self = weak.lock();
        if (!self || self->deleted_) return;
        {
            std::lock_guard lock(self->connLock_);
            if (self->generation_ != generation) return;  // reconnected or killed meanwhile
        }
        // The establish message goes out before the replayed file and values. If this attempt
        // fails too, replay sends nothing, and the next retry repeats both steps.
        self->establishConnection();
        self->replay();
    });
}

// Only the file and values are repeated, as sendEstablish already carries the size. The parameter
// list survives a lost link, so the values can be matched to their types at once; they are sent
// again when the service reports the file loaded.
void OffscreenViewWindowXPCRemote::replay() {
    std::string path;
    Value vals;
    {
        std::lock_guard lock(flashLock_);
        path = flashViewFilePath_;
        vals = flashViewVals_;
    }
    if (contentMode_ != 2) return;
    send(fileMessage(path));
    _pushValsToFlashView(vals);
}

// False without a link: the message is dropped, not queued. The connection is held by a Ref, so a
// concurrent killConnection can't destroy it during the send.
bool OffscreenViewWindowXPCRemote::send(const Value& message) {
    Ref<ipc::Connection> connection;
    {
        std::lock_guard lock(connLock_);
        connection = link_.connection;
    }
    return connection && connection->send(message);
}

bool OffscreenViewWindowXPCRemote::connEstablished() const {
    std::lock_guard lock(connLock_);
    return connEstablished_;
}

std::string OffscreenViewWindowXPCRemote::serviceName() const {
    std::lock_guard lock(connLock_);
    return serviceName_;
}

// ---- what the service sends ----

void OffscreenViewWindowXPCRemote::handleMessage(const Value& message, std::vector<ipc::UniqueFd>& fds) {
    if (deleted_) return;
    Message m;
    if (!checkMessage(message, &m)) {
        KXLog("\t\terr: dropped a malformed message from %s in %s", serviceName().c_str(),
              "-[OffscreenViewWindowXPCRemote handleMessage:]");
        return;
    }
    if (m.name == kEstablished) {
        {
            std::lock_guard lock(connLock_);
            connEstablished_ = true;
            establishedAt_ = now();
        }
        const gfx::Size wanted = size();
        // The size may have changed since the establish message was sent, so the service is
        // corrected if its answer differs.
        if (!(m.size == wanted)) send(sizeMessage(kSetSize, wanted));
    } else if (m.name == kFinishedLoading) {
        std::string wanted;
        Value vals;
        {
            std::lock_guard lock(flashLock_);
            wanted = flashViewFilePath_;
            vals = flashViewVals_;
        }
        // An answer for a file no longer wanted: if A and then B were requested, A's answer makes
        // the client ask for B again. Returning here keeps busyLoading_ set, so values stay held
        // back until B has loaded.
        if (!m.path.empty() && m.path != wanted) {
            send(fileMessage(wanted));
            return;
        }
        busyLoading_ = false;
        if (!vals.empty()) _pushValsToFlashView(vals);
    } else if (m.name == kServiceSize) {
        std::lock_guard lock(flashLock_);
        flashViewSize_ = m.size;
    } else if (m.name == kParameterArray) {
        {
            std::lock_guard lock(flashLock_);
            flashViewParamArray_ = m.params;
        }
        paramsArrived_.notify_all();
    } else if (m.name == kRenderedSurface) {
        renderedSurface(m.surfaceID, m.size, m.rowBytes, fds);
    }
    // Bitmap answers are not asked for: frames come as shared memory only.
}

// Replaces the held frame only when a buffer could be made. An identifier for no frame, a
// descriptor count other than one or a failed mapping leaves the previous frame in use.
void OffscreenViewWindowXPCRemote::renderedSurface(uint64_t surfaceID, gfx::Size size, int rowBytes,
                                                   std::vector<ipc::UniqueFd>& fds) {
    if (isNoFrameID(surfaceID)) return;
    Ref<KXBuffer> buffer;
    if (fds.size() == 1) {
        Ref<gl::Surface> surface =
            gl::Surface::openSharedMemory(fds[0].get(), int(size.width), int(size.height), rowBytes);
        ffglservice::FrameInfo info{int(size.width), int(size.height), rowBytes, false};
        buffer = ffglservice::bufferForSharedSurface(surface, info, KXBufferPool::globalKXBufferPool());
    }
    if (!buffer) {
        KXLog("\t\terr: couldn't make buffer from IOSurfaceID %lu in %s", (unsigned long)surfaceID,
              "-[OffscreenViewWindowXPCRemote _renderedIOSurfaceID:]");
        return;
    }
    std::lock_guard lock(bufferLock_);
    bufferIOSurface_ = buffer;
}

// ---- what the client asks ----

gfx::Size OffscreenViewWindowXPCRemote::size() const {
    std::lock_guard lock(flashLock_);
    return flashViewSize_;
}

void OffscreenViewWindowXPCRemote::setSize(gfx::Size requested) {
    const gfx::Size s = clampSize(requested);
    {
        std::lock_guard lock(flashLock_);
        flashViewSize_ = s;
    }
    send(sizeMessage(kSetSize, s));
}

void OffscreenViewWindowXPCRemote::useFlashFile(const std::string& path) {
    if (contentMode_ != 2 || deleted_) return;
    {
        std::lock_guard lock(flashLock_);
        flashViewFilePath_ = path;
        // Values are keyed by parameter index, which means something only within one file, so list
        // and values go together. A null list also makes getFlashParameterArray ask again.
        flashViewParamArray_ = Value();
        flashViewVals_ = Value::dictionary();
    }
    bool linked;
    {
        std::lock_guard lock(connLock_);
        linked = bool(link_.connection);
    }
    if (!linked) return;
    // Set before sending: the answer comes on another thread, and setting the flag afterwards
    // could overwrite its reset and hold values back for good.
    busyLoading_ = true;
    send(fileMessage(path));
}

// Don't call this on the connection's reader thread: the answer is handled there, so the wait
// could only time out. An empty list counts as an answer and ends the wait; deletion ends it with
// null.
Value OffscreenViewWindowXPCRemote::getFlashParameterArray() {
    if (contentMode_ != 2) return Value();
    {
        std::lock_guard lock(flashLock_);
        if (flashViewParamArray_.isArray()) return flashViewParamArray_;
    }
    send(Value::dictionary({{kMsgKey, Value(kGetParameterArray)}}));
    std::unique_lock lock(flashLock_);
    if (paramsArrived_.wait_for(lock, std::chrono::duration<double>(kParameterWaitSeconds),
                                [&] { return flashViewParamArray_.isArray() || deleted_.load(); }) &&
        flashViewParamArray_.isArray())
        return flashViewParamArray_;
    KXLog("\t\terr: waited too long for flash param array, bailing");
    return Value();
}

void OffscreenViewWindowXPCRemote::remember(int32_t index, const Value& value) {
    std::lock_guard lock(flashLock_);
    flashViewVals_.set(std::to_string(index), value);
}

// Events aren't remembered, so a rebuilt link doesn't fire them a second time.
void OffscreenViewWindowXPCRemote::setEventForFlashParam(int32_t index) {
    if (contentMode_ != 2) return;
    send(Value::dictionary({{kMsgKey, Value(kSetEvent)}, {kIndexKey, Value(index)}}));
}

void OffscreenViewWindowXPCRemote::setFlashParamFloatVal(int32_t index, double value) {
    if (contentMode_ != 2 || !std::isfinite(value)) return;
    remember(index, Value(value));
    send(Value::dictionary({{kMsgKey, Value(kSetFloat)}, {kIndexKey, Value(index)}, {kValueKey, Value(value)}}));
}

void OffscreenViewWindowXPCRemote::setFlashParamBoolVal(int32_t index, bool value) {
    if (contentMode_ != 2) return;
    remember(index, Value(value));
    send(Value::dictionary({{kMsgKey, Value(kSetBool)}, {kIndexKey, Value(index)}, {kValueKey, Value(value)}}));
}

void OffscreenViewWindowXPCRemote::setFlashParamStringVal(int32_t index, const std::string& value) {
    if (contentMode_ != 2) return;
    remember(index, Value(value));
    send(Value::dictionary({{kMsgKey, Value(kSetString)}, {kIndexKey, Value(index)}, {kValueKey, Value(value)}}));
}

Value OffscreenViewWindowXPCRemote::flashViewVals() const {
    std::lock_guard lock(flashLock_);
    return flashViewVals_;
}

// While a file loads, the given dictionary replaces the remembered values as a whole. Otherwise
// each value is sent and remembered singly, and the other remembered ones stay.
void OffscreenViewWindowXPCRemote::pushValsToFlashView(const Value& values) {
    if (deleted_ || !values.isDictionary() || values.empty()) return;
    if (busyLoading_) {
        std::lock_guard lock(flashLock_);
        flashViewVals_ = values;
        return;
    }
    _pushValsToFlashView(values);
}

// Sends each value by the type its parameter has in the received list, and passes over indexes
// that aren't listed, so before the list arrives nothing is sent. Type 1 has no value to send.
// Call it without flashLock_, which the lookup and the setters take themselves.
void OffscreenViewWindowXPCRemote::_pushValsToFlashView(const Value& values) {
    if (deleted_ || !values.isDictionary()) return;
    for (const auto& [key, value] : values.asDictionary()) {
        // Lets a minus sign through, but attribDictForParam then rejects negative indexes, so a
        // key such as "-1" sends nothing.
        if (key.empty() || key.find_first_not_of("-0123456789") != std::string::npos) continue;
        const int64_t i = Value(key).toInt(-1);
        const Value attributes = attribDictForParam(i);
        if (!attributes.isDictionary()) continue;
        switch (attributes["type"].toInt(-1)) {
            case 100: setFlashParamStringVal(int32_t(i), value.toString()); break;
            case 10: {
                // As a single-precision number; beyond its range the nearest it holds.
                const double d = std::clamp(value.toDouble(), -double(FLT_MAX), double(FLT_MAX));
                // Clamping turns 1e39 and infinity into FLT_MAX, while NaN passes through it and
                // is dropped here.
                if (std::isfinite(d)) setFlashParamFloatVal(int32_t(i), double(float(d)));
                break;
            }
            case 0: setFlashParamBoolVal(int32_t(i), value.toBool()); break;
            default: break;
        }
    }
}

Value OffscreenViewWindowXPCRemote::attribDictForParam(int64_t index) const {
    if (index < 0) return Value();
    std::lock_guard lock(flashLock_);
    for (const Value& p : flashViewParamArray_.asArray())
        if (p["index"].toInt(-1) == index) return p;
    return Value();
}

Ref<KXBuffer> OffscreenViewWindowXPCRemote::allocAndSafelyGetBuffer() {
    // Taken before asking: the answer to this request is the next call's frame.
    Ref<KXBuffer> latest;
    {
        std::lock_guard lock(bufferLock_);
        // The held frame isn't used up by a call, so callers get the same picture again until a
        // newer one arrives.
        latest = bufferIOSurface_ ? bufferIOSurface_->copy() : nullptr;
    }
    send(Value::dictionary({{kMsgKey, Value(kRenderSurface)}}));
    return latest;
}
