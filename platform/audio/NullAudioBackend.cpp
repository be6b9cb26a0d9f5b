#include "platform/audio/NullAudioBackend.h"

#include "platform/audio/RealtimeLog.h"

Ref<NullAudioBackend> NullAudioBackend::make() { return makeObject<NullAudioBackend>(); }

uint32_t NullAudioBackend::addDevice(AudioDeviceInfo info) {
    uint32_t id;
    {
        std::lock_guard guard(lock_);
        id = nextID_++;
        info.deviceID = id;
        if (info.uid.empty()) info.uid = "null:" + std::to_string(id);
        devices_[id].info = info;
        if (!defaultOutput_ && info.outputChannels) defaultOutput_ = id;
        if (!defaultInput_ && info.inputChannels) defaultInput_ = id;
    }
    notify(Change::devices, id);
    return id;
}

void NullAudioBackend::removeDevice(uint32_t deviceID) {
    bool defaultChanged = false;
    {
        std::lock_guard cycle(cycleLock_);
        std::lock_guard guard(lock_);
        if (!devices_.erase(deviceID)) return;
        auto pick = [&](uint32_t& def, bool output) {
            if (def != deviceID) return;
            def = 0;
            defaultChanged = true;
            for (auto& [id, d] : devices_)
                if (output ? d.info.outputChannels : d.info.inputChannels) {
                    def = id;
                    break;
                }
        };
        pick(defaultOutput_, true);
        pick(defaultInput_, false);
    }
    notify(Change::devices, deviceID);
    if (defaultChanged) notify(Change::defaultOutput, deviceID);
}

void NullAudioBackend::setDefaultInputDevice(uint32_t deviceID) {
    {
        std::lock_guard guard(lock_);
        defaultInput_ = deviceID;
    }
    notify(Change::defaultInput, deviceID);
}

void NullAudioBackend::setInputGenerator(uint32_t deviceID, InputGenerator generator) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(deviceID); it != devices_.end()) it->second.generator = std::move(generator);
}

void NullAudioBackend::setOutputSink(uint32_t deviceID, OutputSink sink) {
    std::lock_guard guard(lock_);
    if (auto it = devices_.find(deviceID); it != devices_.end()) it->second.sink = std::move(sink);
}

void NullAudioBackend::runCycles(uint32_t deviceID, uint32_t cycles) {
    std::lock_guard cycle(cycleLock_);
    for (uint32_t n = 0; n < cycles; ++n) {
        Device* d;
        std::vector<AudioDeviceIOProc> procs;
        {
            std::lock_guard guard(lock_);
            auto it = devices_.find(deviceID);
            if (it == devices_.end() || it->second.procs.empty()) return;
            d = &it->second;
            for (auto& [id, p] : d->procs) procs.push_back(p);
            const uint32_t frames = d->info.bufferFrameSize;
            d->in.assign(size_t(frames) * d->info.inputChannels, 0.0f);
            d->out.assign(size_t(frames) * d->info.outputChannels, 0.0f);
        }
        // The cycle itself runs as a real-time cycle would: no allocation from here on.
        const uint32_t frames = d->info.bufferFrameSize;
        if (d->generator && d->info.inputChannels) d->generator(d->in.data(), frames, d->sampleTime);
        AudioBufferList in, out;
        in.mBuffers.push_back({d->info.inputChannels, uint32_t(d->in.size() * 4), d->in.data()});
        out.mBuffers.push_back({d->info.outputChannels, uint32_t(d->out.size() * 4), d->out.data()});
        AudioTimeStamp t{static_cast<uint64_t>(d->sampleTime / d->info.sampleRate * 1e9), d->sampleTime};
        bool wasRealtime = rtlog::isRealtimeThread();
        rtlog::setRealtimeThread(true);
        if (cycleHook_) cycleHook_(true);
        for (auto& p : procs)
            p(d->info.inputChannels ? &in : nullptr, t, d->info.outputChannels ? &out : nullptr, t);
        if (cycleHook_) cycleHook_(false);
        rtlog::setRealtimeThread(wasRealtime);
        if (d->sink && d->info.outputChannels) d->sink(d->out.data(), frames, d->sampleTime);
        d->sampleTime += frames;
    }
}

bool NullAudioBackend::isRunning(uint32_t deviceID) {
    std::lock_guard guard(lock_);
    auto it = devices_.find(deviceID);
    return it != devices_.end() && !it->second.procs.empty();
}

uint64_t NullAudioBackend::startCount(uint32_t deviceID) {
    std::lock_guard guard(lock_);
    auto it = devices_.find(deviceID);
    return it == devices_.end() ? 0 : it->second.starts;
}

std::vector<uint32_t> NullAudioBackend::deviceIDs() {
    std::lock_guard guard(lock_);
    std::vector<uint32_t> ids;
    for (auto& [id, d] : devices_) ids.push_back(id);
    return ids;
}

uint32_t NullAudioBackend::defaultInputDevice() {
    std::lock_guard guard(lock_);
    return defaultInput_;
}

uint32_t NullAudioBackend::defaultOutputDevice() {
    std::lock_guard guard(lock_);
    return defaultOutput_;
}

bool NullAudioBackend::setDefaultOutputDevice(uint32_t deviceID) {
    {
        std::lock_guard guard(lock_);
        if (!devices_.count(deviceID)) return false;
        defaultOutput_ = deviceID;
    }
    notify(Change::defaultOutput, deviceID);
    return true;
}

std::optional<AudioDeviceInfo> NullAudioBackend::deviceInfo(uint32_t deviceID) {
    std::lock_guard guard(lock_);
    auto it = devices_.find(deviceID);
    if (it == devices_.end()) return std::nullopt;
    return it->second.info;
}

bool NullAudioBackend::setNominalSampleRate(uint32_t deviceID, double rate) {
    {
        std::lock_guard guard(lock_);
        auto it = devices_.find(deviceID);
        if (it == devices_.end() || rate < 1) return false;
        it->second.info.sampleRate = rate;
    }
    notify(Change::streamFormat, deviceID);
    return true;
}

bool NullAudioBackend::setBufferFrameSize(uint32_t deviceID, uint32_t frames) {
    std::lock_guard cycle(cycleLock_);
    std::lock_guard guard(lock_);
    auto it = devices_.find(deviceID);
    if (it == devices_.end() || frames == 0) return false;
    it->second.info.bufferFrameSize = frames;
    return true;
}

bool NullAudioBackend::setVolume(uint32_t deviceID, float volume) {
    {
        std::lock_guard guard(lock_);
        auto it = devices_.find(deviceID);
        if (it == devices_.end() || !it->second.info.volumeSettable) return false;
        it->second.info.volume = volume;
    }
    notify(Change::volume, deviceID);
    return true;
}

uint64_t NullAudioBackend::startIO(uint32_t deviceID, AudioDeviceIOProc proc) {
    std::lock_guard guard(lock_);
    auto it = devices_.find(deviceID);
    if (it == devices_.end() || !proc) return 0;
    uint64_t id = nextProc_++;
    it->second.procs[id] = std::move(proc);
    ++it->second.starts;
    return id;
}

bool NullAudioBackend::stopIO(uint32_t deviceID, uint64_t procID) {
    std::lock_guard cycle(cycleLock_);
    std::lock_guard guard(lock_);
    auto it = devices_.find(deviceID);
    return it != devices_.end() && it->second.procs.erase(procID) > 0;
}
