/*
 * Drives one helper process over a connection and turns its asynchronous answers into a blocking
 * render call. Parameter values are only collected under propertyLock_; renderAFrame sends the
 * collected set and waits on avCond_ until the connection's thread delivers the answer through
 * received. connLock_ guards the process and its generation number, avLock_ the render result, and
 * where both are held connLock_ is taken first. A host calls _createConnection to get the first
 * helper; after a loss, loadFileAtPath and renderAFrame start the next one themselves.
 */
#include "kits/glkit/ffgl/FFGLPluginRemote.h"

#include <sys/wait.h>

#include <chrono>

#include "kits/glkit/ffgl/FFGLPluginUniversal.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gl/Surface.h"

using namespace ffglservice;

const char* const kFFGLPluginRemoteXPCFinishedLoading = "kFFGLPluginRemoteXPCFinishedLoading";

Ref<FFGLPluginRemote> FFGLPluginRemote::make() {
    FFGLPluginUniversal::inProcessPlugins();  // the catalogue exists before any report
    return makeObject<FFGLPluginRemote>();
}

void FFGLPluginRemote::setServiceExecutable(const std::string& path) {
    std::lock_guard guard(propertyLock_);
    executable_ = path;
}

// Sequence numbers start at 1, which leaves 0 free to mean that none was given. Without a helper
// the message is dropped, not queued; restoreState later rebuilds what a new helper needs.
bool FFGLPluginRemote::send(Value message, int64_t seq) {
    message.set(kSeqKey, seq ? seq : nextSeq());
    std::lock_guard guard(connLock_);
    return process_ && process_->connection()->send(message);
}

// With a helper already running this changes nothing and returns true. A failed launch leaves
// wantsReconnect_ as it was, so after a loss the next load or render tries again.
bool FFGLPluginRemote::_createConnection() {
    if (deleted_) return false;
    std::string executable;
    {
        std::lock_guard guard(propertyLock_);
        executable = executable_.empty() ? ipc::ServiceProcess::pathForService(kServiceName) : executable_;
    }
    std::lock_guard guard(connLock_);
    if (process_) return true;
    Ref<ipc::ServiceProcess> process = ipc::ServiceProcess::launch(executable);
    if (!process) return false;
    // Both handlers carry this number, and anything from a connection whose number is no longer
    // current is ignored. If helper 1 is killed the counter moves to 2, and the next launch gets
    // 3.
    const uint64_t generation = ++generation_;
    // This object holds the process and, through it, the connection, so a strong reference inside
    // the handlers would form a cycle and keep the object alive.
    WeakRef<FFGLPluginRemote> weak = weakSelf<FFGLPluginRemote>();
    const Ref<ipc::Connection>& conn = process->connection();
    conn->setMessageHandler([weak, generation](const Value& message, std::vector<ipc::UniqueFd>& fds) {
        if (Ref<FFGLPluginRemote> self = weak.lock()) self->received(generation, message, fds);
    });
    conn->setEndHandler([weak, generation] {
        if (Ref<FFGLPluginRemote> self = weak.lock()) self->connectionEnded(generation);
    });
    process_ = process;
    wantsReconnect_ = false;
    // Messages may flow only now that the handlers and process_ are in place; otherwise an early
    // one, such as the catalogue report, could be lost.
    conn->resume();
    return true;
}

void FFGLPluginRemote::_killConnection() {
    Ref<ipc::ServiceProcess> process;
    {
        std::lock_guard guard(connLock_);
        process = std::move(process_);
        ++generation_;  // whatever the old helper still says is dropped
        connTimeoutCount_ = 0;
        wantsReconnect_ = !deleted_;
    }
    // Done after connLock_ is released, because received and connectionEnded need that lock on the
    // connection's thread.
    if (process) process->prepareToBeDeleted();
}

