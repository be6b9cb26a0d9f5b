/*
 * Keeps ports and sent bytes in memory behind one mutex. Sends append to a byte log per name,
 * which sentTo() reads back; inject() runs the other way and hands bytes to the input handler on
 * the caller's thread. The methods that change the ports release the mutex before calling the
 * setup handler, so that handler can list the ports again.
 */
#include "platform/midi/LoopbackMIDIBackend.h"

#include <algorithm>

namespace midi {
bool LoopbackMIDIBackend::start(const std::string& receivingName, const std::string& sendingName) {
    std::lock_guard lk(lock_);
    receivingName_ = receivingName;
    sendingName_ = sendingName;
    return true;
}

std::vector<Endpoint> LoopbackMIDIBackend::sources() {
    std::lock_guard lk(lock_);
    return sources_;
}

std::vector<Endpoint> LoopbackMIDIBackend::destinations() {
    std::lock_guard lk(lock_);
    return destinations_;
}

bool LoopbackMIDIBackend::send(const std::string& fullName, const std::vector<uint8_t>& bytes) {
    std::lock_guard lk(lock_);
    auto it = std::find_if(destinations_.begin(), destinations_.end(), [&](auto& e) { return e.fullName == fullName; });
    if (it == destinations_.end()) return false;
    // The log is one run of bytes: sending 90 3C 40 and then 80 3C 00 leaves six bytes with no
    // mark between them.
    auto& out = sent_[fullName];
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool LoopbackMIDIBackend::sendFromVirtual(const std::vector<uint8_t>& bytes) {
    std::lock_guard lk(lock_);
    auto& out = sent_[sendingName_];
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

void LoopbackMIDIBackend::setSourceEnabled(const std::string& fullName, bool enabled) {
    std::lock_guard lk(lock_);
    // Kept by name, apart from the source list, so disabling can come before the source is added
    // and outlasts its removal.
    if (enabled)
        disabled_.erase(fullName);
    else
        disabled_.insert(fullName);
}

void LoopbackMIDIBackend::addSource(const Endpoint& e) {
    {
        std::lock_guard lk(lock_);
        sources_.push_back(e);
    }
    if (setup_) setup_();
}

void LoopbackMIDIBackend::removeSource(const std::string& fullName) {
    {
        std::lock_guard lk(lock_);
        std::erase_if(sources_, [&](auto& e) { return e.fullName == fullName; });
    }
    if (setup_) setup_();
}

void LoopbackMIDIBackend::addDestination(const Endpoint& e) {
    {
        std::lock_guard lk(lock_);
        destinations_.push_back(e);
    }
    if (setup_) setup_();
}

void LoopbackMIDIBackend::removeDestination(const std::string& fullName) {
    {
        std::lock_guard lk(lock_);
        std::erase_if(destinations_, [&](auto& e) { return e.fullName == fullName; });
    }
    if (setup_) setup_();
}

void LoopbackMIDIBackend::inject(const std::string& sourceFullName, const std::vector<uint8_t>& bytes) {
    // A copy, so the handler runs with the mutex free; one that called back into this backend
    // would otherwise deadlock.
    Endpoint src;
    {
        std::lock_guard lk(lock_);
        auto it = std::find_if(sources_.begin(), sources_.end(), [&](auto& e) { return e.fullName == sourceFullName; });
        if (it == sources_.end() || disabled_.count(sourceFullName)) return;
        src = *it;
    }
    if (input_) input_(src, bytes.data(), bytes.size());
}

std::vector<uint8_t> LoopbackMIDIBackend::sentTo(const std::string& fullName) const {
    std::lock_guard lk(lock_);
    auto it = sent_.find(fullName);
    // find() instead of operator[], so reading an unknown name adds no entry.
    return it == sent_.end() ? std::vector<uint8_t>() : it->second;
}

void LoopbackMIDIBackend::clearSent() {
    std::lock_guard lk(lock_);
    sent_.clear();
}

std::string LoopbackMIDIBackend::receivingName() const {
    std::lock_guard lk(lock_);
    return receivingName_;
}

std::string LoopbackMIDIBackend::sendingName() const {
    std::lock_guard lk(lock_);
    return sendingName_;
}
}  // namespace midi
