/*
 * Finds V4L2 capture nodes by opening and querying the entries of the device directory, pairs each
 * with a sound card on the same physical device through sysfs, and appends the devices registered
 * in the process. The directory path and the registered list are process-wide state, each behind
 * its own mutex. A watcher thread follows the directory through inotify and calls back once a
 * burst of changes has settled. The callback gets no device list, so its receiver has to ask for
 * the devices again.
 */
#include "platform/media/CaptureDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace v4l2devices {
namespace {
// Stops at the first NUL or at cap, so a field filled to its last byte is not read past its end.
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
    // Shorter names first, then by text, which is numeric order within one directory: video2 comes
    // before video10, where a plain text sort would reverse them.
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
        // capabilities describes the whole device, device_caps this one node. A camera can have
        // further nodes, such as one for metadata, which must not be listed for what their sibling
        // can do.
        uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;
        std::string name = fixedString(cap.card, sizeof cap.card);
        // The ID leaves out the node, whose number can change between launches; the bus part tells
        // apart two cameras with the same card name.
        out.push_back({"v4l2:" + fixedString(cap.bus_info, sizeof cap.bus_info) + ":" + name, name, node});
    }
    return out;
}

namespace {
// The physical device of a class entry: its "device" link resolved, and for a USB interface
// (a folder with "bInterfaceNumber") the USB device above it; empty without a link.
std::filesystem::path physicalDevice(const std::filesystem::path& classEntry) {
    std::error_code ec;
    std::filesystem::path dev = std::filesystem::canonical(classEntry / "device", ec);
    if (ec) return {};
    // Camera and microphone are separate interfaces of one USB device: 1-2:1.0 and 1-2:1.2 both
    // become 1-2 and compare equal. Taking the parent by text works because canonical() has
    // already resolved the links.
    if (std::filesystem::exists(dev / "bInterfaceNumber", ec)) dev = dev.parent_path();
    return dev;
}
}  // namespace

std::string soundCardFor(const std::string& node, const std::string& sysDir) {
    namespace fs = std::filesystem;
    const std::string name = fs::path(node).filename().string();
    if (name.empty()) return {};
    const fs::path video = physicalDevice(fs::path(sysDir) / "class/video4linux" / name);
    if (video.empty()) return {};
    std::vector<fs::path> cards;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(sysDir) / "class/sound", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("card", 0) == 0) cards.push_back(it->path());
    std::sort(cards.begin(), cards.end());
    for (const fs::path& card : cards) {
        if (physicalDevice(card) != video) continue;
        bool capture = false;
        for (fs::directory_iterator it(card, ec), end; !ec && it != end && !capture; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            // PCM entries end in their direction: pcmC1D0c captures, pcmC1D0p plays. A card that
            // only plays is passed over and the search goes on.
            capture = entry.rfind("pcmC", 0) == 0 && entry.back() == 'c';
        }
        std::ifstream in(card / "id");
        std::string id;
        std::getline(in, id);
        if (capture && !id.empty()) return id;
    }
    return {};
}
}  // namespace v4l2devices

namespace capturedevices {
namespace {
std::mutex syntheticLock;
std::vector<Device>& synthetic() {
    static std::vector<Device> list;
    return list;
}
std::mutex directoryLock;
std::string& directory() {
    static std::string dir = "/dev";
    return dir;
}
}  // namespace

std::string deviceDirectory() {
    std::lock_guard guard(directoryLock);
    return directory();
}

void setDeviceDirectory(const std::string& dir) {
    std::lock_guard guard(directoryLock);
    directory() = dir.empty() ? "/dev" : dir;
}

std::vector<Device> videoDevices() {
    std::vector<Device> out;
    // Nodes are opened and sysfs is read before syntheticLock is taken, so slow hardware does not
    // hold up threads that add or remove synthetic devices.
    for (const auto& d : v4l2devices::captureDevices(deviceDirectory())) {
        Device dev;
        dev.uniqueID = d.uniqueID;
        dev.name = d.name;
        dev.node = d.node;
        dev.soundCard = v4l2devices::soundCardFor(d.node);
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
            // Replaced in place, so the device keeps its position in the list.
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

struct DeviceWatcher::State {
    std::function<void()> changed;
    int inotify = -1, wake = -1;
    std::thread thread;

    // Events about the watched directory itself carry no name (len is 0), so len is tested before
    // the name is read.
    static bool isVideoNode(const inotify_event& e) { return e.len > 0 && std::strncmp(e.name, "video", 5) == 0; }

    void run() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The destructor writes this eventfd and nothing reads it, so it stays readable and a
            // wake sent before poll() begins is still seen.
            if (fds[1].revents) return;
            bool relevant = false;
            // Drain the burst (a node made, then its permissions set) before telling once.
            for (;;) {
                const ssize_t n = ::read(inotify, buffer, sizeof buffer);
                if (n <= 0) break;
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                    relevant = relevant || isVideoNode(*e);
                    // Events vary in length: len counts the name with its padding, so this step
                    // lands on the next header.
                    at += ssize_t(sizeof(inotify_event) + e->len);
                }
                // The burst ends after 50 ms without a further event; until then the events add up
                // to a single call.
                pollfd again{inotify, POLLIN, 0};
                if (::poll(&again, 1, 50) <= 0) break;
            }
            if (relevant && changed) changed();
        }
    }
};

DeviceWatcher::DeviceWatcher(std::function<void()> changed) : state_(std::make_unique<State>()) {
    state_->changed = std::move(changed);
    state_->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    state_->wake = ::eventfd(0, EFD_CLOEXEC);
    if (state_->inotify < 0 || state_->wake < 0 ||
        ::inotify_add_watch(state_->inotify, deviceDirectory().c_str(),
                            IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        if (state_->inotify >= 0) ::close(state_->inotify);
        state_->inotify = -1;
        return;
    }
    // The thread borrows the State, which outlives it because the destructor joins first. For the
    // same reason changed must not destroy the watcher: the thread would have to join itself.
    state_->thread = std::thread([s = state_.get()] { s->run(); });
}

DeviceWatcher::~DeviceWatcher() {
    if (state_->thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(state_->wake, &one, sizeof one);
        state_->thread.join();
    }
    if (state_->inotify >= 0) ::close(state_->inotify);
    if (state_->wake >= 0) ::close(state_->wake);
}

bool DeviceWatcher::watching() const { return state_->thread.joinable(); }
}  // namespace capturedevices