void FFGLPluginRemote::connectionEnded(uint64_t generation) {
    Ref<ipc::ServiceProcess> process;
    {
        std::lock_guard guard(connLock_);
        // An end caused by _killConnection carries an outdated generation and stops here, so it is
        // neither logged nor counted as a failure.
        if (generation != generation_) return;
        process = std::move(process_);
        ++generation_;
        wantsReconnect_ = !deleted_;
    }
    {
        // Ends a render waiting for this helper.
        std::lock_guard guard(avLock_);
        renderComplete_ = true;
    }
    avCond_.notify_all();
    if (!process) return;
    int status = 0;
    if (!process->waitForExit(1.0, &status)) process->terminate();
    if (WIFSIGNALED(status))
        KXLog("\t\terr: FFGL service crashed (signal %d), %s, %s", WTERMSIG(status), "invalidation handler",
              path().c_str());
    else
        KXLog("\t\terr: FFGL service ended (status %d), %s, %s", WEXITSTATUS(status), "invalidation handler",
              path().c_str());
    ++failures_;  // after the report, which watchers of the count may look for
}

// wantsReconnect_ starts false and is set only when a helper has gone away, so a client that was
// never connected stays unconnected. The lock is released before _createConnection, which takes it
// again.
void FFGLPluginRemote::reconnectIfNeeded() {
    bool needed;
    {
        std::lock_guard guard(connLock_);
        needed = wantsReconnect_ && !process_;
    }
    if (needed && _createConnection()) restoreState();
}

// Copies the state under propertyLock_ and sends it without the lock. The fresh load number makes
// a failure report about the earlier load stale. Values go last because the helper checks them
// against the loaded plug-in's parameters. Values not yet rendered stay in rxParamVals_ for the
// next frame.
void FFGLPluginRemote::restoreState() {
    std::string path;
    gfx::Size size;
    Value vals;
    int64_t loadSeq;
    {
        std::lock_guard guard(propertyLock_);
        path = path_;
        size = size_;
        vals = cumulativeParamVals_;
        loadSeq = loadSeq_ = nextSeq();
    }
    send(Value::dictionary({{kMsgKey, kSetSize}, {kWidthKey, size.width}, {kHeightKey, size.height}}));
    send(Value::dictionary({{kMsgKey, kLoadFileAtPath}, {kPathKey, path}}), loadSeq);
    if (!vals.empty()) send(Value::dictionary({{kMsgKey, kSetParamVals}, {kValsKey, vals}}));
}

void FFGLPluginRemote::eject() {
    if (deleted_) return;
    {
        std::lock_guard guard(propertyLock_);
        rxParamVals_.clear();
        cumulativeParamVals_ = Value::dictionary();
        path_.clear();
    }
    send(Value::dictionary({{kMsgKey, kEject}}));
}

void FFGLPluginRemote::loadFileAtPath(const std::string& path, int32_t type) {
    if (deleted_) return;
    reconnectIfNeeded();
    int64_t loadSeq;
    {
        std::lock_guard guard(propertyLock_);
        path_ = path;
        type_ = type;
        rxParamVals_.clear();
        cumulativeParamVals_ = Value::dictionary();
        // Taken under the same lock as the path, so number and path always belong together. After
        // loads numbered 7 and 9, loadSeq_ is 9 and a failure reported for 7 is ignored.
        loadSeq = loadSeq_ = nextSeq();
    }
    send(Value::dictionary({{kMsgKey, kLoadFileAtPath}, {kPathKey, path}}), loadSeq);
}

// The size is stored even when no helper can receive it, and restoreState sends it later. An
// invalid or unchanged size sends nothing.
void FFGLPluginRemote::setSize(gfx::Size s) {
    if (deleted_ || !validSize(s.width, s.height)) return;
    {
        std::lock_guard guard(propertyLock_);
        if (s == size_) return;
        size_ = s;
    }
    send(Value::dictionary({{kMsgKey, kSetSize}, {kWidthKey, s.width}, {kHeightKey, s.height}}));
}

std::string FFGLPluginRemote::path() const {
    std::lock_guard guard(propertyLock_);
    return path_;
}

gfx::Size FFGLPluginRemote::size() const {
    std::lock_guard guard(propertyLock_);
    return size_;
}

// A key holds one pending entry, value or image, so of several calls between two frames only the
// last is sent.
void FFGLPluginRemote::setVal(const Value& value, const std::string& key) {
    if (deleted_ || value.isNull() || key.empty()) return;
    std::lock_guard guard(propertyLock_);
    rxParamVals_[key] = PendingVal{value, nullptr};
}

