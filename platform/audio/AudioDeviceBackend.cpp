#include "platform/audio/AudioDeviceBackend.h"

#include "platform/audio/NullAudioBackend.h"

namespace {
std::mutex currentLock;
Ref<AudioDeviceBackend>& currentBackend() {
    static Ref<AudioDeviceBackend> backend;
    return backend;
}
}  // namespace

Ref<AudioDeviceBackend> AudioDeviceBackend::current() {
    std::lock_guard guard(currentLock);
    if (!currentBackend()) currentBackend() = NullAudioBackend::make();
    return currentBackend();
}

void AudioDeviceBackend::setCurrent(const Ref<AudioDeviceBackend>& backend) {
    std::lock_guard guard(currentLock);
    currentBackend() = backend;
}

int AudioDeviceBackend::addListener(Listener listener) {
    std::lock_guard guard(listenerLock_);
    int token = nextToken_++;
    listeners_.emplace_back(token, std::move(listener));
    return token;
}

void AudioDeviceBackend::removeListener(int token) {
    std::lock_guard guard(listenerLock_);
    std::erase_if(listeners_, [&](const auto& l) { return l.first == token; });
}

void AudioDeviceBackend::notify(Change change, uint32_t deviceID) {
    std::vector<Listener> copy;
    {
        std::lock_guard guard(listenerLock_);
        for (auto& l : listeners_) copy.push_back(l.second);
    }
    for (auto& l : copy) l(change, deviceID);
}
