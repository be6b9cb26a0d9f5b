/*
 * Finds the input nodes of a plugged-in extension by the device names in sysfs and turns their raw
 * kernel events into the plug-in's events. ExtensionReader's thread reads a node and passes each
 * record through ExtensionEvents::take(), which holds axis values back until the report ends; the
 * results go to the sink. The axis ranges and the sink are set before that thread starts and used
 * by it alone afterwards, so they need no lock. The destructor ends the thread through an eventfd.
 */
#include "platform/wiimote/ExtensionEvents.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

namespace wiikit {
namespace {

// The button's bit in its controller's report.
uint32_t buttonBit(Source source, uint16_t code) {
    // Each controller numbers its bits on its own: 1 is Z on the nunchuk but up on the classic, so
    // a bit means nothing without its source.
    if (source == Source::Nunchuk) {
        switch (code) {
            case BTN_Z: return 1;
            case BTN_C: return 2;
            default: return 0;
        }
    }
    switch (code) {
        case KEY_UP:
        case BTN_DPAD_UP: return 1;
        case KEY_LEFT:
        case BTN_DPAD_LEFT: return 2;
        case BTN_TR2: return 4;  // ZR
        case BTN_X: return 8;
        case BTN_A: return 16;
        case BTN_Y: return 32;
        case BTN_B: return 64;
        case BTN_TL2: return 128;  // ZL
        case BTN_TR: return 512;   // R
        case KEY_NEXT:
        case BTN_START: return 1024;  // plus
        case BTN_MODE: return 2048;   // home
        case KEY_PREVIOUS:
        case BTN_SELECT: return 4096;  // minus
        case BTN_TL: return 8192;      // L
        case KEY_DOWN:
        case BTN_DPAD_DOWN: return 16384;
        case KEY_RIGHT:
        case BTN_DPAD_RIGHT: return 32768;
        default: return 0;
    }
}

// The line comes without its newline, as the exact name comparison needs; an unreadable file gives
// an empty string, which matches no extension.
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}
}  // namespace

std::optional<Source> extensionSourceForName(const std::string& deviceName) {
    if (deviceName == "Nintendo Wii Remote Nunchuk") return Source::Nunchuk;
    if (deviceName == "Nintendo Wii Remote Classic Controller") return Source::Classic;
    return std::nullopt;
}

// An empty or reversed range is ignored, which keeps the divisor in scaled() above zero.
void ExtensionEvents::setRange(uint16_t absCode, int32_t min, int32_t max) {
    if (max > min) ranges_[absCode] = {min, max};
}

double ExtensionEvents::scaled(uint16_t code) const {
    auto range = ranges_.find(code);
    const bool accel = code == ABS_RX || code == ABS_RY || code == ABS_RZ;
    const auto [lo, hi] = range != ranges_.end() ? range->second : accel ? std::pair(-500, 500) : std::pair(-128, 127);
    auto value = values_.find(code);
    if (value == values_.end()) return 0.5;  // not reported yet: at rest
    // With the default stick range a value of 0 gives 128 / 255, about 0.502; 250 on an
    // acceleration axis gives 750 / 1000 = 0.75. Values outside the range are clamped.
    const double s = (double(value->second) - lo) / (double(hi) - lo);
    return s < 0 ? 0 : s > 1 ? 1 : s;
}

std::vector<Event> ExtensionEvents::take(const InputEvent& input) {
    std::vector<Event> out;
    if (input.type == EV_KEY) {
        Event e;
        e.source = source_;
        e.kind = EventKind::Button;
        e.button = buttonBit(source_, input.code);
        e.buttonUp = input.value == 0;
        if (e.button && input.value <= 1) out.push_back(e);  // 2 is the key's repeat
        return out;
    }
    if (input.type == EV_ABS) {
        // The kernel reports just the axes that changed, so the last value of each is kept: a
        // report with only ABS_HAT0X still yields a full x and y.
        values_[input.code] = input.value;
        switch (input.code) {
            case ABS_HAT0X:
            case ABS_HAT0Y:
            case ABS_HAT1X:
            case ABS_HAT1Y: sticksChanged_[0] = true; break;
            case ABS_HAT2X:
            case ABS_HAT2Y: sticksChanged_[1] = true; break;
            case ABS_RX:
            case ABS_RY:
            case ABS_RZ: sticksChanged_[2] = true; break;
            default: break;
        }
        return out;
    }
    // Waiting for the end of the report puts x and y of one movement into one event.
    if (input.type != EV_SYN || input.code != SYN_REPORT) return out;
    auto stick = [&](int32_t subkind, uint16_t x, uint16_t y) {
        Event e;
        e.source = source_;
        e.kind = EventKind::Stick;
        e.subkind = subkind;
        e.x = scaled(x);
        e.y = scaled(y);
        out.push_back(e);
    };
    if (source_ == Source::Nunchuk) {
        if (sticksChanged_[0]) stick(0, ABS_HAT0X, ABS_HAT0Y);
        if (sticksChanged_[2]) {
            Event e;
            e.source = source_;
            e.kind = EventKind::Accelerometer;
            e.x = scaled(ABS_RX);
            e.y = scaled(ABS_RY);
            e.z = scaled(ABS_RZ);
            out.push_back(e);
        }
    } else {
        if (sticksChanged_[0]) stick(kStickLeft, ABS_HAT1X, ABS_HAT1Y);
        if (sticksChanged_[1]) stick(kStickRight, ABS_HAT2X, ABS_HAT2Y);
    }
    sticksChanged_[0] = sticksChanged_[1] = sticksChanged_[2] = false;
    return out;
}

