/*
 * Holds the process-wide choice of backend, the listener registry and the device table that
 * concrete backends build on. Queries and setters work on infos_ and the two defaults under
 * tableLock_. A setter that succeeds releases that lock and then calls notify(), except for the
 * buffer size, which has no Change value and goes unannounced. Since these setters hold neither
 * lock while listeners run, a listener may query the table or change its registration.
 */
#include "platform/audio/AudioDeviceBackend.h"

#include "platform/audio/NullAudioBackend.h"

namespace {
std::mutex currentLock;
// The static is built on first use, so initialisation order between source files does not matter.
// Callers hold currentLock.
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

// After a null backend is set, the next current() creates a new NullAudioBackend.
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
        // Listeners are called from a copy so that they can add or remove listeners without
        // blocking on listenerLock_. A listener removed while a notification is under way may
        // therefore still receive that one call.
        std::lock_guard guard(listenerLock_);
        for (auto& l : listeners_) copy.push_back(l.second);
    }
    for (auto& l : copy) l(change, deviceID);
}

std::vector<uint32_t> AudioDeviceTableBackend::deviceIDs() {
    std::lock_guard guard(tableLock_);
    std::vector<uint32_t> ids;
    for (auto& [id, info] : infos_) ids.push_back(id);
    return ids;
}

uint32_t AudioDeviceTableBackend::defaultInputDevice() {
    std::lock_guard guard(tableLock_);
    return defaultInput_;
}

uint32_t AudioDeviceTableBackend::defaultOutputDevice() {
    std::lock_guard guard(tableLock_);
    return defaultOutput_;
}

bool AudioDeviceTableBackend::setDefaultOutputDevice(uint32_t deviceID) {
    {
        std::lock_guard guard(tableLock_);
        if (!infos_.count(deviceID)) return false;
        defaultOutput_ = deviceID;
    }
    notify(Change::defaultOutput, deviceID);
    return true;
}

std::optional<AudioDeviceInfo> AudioDeviceTableBackend::deviceInfo(uint32_t deviceID) {
    std::lock_guard guard(tableLock_);
    auto it = infos_.find(deviceID);
    if (it == infos_.end()) return std::nullopt;
    return it->second;
}

bool AudioDeviceTableBackend::setNominalSampleRate(uint32_t deviceID, double rate) {
    {
        std::lock_guard guard(tableLock_);
        auto it = infos_.find(deviceID);
        if (it == infos_.end() || rate < 1) return false;
        it->second.sampleRate = rate;
    }
    notify(Change::streamFormat, deviceID);
    return true;
}

bool AudioDeviceTableBackend::setBufferFrameSize(uint32_t deviceID, uint32_t frames) {
    std::lock_guard guard(tableLock_);
    auto it = infos_.find(deviceID);
    if (it == infos_.end() || frames == 0) return false;
    it->second.bufferFrameSize = frames;
    return true;
}

bool AudioDeviceTableBackend::setVolume(uint32_t deviceID, float volume) {
    {
        std::lock_guard guard(tableLock_);
        auto it = infos_.find(deviceID);
        if (it == infos_.end() || !it->second.volumeSettable) return false;
        it->second.volume = volume;
    }
    notify(Change::volume, deviceID);
    return true;
}

bool AudioDeviceTableBackend::pickDefaultsLocked() {
    bool changed = false;
    auto pick = [&](uint32_t& def, bool output) {
        // A default still in the table stays. Otherwise the lowest identifier with channels in
        // that direction takes over, or 0 if there is none. If output default 100 goes and 101 has
        // output, the default becomes 101 and the result is true; moving from 0 to a device does
        // not count as a change.
        if (infos_.count(def)) return;
        changed |= def != 0;
        def = 0;
        for (auto& [id, info] : infos_)
            if (output ? info.outputChannels : info.inputChannels) {
                def = id;
                break;
            }
    };
    pick(defaultOutput_, true);
    pick(defaultInput_, false);
    return changed;
}
