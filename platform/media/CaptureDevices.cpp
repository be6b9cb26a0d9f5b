#include "platform/media/CaptureDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace v4l2devices {
namespace {
std::string fixedString(const __u8* s, size_t cap) {
    return std::string(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), cap));
}
}  // namespace

std::vector<Device> captureDevices(const std::string& devDir) {
    std::vector<std::string> nodes;
    if (DIR* dir = ::opendir(devDir.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (std::strncmp(e->d_name, "video", 5) == 0) nodes.push_back(devDir + "/" + e->d_name);
        ::closedir(dir);
    }
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::vector<Device> out;
    for (const auto& node : nodes) {
        int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
        ::close(fd);
        if (!ok) continue;
        uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;
        std::string name = fixedString(cap.card, sizeof cap.card);
        out.push_back({"v4l2:" + fixedString(cap.bus_info, sizeof cap.bus_info) + ":" + name, name, node});
    }
    return out;
}
}  // namespace v4l2devices

namespace capturedevices {
namespace {
std::mutex syntheticLock;
std::vector<Device>& synthetic() {
    static std::vector<Device> list;
    return list;
}
}  // namespace

std::vector<Device> videoDevices() {
    std::vector<Device> out;
    for (const auto& d : v4l2devices::captureDevices()) {
        Device dev;
        dev.uniqueID = d.uniqueID;
        dev.name = d.name;
        dev.node = d.node;
        out.push_back(dev);
    }
    std::lock_guard guard(syntheticLock);
    for (const Device& d : synthetic()) out.push_back(d);
    return out;
}

void addSyntheticDevice(const Device& device) {
    std::lock_guard guard(syntheticLock);
    auto& list = synthetic();
    Device d = device;
    d.synthetic = true;
    d.node.clear();
    for (Device& e : list)
        if (e.uniqueID == d.uniqueID) {
            e = d;
            return;
        }
    list.push_back(d);
}

void removeSyntheticDevice(const std::string& uniqueID) {
    std::lock_guard guard(syntheticLock);
    auto& list = synthetic();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Device& d) { return d.uniqueID == uniqueID; }),
               list.end());
}

void removeAllSyntheticDevices() {
    std::lock_guard guard(syntheticLock);
    synthetic().clear();
}
}  // namespace capturedevices
