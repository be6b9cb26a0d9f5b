#pragma once
// Devices without hardware, driven by an explicit clock: every runCycles() call runs one I/O
// cycle of each started procedure of a device on the calling thread, with input taken from an
// installed generator and output handed to an installed sink. Devices are added and removed by
// the owner (a removal notifies listeners as an unplugged device would).

#include <map>

#include "platform/audio/AudioDeviceBackend.h"

class NullAudioBackend : public AudioDeviceTableBackend {
public:
    static Ref<NullAudioBackend> make();

    // Fills one cycle of input (interleaved float, frames × input channels).
    using InputGenerator = std::function<void(float* samples, uint32_t frames, double sampleTime)>;
    // Receives one cycle of output (interleaved float, frames × output channels).
    using OutputSink = std::function<void(const float* samples, uint32_t frames, double sampleTime)>;

    uint32_t addDevice(AudioDeviceInfo info);  // answers the new identifier (info.deviceID ignored)
    void removeDevice(uint32_t deviceID);
    void setDefaultInputDevice(uint32_t deviceID);
    void setInputGenerator(uint32_t deviceID, InputGenerator generator);
    void setOutputSink(uint32_t deviceID, OutputSink sink);
    // Runs that many cycles of the device on the calling thread (nothing while it is stopped).
    void runCycles(uint32_t deviceID, uint32_t cycles);
    bool isRunning(uint32_t deviceID);
    // Called on the cycle's thread right before (true) and after (false) the procedures run.
    void setCycleHook(std::function<void(bool entering)> hook) { cycleHook_ = std::move(hook); }
    uint64_t startCount(uint32_t deviceID);

    bool setBufferFrameSize(uint32_t deviceID, uint32_t frames) override;
    uint64_t startIO(uint32_t deviceID, AudioDeviceIOProc proc) override;
    bool stopIO(uint32_t deviceID, uint64_t procID) override;

protected:
    NullAudioBackend() = default;
    friend struct ::ObjectFactory;

private:
    struct Device {  // what the table does not hold
        std::map<uint64_t, AudioDeviceIOProc> procs;
        InputGenerator generator;
        OutputSink sink;
        double sampleTime = 0;
        uint64_t starts = 0;
        std::vector<float> in, out;
    };
    std::function<void(bool)> cycleHook_;
    std::mutex cycleLock_;                // one cycle at a time; taken before the table's lock
    std::map<uint32_t, Device> devices_;  // under the table's lock
    uint32_t nextID_ = 100;
    uint64_t nextProc_ = 1;
};
