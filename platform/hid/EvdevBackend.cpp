// The kernel's event devices (/dev/input/event*), for input devices whose raw HID node this user
// may not read (the usual case for game pads on a desktop) or that have none. Their axes and
// buttons become a report descriptor through the event-code table, and their events reports.

#include <linux/input.h>
#include <sys/ioctl.h>

#include <cstring>
#include <filesystem>

#include "platform/hid/EvdevTranslation.h"
#include "platform/hid/HIDBackend.h"
#include "platform/hid/NodeBackend.h"

namespace hid {
namespace {

namespace fs = std::filesystem;

// The length test asks for something after the prefix: "event7" passes, "event" alone does not.
bool isEventName(const std::string& name) { return name.rfind("event", 0) == 0 && name.size() > 5; }

// Bit n sits in byte n / 8 at position n % 8: code 304 is bit 0 of byte 38. A code past the end of
// the array reads as absent.
bool testBit(const std::vector<uint8_t>& bits, unsigned bit) {
    return bit / 8 < bits.size() && (bits[bit / 8] >> (bit % 8) & 1);
}

std::string ioctlString(int fd, unsigned long request) {
    // One byte more than the 255 that the callers request, so the terminator written below never
    // cuts off text. A failed request gives an empty string.
    char text[256] = {};
    if (ioctl(fd, request, text) < 0) return {};
    text[sizeof text - 1] = 0;
    return text;
}

// Whether the device's raw HID node is there and readable: then that backend offers it.
bool offeredAsRawHID(const std::string& classFolder, const std::string& name) {
    // With the error_code overload a missing hidraw folder gives an empty loop instead of an
    // exception, and the device counts as not offered.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(classFolder) / name / "device" / "device" / "hidraw", ec))
        if (access(("/dev/" + entry.path().filename().string()).c_str(), R_OK) == 0) return true;
    return false;
}

class EvdevBackend : public NodeBackend {
public:
    EvdevBackend(std::string classFolder, std::string devFolder)
        : NodeBackend(std::move(devFolder)), classFolder_(std::move(classFolder)) {}
    // Stops here and not in the base destructor, because by then this class's overrides and maps
    // would already be gone.
    ~EvdevBackend() override { stop(); }

protected:
    bool isNodeName(const std::string& name) const override { return isEventName(name); }

    std::vector<std::string> presentNodes() const override {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(devFolder_, ec))
            if (isEventName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
        return names;
    }

    // Builds the descriptor and remembers the capabilities it came from, so that opened can make
    // an assembler with the same report layout. Gives nothing for a node that cannot be opened or
    // has neither axes nor buttons.
    std::optional<DeviceInfo> describe(const std::string& name) override {
        if (offeredAsRawHID(classFolder_, name)) return std::nullopt;
        const std::string id = devFolder_ + "/" + name;
        const int fd = ::open(id.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        evdev::Capabilities caps;
        // One bit per code, the highest included: KEY_MAX is 767, which needs 96 bytes. The arrays
        // start zeroed, so a request that fails reads as a device without such codes.
        std::vector<uint8_t> keys(KEY_MAX / 8 + 1), abs(ABS_MAX / 8 + 1), rel(REL_MAX / 8 + 1);
        ioctl(fd, EVIOCGBIT(EV_KEY, keys.size()), keys.data());
        ioctl(fd, EVIOCGBIT(EV_ABS, abs.size()), abs.data());
        ioctl(fd, EVIOCGBIT(EV_REL, rel.size()), rel.data());
        for (unsigned code = 1; code < BTN_MISC; ++code) caps.keyboardKeys |= testBit(keys, code);
        for (unsigned code = BTN_MISC; code <= KEY_MAX; ++code)
            if (testBit(keys, code) && caps.buttons.size() < evdev::kMaxButtons) caps.buttons.push_back(uint16_t(code));
        // Axes from the multi-touch codes on are slots and contacts, not controls.
        for (unsigned code = 0; code < ABS_MT_SLOT; ++code) {
            // An axis whose range cannot be read is left out of the capabilities, and so out of
            // both descriptor and reports.
            input_absinfo info{};
            if (testBit(abs, code) && ioctl(fd, EVIOCGABS(code), &info) == 0)
                caps.axes.push_back({uint16_t(code), info.minimum, info.maximum});
        }
        for (unsigned code = 0; code <= REL_MAX; ++code) caps.relativeAxes |= testBit(rel, code);
        input_id ids{};
        ioctl(fd, EVIOCGID, &ids);
        DeviceInfo d;
        d.id = id;
        d.product = ioctlString(fd, EVIOCGNAME(255));
        d.serialNumber = ioctlString(fd, EVIOCGUNIQ(255));
        const std::string phys = ioctlString(fd, EVIOCGPHYS(255));
        ::close(fd);
        d.transport = transportForBus(ids.bustype);
        // A device that reports no physical path is located by its node path instead.
        d.location = locationForPhys(phys.empty() ? id : phys);
        d.reportDescriptor = evdev::synthesizeDescriptor(caps);
        if (d.reportDescriptor.empty()) return std::nullopt;
        std::lock_guard guard(capsLock_);
        // Overwrites any earlier entry, since the kernel can give the same node name to a
        // different device later.
        caps_[id] = caps;
        return d;
    }

    // Each opening starts with a fresh assembler, with axes at 0 and buttons released. An id that
    // describe has not recorded gets none, and its events are dropped in deliver.
    void opened(const std::string& id) override {
        std::lock_guard guard(capsLock_);
        if (auto it = caps_.find(id); it != caps_.end())
            assemblers_.insert_or_assign(id, evdev::ReportAssembler(it->second));
    }
    void closed(const std::string& id) override {
        std::lock_guard guard(capsLock_);
        // The entry in caps_ stays, so the device can be opened again without a new describe.
        assemblers_.erase(id);
    }

    // One read may hold several synchronisations or none, so it can yield several reports or none.
    // Changes not yet synchronised stay in the assembler for the next read.
    void deliver(const std::string& id, const uint8_t* data, size_t size, const Events& events) override {
        std::vector<std::vector<uint8_t>> reports;
        {
            std::lock_guard guard(capsLock_);
            auto it = assemblers_.find(id);
            if (it == assemblers_.end()) return;
            for (size_t off = 0; off + sizeof(input_event) <= size; off += sizeof(input_event)) {
                input_event ev;
                // Copied out because the byte buffer need not be aligned for an input_event.
                std::memcpy(&ev, data + off, sizeof ev);
                if (auto report = it->second.take(ev.type, ev.code, ev.value)) reports.push_back(std::move(*report));
            }
        }
        // Reported after the lock is released: a handler that led back into opened or closed would
        // otherwise block on capsLock_.
        for (auto& r : reports) events.report(id, std::move(r));
    }

private:
    const std::string classFolder_;
    // Guards both maps below.
    std::mutex capsLock_;
    std::map<std::string, evdev::Capabilities> caps_;
    std::map<std::string, evdev::ReportAssembler> assemblers_;
};

}  // namespace

std::unique_ptr<Backend> makeEvdevBackend(const std::string& classFolder, const std::string& devFolder) {
    return std::make_unique<EvdevBackend>(classFolder, devFolder);
}

}  // namespace hid
