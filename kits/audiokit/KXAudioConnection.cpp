/*
 * Moves audio from a sender to a target and keeps the converter between them in step with the
 * connection's settings. Producers push buffers or raw lists in; with conversion on, these pass
 * through the optional delay queue or straight into converter_, and the consumer then fills its
 * own buffers from there. Both sides share readFailCount_: failed fills raise it, and the next
 * push after three failures restarts the converter. A global registry of weak references lists the
 * connections, and a notification clears all their buffers at once.
 */
#include "kits/audiokit/KXAudioConnection.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio/RealtimeLog.h"
#include "platform/basics/ReleaseAfterUnlock.h"
#include "platform/basics/WeakRefList.h"
#include "platform/foundation/Log.h"

namespace {
// Guards registry(). It isn't recursive, and teardown takes it too, so a connection must not lose
// its last reference while it is held.
std::mutex registryLock;
// Never destroyed: a connection may be torn down on a worker thread while the process exits.
std::vector<WeakRef<KXAudioConnection>>& registry() {
    static auto* r = new std::vector<WeakRef<KXAudioConnection>>;
    return *r;
}
}  // namespace

KXAudioConnection::KXAudioConnection() : converter_(KXAudioConverter::make()) {}

Ref<KXAudioConnection> KXAudioConnection::createConnection() {
    auto c = makeObject<KXAudioConnection>();
    {
        std::lock_guard guard(registryLock);
        // Dropping expired entries on each creation keeps the list from growing with dead
        // connections.
        std::erase_if(registry(), [](const auto& w) { return w.expired(); });
        registry().push_back(c);
    }
    // The observer holds a weak reference; a strong one would form a cycle through resetObserver_
    // and keep the connection alive.
    WeakRef<KXAudioConnection> weak = c;
    c->resetObserver_ = NotificationCenter::defaultCenter().addObserver(kKXAudioConnectionResetNotification, nullptr,
                                                                        [weak](const Notification&) {
                                                                            if (auto self = weak.lock())
                                                                                self->clearBuffer();
                                                                        });
    return c;
}

// The connections a walk takes are released after the lock: one whose other owners let go
// meanwhile is torn down by its last reference, and its teardown leaves this registry.
std::vector<Ref<KXAudioConnection>> KXAudioConnection::connectionArray() {
    // Declared before the guard, so it is destroyed after it, once registryLock is free again.
    ReleaseAfterUnlock later;
    std::vector<Ref<KXAudioConnection>> out;
    std::lock_guard guard(registryLock);
    for (auto& w : registry())
        if (auto c = later.lock(w); c && !c->objectDeleted()) out.push_back(c);
    return out;
}

void KXAudioConnection::resetAllConnections() {
    NotificationCenter::defaultCenter().post(kKXAudioConnectionResetNotification);
}

void KXAudioConnection::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The observer goes first, before the ends and the converter are taken apart.
    resetObserver_.reset();
    // exchange() empties the slot before the call, so a sender that looks back at the connection
    // finds no sender, and a second caller can't notify the same one again.
    if (auto s = sender_.exchange(nullptr)) s->audioConnectionWillBeDisconnected(this);
    if (auto t = target_.exchange(nullptr)) t->audioConnectionWillBeDisconnected(this);
    if (auto d = delegate_.exchange(nullptr)) d->audioConnectionWasDisconnected(this);
    {
        std::lock_guard guard(registryLock);
        weakrefs::erase(registry(), this);
    }
    converter_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

void KXAudioConnection::notifyDelegateOfEnd(bool present) {
    if (auto d = delegate_.load()) {
        if (present)
            d->audioConnectionChanged(this);
        else
            d->audioConnectionWasDisconnected(this);
    }
}

void KXAudioConnection::setSender(const Ref<KXAudioConnectionSenderProtocol>& sender) {
    // Held during the callbacks below, so neither the old sender nor the delegate may call
    // setSender() or setTarget() on this connection from them; the mutex isn't recursive.
    std::lock_guard guard(endLock_);
    auto old = sender_.load();
    // Setting the same sender again doesn't announce a disconnect to it, though the delegate is
    // still notified.
    if (old && old != sender) old->audioConnectionWillBeDisconnected(this);
    sender_.store(sender);
    notifyDelegateOfEnd(sender != nullptr);
}

void KXAudioConnection::setTarget(const Ref<KXAudioConnectionTargetProtocol>& target) {
    // The same lock and callback rules as in setSender() apply.
    std::lock_guard guard(endLock_);
    auto old = target_.load();
    if (old && old != target) old->audioConnectionWillBeDisconnected(this);
    target_.store(target);
    notifyDelegateOfEnd(target != nullptr);
}

void KXAudioConnection::setDelegate(const Ref<KXAudioConnectionDelegateProtocol>& delegate) {
    delegate_.store(delegate);
}

void KXAudioConnection::senderWasDeleted() {
    if (objectDeleted()) return;
    // Tells the old sender and gives the delegate audioConnectionWasDisconnected(). The calls
    // below run after endLock_ is released: the delegate also gets audioConnectionChanged(), and
    // the target, which stays set, learns that the connection is going.
    setSender(nullptr);
    if (auto d = delegate_.load()) d->audioConnectionChanged(this);
    if (auto t = target_.load()) t->audioConnectionWillBeDisconnected(this);
}