std::vector<std::pair<Source, std::string>> extensionNodes(const std::string& remoteSysPath,
                                                           const std::string& devFolder) {
    namespace fs = std::filesystem;
    std::vector<std::pair<Source, std::string>> out;
    std::error_code ec;
    // A folder that cannot be opened sets the error code and gives no entries, not an exception.
    for (const auto& input : fs::directory_iterator(fs::path(remoteSysPath) / "input", ec)) {
        const std::optional<Source> source = extensionSourceForName(firstLine(input.path() / "name"));
        if (!source) continue;
        std::error_code inner;
        for (const auto& entry : fs::directory_iterator(input.path(), inner)) {
            const std::string name = entry.path().filename().string();
            // With the default folder event7 becomes /dev/input/event7; the length test drops a
            // bare "event".
            if (name.rfind("event", 0) == 0 && name.size() > 5) out.emplace_back(*source, devFolder + "/" + name);
        }
    }
    return out;
}

struct ExtensionReader::State {
    int fd = -1, stop = -1;
    ExtensionEvents events;
    Sink sink;
    std::thread thread;
    explicit State(Source source) : events(source) {}
    // Must run after the thread has ended, since run() uses both descriptors. When open() gives up
    // early no thread exists yet, and this closes whichever descriptor was opened.
    ~State() {
        if (fd >= 0) ::close(fd);
        if (stop >= 0) ::close(stop);
    }
    void run() {
        for (;;) {
            pollfd fds[2] = {{stop, POLLIN, 0}, {fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Stop is looked at before the input, so a busy device cannot delay the end.
            if (fds[0].revents) return;
            if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return;  // the extension was pulled out
            input_event raw[64];
            const ssize_t n = ::read(fd, raw, sizeof raw);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return;
            // The sink runs on this thread and must not destroy the reader, whose destructor would
            // then try to join the thread it runs on.
            for (size_t i = 0; i < size_t(n) / sizeof(input_event); ++i)
                for (const Event& e : events.take({raw[i].type, raw[i].code, raw[i].value})) sink(e);
        }
    }
};

std::unique_ptr<ExtensionReader> ExtensionReader::open(const std::string& node, Source source, Sink sink) {
    auto state = std::make_unique<State>(source);
    state->fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    state->stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->fd < 0 || state->stop < 0 || !sink) return nullptr;
    for (uint16_t code : {ABS_HAT0X, ABS_HAT0Y, ABS_HAT1X, ABS_HAT1Y, ABS_HAT2X, ABS_HAT2Y, ABS_RX, ABS_RY, ABS_RZ}) {
        input_absinfo info{};
        // An axis that cannot be queried keeps its default range.
        if (ioctl(state->fd, EVIOCGABS(code), &info) == 0) state->events.setRange(code, info.minimum, info.maximum);
    }
    state->sink = std::move(sink);
    // The State lives on the heap, so this pointer stays good when the unique_ptr moves into the
    // reader.
    State* s = state.get();
    state->thread = std::thread([s] { s->run(); });
    return std::unique_ptr<ExtensionReader>(new ExtensionReader(std::move(state)));
}

ExtensionReader::ExtensionReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

ExtensionReader::~ExtensionReader() {
    const uint64_t one = 1;
    // One write cannot overflow the counter: the thread wakes.
    [[maybe_unused]] const ssize_t written = ::write(state_->stop, &one, sizeof one);
    // A thread that already ended with its device is still joinable; destroying it unjoined would
    // terminate the process.
    if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace wiikit