void FFGLPluginRemote::setVal(const Ref<KXBuffer>& buffer, const std::string& key) {
    if (deleted_ || !buffer || key.empty()) return;
    std::lock_guard guard(propertyLock_);
    rxParamVals_[key] = PendingVal{Value(), buffer};
}

void FFGLPluginRemote::addReceivedValsFromDict(const Value& dict) {
    if (deleted_ || !dict.isDictionary()) return;
    std::lock_guard guard(propertyLock_);
    for (const auto& [key, value] : dict.asDictionary()) rxParamVals_[key] = PendingVal{value, nullptr};
}

void FFGLPluginRemote::renderAFrame() {
    if (deleted_) return;
    reconnectIfNeeded();
    std::map<std::string, PendingVal> frame;
    {
        std::lock_guard guard(propertyLock_);
        frame.swap(rxParamVals_);
    }
    Value vals = Value::dictionary();
    Value images = Value::array();
    std::vector<Ref<gl::Surface>> surfaces;
    std::vector<int> fds;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    for (auto& [key, pending] : frame) {
        // Plain values are also remembered for a later helper. Images are not, so after a restart
        // they have to be set again.
        if (!pending.buffer) {
            vals.set(key, pending.value);
            std::lock_guard guard(propertyLock_);
            cumulativeParamVals_.set(key, pending.value);
            continue;
        }
        FrameInfo info;
        Ref<gl::Surface> surface = sharedSurfaceForBuffer(pending.buffer, pool, &info);
        // images and fds grow together, so the position of an image entry is also that of its
        // descriptor. An image that cannot be shared, or is over the descriptor limit, is left out
        // and the frame still goes ahead.
        if (!surface || fds.size() >= ipc::Connection::kMaxDescriptors) {
            KXLog("\t\tERR: %s, couldn't make string for XPC comm from %s", "renderAFrame",
                  pending.buffer->description().c_str());
            continue;
        }
        images.push_back(Value::dictionary({{"key", key}, {kFrameKey, frameString(info)}}));
        fds.push_back(surface->fd());
        surfaces.push_back(surface);
    }
    Value message = Value::dictionary({{kMsgKey, kRenderAFrameForInputVals}});
    if (!vals.empty()) message.set(kValsKey, vals);
    if (!images.empty()) message.set(kImagesKey, images);

    bool sent;
    int64_t seq;
    {
        // The awaited number is set before the message leaves. An answer may arrive on the other
        // thread before send returns, and with an older number in awaitedSeq_ it would be
        // discarded as late and the wait would run out.
        std::lock_guard guard(connLock_);
        seq = nextSeq();
        message.set(kSeqKey, seq);
        {
            std::lock_guard av(avLock_);
            renderComplete_ = false;
            awaitedSeq_ = seq;
        }
        sent = process_ && process_->connection()->send(message, fds);
    }
    // No answer can come, so there is nothing to wait for, and a missing helper is not counted as
    // a slow one.
    if (!sent) {
        std::lock_guard guard(connLock_);
        connTimeoutCount_ = 0;
        return;
    }

    bool timedOut;
    {
        std::unique_lock av(avLock_);
        // The deadline is fixed once, so a spurious wake-up does not lengthen the wait.
        // connectionEnded sets renderComplete_ too, which makes a crash during the wait count as
        // finished, not as a time-out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(renderTimeout_.load());
        timedOut = !avCond_.wait_until(av, deadline, [this] { return renderComplete_; });
    }
    uint64_t count;
    {
        std::lock_guard guard(connLock_);
        connTimeoutCount_ = timedOut ? connTimeoutCount_ + 1 : 0;
        count = connTimeoutCount_;
    }
    if (!timedOut) return;
    KXLog("\t\terr: thisPassTookTooLong, %s, %s", "renderAFrame", path().c_str());
    if (count > 2) {
        KXLog("\t\terr: render timeout count was %ld, killing connection, %s, %s", long(count), "renderAFrame",
              path().c_str());
        _killConnection();
    }
}