void KXAudioConnection::targetWasDeleted() {
    if (objectDeleted()) return;
    // Mirrors senderWasDeleted(): the sender stays set and is told last.
    setTarget(nullptr);
    if (auto d = delegate_.load()) d->audioConnectionChanged(this);
    if (auto s = sender_.load()) s->audioConnectionWillBeDisconnected(this);
}

void KXAudioConnection::setInputAudioStreamBasicDescription(const AudioStreamBasicDescription& d) {
    {
        std::lock_guard guard(descLock_);
        inputDesc_ = d;
    }
    // A separate atomic copy lets pushNewBufferToTarget() check the channel count without taking
    // descLock_.
    inputChannels_.store(d.mChannelsPerFrame);
    converter_->setInputStreamDescription(d);
    // With conversion off the output follows the input. After conversion is turned on, the output
    // keeps its last value until it is set itself.
    if (!convert_.load()) setOutputAudioStreamBasicDescription(d);
}

AudioStreamBasicDescription KXAudioConnection::inputAudioStreamBasicDescription() const {
    std::lock_guard guard(descLock_);
    return inputDesc_;
}

void KXAudioConnection::setOutputAudioStreamBasicDescription(const AudioStreamBasicDescription& d) {
    {
        std::lock_guard guard(descLock_);
        outputDesc_ = d;
    }
    converter_->setOutputStreamDescription(d);
}

AudioStreamBasicDescription KXAudioConnection::outputAudioStreamBasicDescription() const {
    std::lock_guard guard(descLock_);
    return outputDesc_;
}

void KXAudioConnection::setInputBufferSize(uint32_t bytes) {
    inputBufferSize_.store(bytes);
    converter_->setInputBufferSize(bytes);
    // The output size follows the input size under the same rule as the stream descriptions.
    if (!convert_.load()) setOutputBufferSize(bytes);
}

void KXAudioConnection::setOutputBufferSize(uint32_t bytes) {
    outputBufferSize_.store(bytes);
    converter_->setOutputBufferSize(bytes);
}

void KXAudioConnection::setInputChannelLayout(const Ref<KXAudioChannelLayout>& l) {
    converter_->setInputChannelLayout(l);
    if (!convert_.load()) converter_->setOutputChannelLayout(l);
}

void KXAudioConnection::setOutputChannelLayout(const Ref<KXAudioChannelLayout>& l) {
    converter_->setOutputChannelLayout(l);
}

void KXAudioConnection::setPrerollAmount(uint32_t bytes) {
    preroll_.store(bytes);
    converter_->setPrerollAmount(bytes);
}

void KXAudioConnection::setVolume(double v) {
    volume_.store(v);
    converter_->setVolume(v);
}

uint32_t KXAudioConnection::maxReadAmount() const { return enabled_.load() ? converter_->maxReadAmount() : 0; }
uint32_t KXAudioConnection::maxReadFrames() const { return enabled_.load() ? converter_->maxReadFrames() : 0; }

uint32_t KXAudioConnection::inputBytesNeededForOutputOfBytes(uint32_t bytes) const {
    if (objectDeleted() || !enabled_.load()) return 0;
    return converter_->inputBytesNeededForOutputOfBytes(bytes);
}

void KXAudioConnection::setEnabled(bool e) {
    enabled_.store(e);
    converter_->setPaused(!e);
    // Audio queued before the pause is dropped from the delay queue, and the converter is updated
    // before the connection carries on.
    if (e) refreshConnection();
}

