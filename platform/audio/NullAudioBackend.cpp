/*
 * Simulates audio devices whose time advances only while runCycles() executes. Each cycle takes
 * input from the generator, passes it through the started procedures and hands their output to the
 * sink, with one sample time for all of them. cycleLock_ is held for a whole runCycles() call, and
 * tableLock_ only while state is looked up or changed. Where both are needed, cycleLock_ comes
 * first; the reverse order could deadlock.
 */
#include "platform/audio/NullAudioBackend.h"

#include "platform/audio/RealtimeLog.h"

Ref<NullAudioBackend> NullAudioBackend::make() { return makeObject<NullAudioBackend>(); }

uint32_t NullAudioBackend::addDevice(AudioDeviceInfo info) {
    uint32_t id;
    {
        std::lock_guard guard(tableLock_);
        id = nextID_++;
        info.deviceID = id;
        if (info.uid.empty()) info.uid = "null:" + std::to_string(id);
        infos_[id] = info;
        // Creates the empty run state; startIO() and the generator and sink setters look devices
        // up here and ignore unknown identifiers.
        devices_[id];
        if (!defaultOutput_ && info.outputChannels) defaultOutput_ = id;
        if (!defaultInput_ && info.inputChannels) defaultInput_ = id;
    }
    notify(Change::devices, id);
    return id;
}

void NullAudioBackend::removeDevice(uint32_t deviceID) {
    bool defaultChanged = false;
    {
        // runCycles() keeps a pointer into devices_ after releasing tableLock_, so erasing has to
        // wait until no cycle is running.
        std::lock_guard cycle(cycleLock_);
        std::lock_guard guard(tableLock_);
        if (!infos_.erase(deviceID)) return;
        devices_.erase(deviceID);
        defaultChanged = pickDefaultsLocked();
    }
    notify(Change::devices, deviceID);
    if (defaultChanged) notify(Change::defaultOutput, deviceID);
}

void NullAudioBackend::setDefaultInputDevice(uint32_t deviceID) {
    {
        std::lock_guard guard(tableLock_);
        defaultInput_ = deviceID;
    }
    notify(Change::defaultInput, deviceID);
}

void NullAudioBackend::setInputGenerator(uint32_t deviceID, InputGenerator generator) {
    std::lock_guard guard(tableLock_);
    if (auto it = devices_.find(deviceID); it != devices_.end()) it->second.generator = std::move(generator);
}

void NullAudioBackend::setOutputSink(uint32_t deviceID, OutputSink sink) {
    std::lock_guard guard(tableLock_);
    if (auto it = devices_.find(deviceID); it != devices_.end()) it->second.sink = std::move(sink);
}

void NullAudioBackend::runCycles(uint32_t deviceID, uint32_t cycles) {
    std::lock_guard cycle(cycleLock_);
    for (uint32_t n = 0; n < cycles; ++n) {
        Device* d;
        AudioDeviceInfo info;
        std::vector<AudioDeviceIOProc> procs;
        {
            std::lock_guard guard(tableLock_);
            auto it = devices_.find(deviceID);
            if (it == devices_.end() || it->second.procs.empty()) return;
            d = &it->second;
            info = infos_[deviceID];
            // Procedures are copied so they run without tableLock_; one started during a cycle
            // joins at the next.
            for (auto& [id, p] : d->procs) procs.push_back(p);
            // Zeroing every cycle gives silence when no generator is set and clears the previous
            // cycle's output.
            d->in.assign(size_t(info.bufferFrameSize) * info.inputChannels, 0.0f);
            d->out.assign(size_t(info.bufferFrameSize) * info.outputChannels, 0.0f);
        }
        // The cycle itself runs as a real-time cycle would: no allocation from here on.
        const uint32_t frames = info.bufferFrameSize;
        if (d->generator && info.inputChannels) d->generator(d->in.data(), frames, d->sampleTime);
        AudioBufferList in, out;
        in.mBuffers.push_back({info.inputChannels, uint32_t(d->in.size() * 4), d->in.data()});
        out.mBuffers.push_back({info.outputChannels, uint32_t(d->out.size() * 4), d->out.data()});
        // Host time follows the simulated clock: sample time 512 at 48000 Hz gives 10666666 ns.
        AudioTimeStamp t{static_cast<uint64_t>(d->sampleTime / info.sampleRate * 1e9), d->sampleTime};
        bool wasRealtime = rtlog::isRealtimeThread();
        rtlog::setRealtimeThread(true);
        if (cycleHook_) cycleHook_(true);
        // Procedures run in order of their identifiers and share one output buffer, so a later one
        // sees what earlier ones wrote. They must not call stopIO(), removeDevice() or
        // setBufferFrameSize() here, since this thread already holds the non-recursive cycleLock_.
        for (auto& p : procs) p(info.inputChannels ? &in : nullptr, t, info.outputChannels ? &out : nullptr, t);
        if (cycleHook_) cycleHook_(false);
        rtlog::setRealtimeThread(wasRealtime);
        if (d->sink && info.outputChannels) d->sink(d->out.data(), frames, d->sampleTime);
        d->sampleTime += frames;
    }
}

bool NullAudioBackend::isRunning(uint32_t deviceID) {
    std::lock_guard guard(tableLock_);
    auto it = devices_.find(deviceID);
    return it != devices_.end() && !it->second.procs.empty();
}

uint64_t NullAudioBackend::startCount(uint32_t deviceID) {
    std::lock_guard guard(tableLock_);
    auto it = devices_.find(deviceID);
    return it == devices_.end() ? 0 : it->second.starts;
}

bool NullAudioBackend::setBufferFrameSize(uint32_t deviceID, uint32_t frames) {
    // Waits for a running runCycles() call, so the frame count stays the same through all its
    // cycles.
    std::lock_guard cycle(cycleLock_);
    return AudioDeviceTableBackend::setBufferFrameSize(deviceID, frames);
}

uint64_t NullAudioBackend::startIO(uint32_t deviceID, AudioDeviceIOProc proc) {
    std::lock_guard guard(tableLock_);
    auto it = devices_.find(deviceID);
    if (it == devices_.end() || !proc) return 0;
    uint64_t id = nextProc_++;
    it->second.procs[id] = std::move(proc);
    // Counts successful starts over the device's life; stopIO() does not lower it.
    ++it->second.starts;
    return id;
}

bool NullAudioBackend::stopIO(uint32_t deviceID, uint64_t procID) {
    // Once this returns, the procedure is not running and will not be called again, so the caller
    // can release what it uses.
    std::lock_guard cycle(cycleLock_);
    std::lock_guard guard(tableLock_);
    auto it = devices_.find(deviceID);
    return it != devices_.end() && it->second.procs.erase(procID) > 0;
}
