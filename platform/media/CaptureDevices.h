#pragma once
// The capture devices of the system: V4L2 video capture nodes, and the synthetic devices that a
// process registers (tests, demonstrations). A device's unique ID stays the same across
// launches for the same hardware on the same port.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace v4l2devices {
struct Device {
    std::string uniqueID;  // "v4l2:<bus>:<card>"
    std::string name;      // the card's name
    std::string node;      // "/dev/videoN"
};
// The video capture nodes under devDir ("video*" entries answering the capture query), in
// node order; empty when there are none.
std::vector<Device> captureDevices(const std::string& devDir = "/dev");
// The ALSA card on the same physical device as the video node (a camera's microphone: another
// interface of the same USB device), by its ID (/sys/class/sound/cardN/id, the "CARD=" of its
// PCM names); "" when there is none or it has no capture PCM. sysDir is sysfs ("/sys" unless
// a test gives a tree of its own).
std::string soundCardFor(const std::string& node, const std::string& sysDir = "/sys");
}  // namespace v4l2devices

namespace capturedevices {
struct Device {
    std::string uniqueID;
    std::string name;        // the localized name the device gives
    std::string node;        // the V4L2 node; empty for a synthetic device
    std::string soundCard;   // the ALSA card of the same device (v4l2devices::soundCardFor)
    bool muxed = false;      // delivers audio with its video
    bool synthetic = false;  // made by this process: frames of a test pattern
    // A synthetic device: the pattern's colour (RGBA) and whether it refuses a file output.
    uint32_t colour = 0xff0000ffu;
    bool refusesFileOutput = false;
    // A synthetic device that another program holds: sessions on it fail as busy.
    bool busy = false;
};
// The V4L2 capture devices (of the device directory), then the synthetic ones in the order they
// were added.
std::vector<Device> videoDevices();
// The directory of device nodes that videoDevices() reads and a DeviceWatcher follows; "/dev"
// unless set (tests).
std::string deviceDirectory();
void setDeviceDirectory(const std::string& dir);

// Follows the device directory as the system's device manager makes and removes "video*" nodes
// (cameras plugged in and out): `changed` runs on the watcher's own thread after each burst of
// such nodes appearing, going or changing their permissions. Synthetic devices are not told.
// Without inotify it never calls. The destructor joins the thread.
class DeviceWatcher {
public:
    explicit DeviceWatcher(std::function<void()> changed);
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;
    bool watching() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
// Adds a synthetic device (replacing one of the same ID); removes one by ID.
void addSyntheticDevice(const Device& device);
void removeSyntheticDevice(const std::string& uniqueID);
void removeAllSyntheticDevices();
}  // namespace capturedevices