Ref<KXAudioQueueDelay> KXAudioConnection::delayQueue() const {
    // Pairs with the release store made after delay_ is assigned. Connections that never had a
    // delay leave here without locking.
    if (!hasDelay_.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard guard(delayLock_);  // taken only once a delay was asked for
    return delay_;
}

void KXAudioConnection::pushNewBufferToTarget(const Ref<KXAudioBufferList>& buffer) {
    // An input description with zero channels, which is also the state before one is set, makes
    // pushes do nothing; even the target isn't told.
    if (objectDeleted() || !buffer || !enabled_.load() || inputChannels_.load() == 0) return;
    if (convert_.load()) {
        auto delay = delayQueue();
        // Three failed fills bring the count to 3, which is above readFailCountMax (2). The push
        // clears it and restarts the converter, so fills can try again.
        if (readFailCount_.load() > readFailCountMax) {
            readFailCount_.store(0);
            converter_->restartBuffer();
            if (delay) delay->refreshDelayQueue();
        }
        if (!delay) {
            converter_->pushNewBuffer(buffer);
        } else {
            delay->pushBufferToQueue(buffer);
            Ref<KXAudioBufferList> pulled = delay->pullBufferFromQueue();
            // With a delay of 0 and nothing to pull, the new buffer goes straight through. With a
            // longer delay, pulled may stay null here while the queue is filling.
            if (delay->delayInSeconds() == 0 && !pulled) pulled = buffer;
            converter_->pushNewBuffer(pulled);
        }
    }
    // The target is told whether or not conversion is on, and gets the original buffer rather than
    // the delayed one.
    if (auto t = target_.load()) t->audioConnectionReceivedAudioBuffer(this, buffer.get());
}

void KXAudioConnection::writeAudioBufferListToRingBuffer(const AudioBufferList* abl) {
    if (objectDeleted() || !abl || !enabled_.load()) return;
    if (convert_.load()) {
        if (readFailCount_.load() > readFailCountMax) {
            readFailCount_.store(0);
            converter_->restartBuffer();
            // Raw lists go directly to the converter and never enter the delay queue, so it is
            // simply emptied.
            if (auto delay = delayQueue()) delay->clearAudioQueue();
        }
        converter_->writeAudioBufferListToRingBuffer(abl);
    }
    // The target gets null, as there is no buffer object to hand over.
    if (auto t = target_.load()) t->audioConnectionReceivedAudioBuffer(this, nullptr);
}

bool KXAudioConnection::writeToAudioBufferList(KXAudioBufferList* buffer, bool overWrite) {
    if (objectDeleted() || !enabled_.load()) return false;
    auto s = sender_.load();
    if (!s) return false;
    // Asked before the checks below, so a sender that produces on demand can push during this call
    // and clear the fail count, or write into the buffer itself. A false result therefore doesn't
    // mean the buffer is untouched.
    s->audioConnectionIsReadyForMoreData(this, buffer);
    if (!convert_.load()) return false;
    // After three failures the converter is left alone until a push restarts it.
    if (readFailCount_.load() >= 3) return false;
    if (converter_->writeOutputToAudioBuffer(buffer, overWrite)) {
        readFailCount_.store(0);
        return true;
    }
    readFailCount_.fetch_add(1);
    return false;
}

Ref<KXAudioBufferList> KXAudioConnection::createOutputAudioBufferListWithMaxFrameCount(uint32_t frames) {
    if (objectDeleted() || !enabled_.load()) return nullptr;
    if (!sender_.load()) return nullptr;
    if (!convert_.load()) {
        KXLog("\t\terr: format conversion is not enabled on %s",
              "-[KXAudioConnection createOutputAudioBufferListWithMaxFrameCount:]");
        return nullptr;
    }
    return converter_->outputBufferWithMaxFrameCount(frames);
}

Ref<KXAudioBufferList> KXAudioConnection::createOutputAudioBufferList() {
    if (objectDeleted() || !enabled_.load() || !sender_.load()) return nullptr;
    const uint32_t bpf = outputAudioStreamBasicDescription().mBytesPerFrame;
    // An output size of 4096 bytes at 8 bytes per frame asks for 512 frames. An unset format has 0
    // bytes per frame and asks for 0 rather than dividing by it.
    return createOutputAudioBufferListWithMaxFrameCount(bpf ? outputBufferSize_.load() / bpf : 0);
}

void KXAudioConnection::refreshConnection() {
    if (objectDeleted()) return;
    // Rebuilding on request also empties the delay queue, whereas clearBuffer() restarts the
    // converter's buffer and leaves the delay alone.
    converter_->updateConverter();
    if (auto delay = delayQueue()) delay->clearAudioQueue();
}

void KXAudioConnection::clearBuffer() {
    if (objectDeleted()) return;
    converter_->restartBuffer();
}

void KXAudioConnection::adjustDelayInSecondsTo(double seconds) {
    if (objectDeleted()) return;
    std::lock_guard guard(delayLock_);
    if (!delay_) {
        delay_ = KXAudioQueueDelay::make();
        // Set after delay_ is assigned, so a reader that sees true finds the queue in place.
        hasDelay_.store(true, std::memory_order_release);
    }
    delay_->adjustDelayInSecondsTo(seconds);
}

void KXAudioConnection::setMaxDelayInSeconds(double seconds) {
    if (objectDeleted()) return;
    std::lock_guard guard(delayLock_);
    // A maximum of 0 or less doesn't create a queue, so it costs the data path nothing.
    // adjustDelayInSecondsTo() creates one even for 0.
    if (!delay_ && seconds > 0) {
        delay_ = KXAudioQueueDelay::make();
        hasDelay_.store(true, std::memory_order_release);
    }
    if (delay_) delay_->setMaxDelayInSeconds(seconds);
}

double KXAudioConnection::delayInSeconds() const {
    auto d = delayQueue();
    return d ? d->delayInSeconds() : 0.0;
}

double KXAudioConnection::maxDelayInSeconds() const {
    auto d = delayQueue();
    return d ? d->maxDelayInSeconds() : 0.0;
}

std::string KXAudioConnection::description() const {
    char buf[96];
    // Shows input and output sample rates; snprintf cuts the text if it outgrows the buffer.
    std::snprintf(buf, sizeof buf, "<KXAudioConnection %f - %f>", inputAudioStreamBasicDescription().mSampleRate,
                  outputAudioStreamBasicDescription().mSampleRate);
    return buf;
}