// After a time-out or an unusable frame this is still the previous picture. It is null until a
// first frame has arrived.
Ref<KXBuffer> FFGLPluginRemote::allocLastReceivedBuffer() {
    std::lock_guard guard(avLock_);
    return lastRenderedBuffer_;
}

void FFGLPluginRemote::received(uint64_t generation, const Value& message, std::vector<ipc::UniqueFd>& fds) {
    {
        std::lock_guard guard(connLock_);
        if (generation != generation_) return;
    }
    if (deleted_ || !message.isDictionary() || !message[kMsgKey].isString()) return;
    const std::string& name = message[kMsgKey].asString();
    const Value& seq = message[kSeqKey];
    if (name == kServiceLoaded32BitPlugins)
        serviceLoaded32BitPlugins(message[kPluginsKey]);
    else if (name == kLoadFailed && seq.isInteger())
        loadFailed(seq.toInt());
    else if (name == kRenderedBufferString && seq.isInteger())
        renderedBufferString(seq.toInt(), message[kFrameKey], fds);
}

// A report that is not an array still replaces the list, with an empty one. The list is stored
// before the notification is queued, so observers find the new entries.
void FFGLPluginRemote::serviceLoaded32BitPlugins(const Value& plugins) {
    Value valid = Value::array();
    if (plugins.isArray())
        for (size_t i = 0; i < plugins.size(); ++i) {
            if (validDescription(plugins.at(i)))
                valid.push_back(plugins.at(i));
            else
                KXLog("\t\terr: dropped a malformed catalogue entry, %s", "serviceLoaded32BitPlugins:");
        }
    FFGLPluginUniversal::setServicePlugins(valid);
    dispatch::async(dispatch::main(),
                    [] { NotificationCenter::defaultCenter().post(kFFGLPluginRemoteXPCFinishedLoading); });
}

void FFGLPluginRemote::loadFailed(int64_t seq) {
    {
        std::lock_guard guard(propertyLock_);
        if (seq != loadSeq_) return;  // about a load that has been replaced since
    }
    KXLog("\t\terr: FFGL service could not load %s, %s", path().c_str(), "loadFailed");
    eject();
}

void FFGLPluginRemote::renderedBufferString(int64_t seq, const Value& frame, std::vector<ipc::UniqueFd>& fds) {
    Ref<KXBuffer> buffer;
    if (frame.isString()) {
        FrameInfo info;
        // A frame must come with exactly one descriptor. Otherwise buffer stays null, the wait is
        // still ended below, and the previous picture is kept.
        if (parseFrameString(frame.asString(), &info) && fds.size() == 1) {
            Ref<gl::Surface> surface =
                gl::Surface::openSharedMemory(fds[0].get(), info.width, info.height, info.bytesPerRow);
            buffer = bufferForSharedSurface(surface, info, KXBufferPool::globalKXBufferPool());
        }
        if (!buffer) KXLog("\t\terr: unusable frame from the FFGL service, %s", "renderedBufferString:");
    }
    {
        std::lock_guard guard(avLock_);
        if (seq != awaitedSeq_) return;  // a late answer to an earlier render
        if (buffer) lastRenderedBuffer_ = buffer;
        renderComplete_ = true;
    }
    avCond_.notify_all();
}

bool FFGLPluginRemote::isConnected() const {
    std::lock_guard guard(connLock_);
    return process_ != nullptr;
}

pid_t FFGLPluginRemote::servicePid() const {
    std::lock_guard guard(connLock_);
    return process_ ? process_->pid() : -1;
}

uint64_t FFGLPluginRemote::connTimeoutCount() const {
    std::lock_guard guard(connLock_);
    return connTimeoutCount_;
}

void FFGLPluginRemote::prepareToBeDeleted() {
    if (deleted_) return;
    // eject does nothing once deleted_ is set, so it has to come first. _killConnection has to
    // come after the flag, which makes it leave wantsReconnect_ false so that no new helper is
    // started.
    eject();
    deleted_ = true;
    _killConnection();
    std::lock_guard guard(avLock_);
    lastRenderedBuffer_.reset();
}
