#pragma once
// The process-wide registry of audio devices: hardware devices of the platform backend and the
// devices of live inputs. Consumers find a device by name (input devices also by UID; "<Default>"
// and "<Default Output>" name the system's defaults) and become its delegates. Changes post
// "KXAudioDevicesChangedNotification" with no object, on the thread that made them.
//
// KXBuiltInAudioDevicesController keeps the hardware devices in step with the backend's list
// and defaults; a list read (inputDevices/outputDevices, or rescan()) asks the backend to look
// again, so devices plugged in since show up on the next read.

#include <string>

#include "app/audio/KXAudioDevice.h"
#include "platform/basics/MutLockArray.h"

inline constexpr const char* KXAudioDevicesChangedNotification = "KXAudioDevicesChangedNotification";

class KXAudioManager : public Object {
    friend struct ::ObjectFactory;

public:
    static const Ref<KXAudioManager>& defaultManager();
    static void addDevice(const Ref<KXAudioDevice>& device) { defaultManager()->add(device); }
    static void removeDevice(const Ref<KXAudioDevice>& device) { defaultManager()->remove(device); }

    void add(const Ref<KXAudioDevice>& device);
    void remove(const Ref<KXAudioDevice>& device);
    Ref<KXAudioDevice> deviceNamed(const std::string& name) const;
    Ref<KXAudioDevice> defaultInputDevice() const;
    Ref<KXAudioDevice> defaultOutputDevice() const;
    const Ref<MutLockArray<KXAudioDevice>>& inputs() const { return inputs_; }
    const Ref<MutLockArray<KXAudioDevice>>& outputs() const { return outputs_; }
    std::string defaultInputDeviceName() const;
    void setDefaultInputDeviceName(const std::string& name);
    std::string defaultOutputDeviceName() const;
    void setDefaultOutputDeviceName(const std::string& name);

protected:
    KXAudioManager() = default;

private:
    Ref<MutLockArray<KXAudioDevice>> inputs_ = MutLockArray<KXAudioDevice>::make();
    Ref<MutLockArray<KXAudioDevice>> outputs_ = MutLockArray<KXAudioDevice>::make();
    mutable std::mutex nameLock_;
    std::string defaultInputName_;
    std::string defaultOutputName_;
};

class KXBuiltInAudioDevicesController : public Object {
    friend struct ::ObjectFactory;

public:
    // Made on first use, over the current backend.
    static const Ref<KXBuiltInAudioDevicesController>& defaultController();
    ~KXBuiltInAudioDevicesController() override;
    void prepareToBeDeleted() override;

    // Follows another backend: its devices replace the old ones (tests, start-up).
    void useBackend(const Ref<AudioDeviceBackend>& backend);
    void refreshDeviceList();
    // Asks the backend to look for devices again (ALSA reports no hot-plugging by itself).
    void rescan();

    Ref<KXAudioHardwareDevice> deviceNamed(const std::string& name) const;
    Ref<KXAudioHardwareDevice> deviceWithID(uint32_t deviceID) const;
    std::vector<Ref<KXAudioHardwareDevice>> inputDevices();
    std::vector<Ref<KXAudioHardwareDevice>> outputDevices();
    const Ref<MutLockArray<KXAudioHardwareDevice>>& hardwareAudioDevices() const { return devices_; }

protected:
    KXBuiltInAudioDevicesController() = default;

private:
    std::mutex refreshLock_;
    Ref<AudioDeviceBackend> backend_;
    int listenerToken_ = 0;
    Ref<MutLockArray<KXAudioHardwareDevice>> devices_ = MutLockArray<KXAudioHardwareDevice>::make();
};
