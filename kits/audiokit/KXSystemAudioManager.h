#pragma once
// Knows which audio devices exist: one hardware device object per device of the device layer
// (while enabled) and the virtual devices made through it. Follows the device layer's
// notifications; one refresh runs at a time.

#include <mutex>
#include <vector>

#include "kits/audiokit/KXSystemAudioHardwareDevice.h"
#include "kits/audiokit/KXSystemAudioVirtualDevice.h"

class KXSystemAudioManager : public Object {
public:
    static Ref<KXSystemAudioManager> defaultManager();
    // A manager of its own over a given backend (tests); the default one uses the current backend.
    static Ref<KXSystemAudioManager> makeWithBackend(const Ref<AudioDeviceBackend>& backend);
    static void disableAppNap() {}

    bool enableSystemDevices() const;
    void setEnableSystemDevices(bool enable);
    void ignoreDevicesNamed(const std::string& name);
    void stopIgnoringDevicesNamed(const std::string& name);
    bool shouldIgnoreDeviceNamed(const std::string& name) const;
    void refreshDeviceList();
    // Follows another backend (a shell started again with one of its own): its devices are other
    // devices, whatever their numbers. Nothing for the backend in use.
    void useBackend(const Ref<AudioDeviceBackend>& backend);
    void refreshDeviceSettings();
    Ref<KXSystemAudioDevice> deviceNamed(const std::string& name) const;
    Ref<KXSystemAudioDevice> deviceWithID(uint32_t deviceID) const;
    void setSystemDefaultOutputDevice(const std::string& name);
    Ref<KXSystemAudioVirtualDevice> addVirtualDevice();
    Ref<KXSystemAudioVirtualDevice> addVirtualDeviceWithName(const std::string& name, int32_t inputs, int32_t outputs,
                                                             float rate);
    void removeVirtualDeviceNamed(const std::string& name);
    double preferredSampleRate() const;
    void setPreferredSampleRate(double rate);
    int64_t preferredBufferSize() const;
    void setPreferredBufferSize(int64_t frames);
    std::vector<Ref<KXSystemAudioDevice>> devices() const;
    std::vector<Ref<KXSystemAudioVirtualDevice>> virtualDevices() const;
    std::string verboseDescriptionString() const;
    uint64_t refreshCount() const { return refreshes_.load(); }
    void prepareToBeDeleted() override;

protected:
    explicit KXSystemAudioManager(const Ref<AudioDeviceBackend>& backend);
    friend struct ::ObjectFactory;

private:
    std::string uniqueVirtualIdentifier() const;
    void listen();

    Ref<AudioDeviceBackend> backend_;  // replaced under refreshLock_
    int listener_ = 0;
    std::mutex refreshLock_;   // one refresh at a time
    mutable std::mutex lock_;  // the lists and settings
    std::vector<Ref<KXSystemAudioDevice>> devices_;
    std::vector<Ref<KXSystemAudioVirtualDevice>> virtualDevices_;
    std::vector<std::string> excludes_;
    bool enableSystemDevices_ = false;
    double preferredSampleRate_ = 0;
    int64_t preferredBufferSize_ = 512;
    std::atomic<uint64_t> refreshes_{0};
};
