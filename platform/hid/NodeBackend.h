#pragma once
// The part the kernel-node backends share: device nodes in one folder, listed at start and
// followed through inotify (arrival, removal), and one thread that polls the open nodes and hands
// what it reads to the subclass. A node is closed by that thread once its poll has returned, so
// its number is not reused while the poll still watches it. Private to platform/hid.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid/HIDBackend.h"
#include "platform/hid/HIDReportDescriptor.h"

namespace hid {

inline std::string transportForBus(unsigned bus) {
    switch (bus) {
        case 0x03: return "USB";
        case 0x05: return "Bluetooth";
        case 0x18: return "I2C";
        case 0x06: return "Virtual";
        default: return "";
    }
}

// A stable number for the port a device is on (its physical path), as a positive 32-bit value.
inline int64_t locationForPhys(const std::string& phys) {
    uint32_t h = 2166136261u;
    for (unsigned char c : phys) h = (h ^ c) * 16777619u;
    return int64_t(h & 0x7FFFFFFF);
}

class NodeBackend : public Backend {
public:
    explicit NodeBackend(std::string devFolder) : devFolder_(std::move(devFolder)) {}
    // Subclasses call stop() in their own destructors, while their overrides still exist.
    ~NodeBackend() override = default;

    bool start(Events events) override {
        if (thread_.joinable()) return true;
        events_ = std::move(events);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        watch_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (wake_ < 0 || watch_ < 0) {
            closeFds();
            return false;
        }
        inotify_add_watch(watch_, devFolder_.c_str(), IN_CREATE | IN_DELETE);
        std::error_code ec;
        for (const std::string& name : presentNodes())
            if (auto info = describe(name)) events_.added(*info);
        stopping_ = false;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() override {
        if (!thread_.joinable()) return;
        stopping_ = true;
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        thread_.join();
        std::lock_guard guard(lock_);
        for (auto& [id, fd] : open_) ::close(fd);
        for (int fd : closing_) ::close(fd);
        open_.clear();
        closing_.clear();
        closeFds();
    }

    bool open(const std::string& id) override {
        if (id.rfind(devFolder_ + "/", 0) != 0 || !isNodeName(id.substr(devFolder_.size() + 1))) return false;
        const int fd = ::open(id.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        {
            std::lock_guard guard(lock_);
            if (auto it = open_.find(id); it != open_.end()) closing_.push_back(it->second);
            open_[id] = fd;
        }
        opened(id);
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        return true;
    }

    // The node is closed by the reader thread once its poll has returned, so the number is not
    // reused while the poll still watches it.
    void close(const std::string& id) override {
        {
            std::lock_guard guard(lock_);
            auto it = open_.find(id);
            if (it == open_.end()) return;
            closing_.push_back(it->second);
            open_.erase(it);
        }
        closed(id);
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }

protected:
    virtual bool isNodeName(const std::string& name) const = 0;
    // The nodes there now, by name.
    virtual std::vector<std::string> presentNodes() const = 0;
    virtual std::optional<DeviceInfo> describe(const std::string& name) = 0;
    // Bytes read from an open node (reader thread).
    virtual void deliver(const std::string& id, const uint8_t* data, size_t size, const Events& events) = 0;
    virtual void opened(const std::string& id) {}
    virtual void closed(const std::string& id) {}

    const std::string devFolder_;

private:
    void closeFds() {
        if (wake_ >= 0) ::close(wake_);
        if (watch_ >= 0) ::close(watch_);
        wake_ = watch_ = -1;
    }

    void run() {
        std::vector<uint8_t> buffer(kMaxReportBytes + 1);
        while (!stopping_) {
            std::vector<pollfd> fds{{wake_, POLLIN, 0}, {watch_, POLLIN, 0}};
            std::vector<std::string> ids;
            {
                std::lock_guard guard(lock_);
                for (const auto& [id, fd] : open_) {
                    fds.push_back({fd, POLLIN, 0});
                    ids.push_back(id);
                }
            }
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
            if (fds[0].revents & POLLIN) {
                uint64_t n;
                (void)!read(wake_, &n, sizeof n);
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
                const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
                if (n > 0)
                    events_.report(ids[i - 2], std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    close(ids[i - 2]);
            }
            if (fds[1].revents & POLLIN) readWatch();
            std::vector<int> done;
            {
                std::lock_guard guard(lock_);
                done.swap(closing_);
            }
            for (int fd : done) ::close(fd);
        }
    }

    void readWatch() {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = read(watch_, buf, sizeof buf);
            if (n <= 0) return;
            for (ssize_t off = 0; off + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                off += ssize_t(sizeof(inotify_event) + ev->len);
                const std::string name = ev->len ? std::string(ev->name) : std::string();
                if (!isNodeName(name)) continue;
                const std::string id = devFolder_ + "/" + name;
                if (ev->mask & IN_CREATE) {
                    if (auto info = describe(name)) events_.added(*info);
                } else if (ev->mask & IN_DELETE) {
                    close(id);
                    events_.removed(id);
                }
            }
        }
    }

    Events events_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int wake_ = -1, watch_ = -1;
    std::mutex lock_;
    std::map<std::string, int> open_;
    std::vector<int> closing_;
};

}  // namespace hid
