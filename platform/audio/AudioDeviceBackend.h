#pragma once
// The device layer the audio kit runs on: the list of devices, the system defaults, device
// properties, and I/O procedures called once per cycle on the device's own real-time thread.
// AlsaAudioBackend serves the application; NullAudioBackend (clock-driven, no hardware) serves
// tests and machines without sound.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/CoreAudioTypes.h"
#include "platform/foundation/Object.h"

inline constexpr uint32_t kAudioObjectUnknown = 0xFFFFFFFF;

struct AudioDeviceInfo {
    uint32_t deviceID = 0;
    std::string name;
    std::string uid;
    uint32_t inputChannels = 0;
    uint32_t outputChannels = 0;
    double sampleRate = 48000;
    uint32_t bufferFrameSize = 512;
    bool volumeSettable = false;
    float volume = 1.0f;
};

// Time stamps of one I/O cycle: the host time (ns) and the device's sample time.
struct AudioTimeStamp {
    uint64_t mHostTime = 0;
    double mSampleTime = 0;
};

// Called once per cycle on the device's I/O thread; input is null for a device without input,
// output null for one without output. The output buffers arrive zeroed.
using AudioDeviceIOProc = std::function<void(const AudioBufferList* input, const AudioTimeStamp& inputTime,
                                             AudioBufferList* output, const AudioTimeStamp& outputTime)>;

class AudioDeviceBackend : public Object {
public:
    enum class Change { devices, defaultInput, defaultOutput, streamFormat, volume };
    using Listener = std::function<void(Change change, uint32_t deviceID)>;

    // The backend the kit uses (the application sets the ALSA one; tests a null one).
    static Ref<AudioDeviceBackend> current();
    static void setCurrent(const Ref<AudioDeviceBackend>& backend);

    virtual std::vector<uint32_t> deviceIDs() = 0;
    virtual uint32_t defaultInputDevice() = 0;   // 0 when none
    virtual uint32_t defaultOutputDevice() = 0;  // 0 when none
    virtual bool setDefaultOutputDevice(uint32_t deviceID) = 0;
    virtual std::optional<AudioDeviceInfo> deviceInfo(uint32_t deviceID) = 0;
    virtual bool setNominalSampleRate(uint32_t deviceID, double rate) = 0;
    virtual bool setBufferFrameSize(uint32_t deviceID, uint32_t frames) = 0;
    virtual bool setVolume(uint32_t deviceID, float volume) = 0;

    // Registers the procedure and starts the device; answers an identifier (0 on failure).
    virtual uint64_t startIO(uint32_t deviceID, AudioDeviceIOProc proc) = 0;
    virtual bool stopIO(uint32_t deviceID, uint64_t procID) = 0;

    int addListener(Listener listener);
    void removeListener(int token);

protected:
    AudioDeviceBackend() = default;
    // Calls the listeners on the calling thread (never with the listener lock held).
    void notify(Change change, uint32_t deviceID);

private:
    std::mutex listenerLock_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextToken_ = 1;
};

// A backend that keeps its devices' descriptions in a table: the list, the defaults (which move
// to the first remaining device when theirs goes) and the stored properties.
class AudioDeviceTableBackend : public AudioDeviceBackend {
public:
    std::vector<uint32_t> deviceIDs() override;
    uint32_t defaultInputDevice() override;
    uint32_t defaultOutputDevice() override;
    bool setDefaultOutputDevice(uint32_t deviceID) override;
    std::optional<AudioDeviceInfo> deviceInfo(uint32_t deviceID) override;
    bool setNominalSampleRate(uint32_t deviceID, double rate) override;
    bool setBufferFrameSize(uint32_t deviceID, uint32_t frames) override;
    bool setVolume(uint32_t deviceID, float volume) override;

protected:
    AudioDeviceTableBackend() = default;
    // Caller holds tableLock_. Answers whether a default changed.
    bool pickDefaultsLocked();

    std::mutex tableLock_;
    std::map<uint32_t, AudioDeviceInfo> infos_;
    uint32_t defaultInput_ = 0;
    uint32_t defaultOutput_ = 0;
};
