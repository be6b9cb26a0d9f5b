/*
 * Keeps one connection between a looked-up input node and a looked-up output node. The setters
 * store a name or the switch under propLock_ and then call updateConnection, which does the
 * attaching and detaching. Changes in either node registry reach the same method by way of the
 * main queue. Objects come from make, which creates the connection the other methods work on.
 */
#include "kits/audiokit/KXAudioPlayThru.h"

#include "platform/foundation/Dispatch.h"

Ref<KXAudioPlayThru> KXAudioPlayThru::make() {
    auto p = makeObject<KXAudioPlayThru>();
    p->ioConnection_ = KXAudioConnection::createConnection();
    p->ioConnection_->setDelegate(p);
    p->ioConnection_->setVolume(1.0);
    // The object owns the observer tokens, so a strong reference in this closure would let the
    // object keep itself alive.
    WeakRef<KXAudioPlayThru> weak = p;
    // Registry changes are posted from inside device refreshes: look again later, on the main queue.
    auto follow = [weak](const Notification&) {
        dispatch::main()->async([weak] {
            if (auto self = weak.lock()) self->updateConnection();
        });
    };
    p->inputObserver_ =
        NotificationCenter::defaultCenter().addObserver(KXAudioInputNodeArrayChangedNotification, nullptr, follow);
    p->outputObserver_ =
        NotificationCenter::defaultCenter().addObserver(KXAudioOutputNodeArrayChangedNotification, nullptr, follow);
    return p;
}

void KXAudioPlayThru::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Observers go first so that no further registry change queues an update; one already queued
    // stops at the objectDeleted check in updateConnection.
    inputObserver_.reset();
    outputObserver_.reset();
    Object::prepareToBeDeleted();
    ioConnection_->prepareToBeDeleted();
}

std::string KXAudioPlayThru::inputNodeName() const {
    std::lock_guard guard(propLock_);
    return inputName_;
}

void KXAudioPlayThru::setInputNodeByName(const std::string& uid) {
    {
        std::lock_guard guard(propLock_);
        inputName_ = uid;
    }
    updateConnection();
}

std::string KXAudioPlayThru::outputNodeName() const {
    std::lock_guard guard(propLock_);
    return outputName_;
}

void KXAudioPlayThru::setOutputNodeByName(const std::string& name) {
    {
        std::lock_guard guard(propLock_);
        outputName_ = name;
    }
    updateConnection();
}

bool KXAudioPlayThru::enabled() const {
    std::lock_guard guard(propLock_);
    return enabled_;
}

// Switching off also takes the connection off both nodes; switching on looks the nodes up again by
// their stored names.
void KXAudioPlayThru::setEnabled(bool enabled) {
    {
        std::lock_guard guard(propLock_);
        enabled_ = enabled;
    }
    updateConnection();
}

double KXAudioPlayThru::volume() const { return ioConnection_ ? ioConnection_->volume() : 0.0; }
void KXAudioPlayThru::setVolume(double v) { ioConnection_->setVolume(v); }

Ref<Object> KXAudioPlayThru::delegate() const {
    std::lock_guard guard(propLock_);
    return delegate_;
}

void KXAudioPlayThru::setDelegate(const Ref<Object>& d) {
    std::lock_guard guard(propLock_);
    delegate_ = d;
}

bool KXAudioPlayThru::attached() const {
    return ioConnection_->sender() && ioConnection_->target() && ioConnection_->enabled();
}

void KXAudioPlayThru::updateConnection() {
    if (objectDeleted()) return;
    std::lock_guard guard(propLock_);
    // The input is found by unique ID, the output by name. A string without a match stays stored,
    // so the node is picked up once it appears.
    Ref<KXAudioInputNode> source = inputName_.empty() ? nullptr : KXAudioInputNode::findInputWithUniqueID(inputName_);
    Ref<KXAudioOutputNode> destination =
        outputName_.empty() ? nullptr : KXAudioOutputNode::findOutputNamed(outputName_);
    const bool attach = source && destination && enabled_;
    // A registry change that leaves both nodes the same ends here without interrupting the sound.
    // attached() is asked too because the connection may have lost an end or been disabled
    // elsewhere.
    if (attach && source == source_ && destination == destination_ && attached()) return;  // nothing changed
    ioConnection_->setEnabled(false);
    if (source_) source_->removeConnection(ioConnection_);
    if (destination_) destination_->removeConnection(ioConnection_);
    ioConnection_->setSender(nullptr);
    ioConnection_->setTarget(nullptr);
    source_.reset();
    destination_.reset();
    if (!attach) return;
    source->addConnection(ioConnection_);
    destination->addConnection(ioConnection_);
    // Set while the connection is still disabled: a source buffer size of 4096 gives a preroll of
    // 8192.
    ioConnection_->setPrerollAmount(source->bufferSize() * 2);
    ioConnection_->setEnabled(true);
    source_ = source;
    destination_ = destination;
}
