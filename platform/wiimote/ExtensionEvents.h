#pragma once
// The kernel's Wii remote driver offers a plugged-in nunchuk or classic controller as an input
// device of its own, below the remote's folder in sysfs. This finds those devices, turns their
// input events into the plug-in's events (buttons by their bit in the controller's report, sticks
// and accelerations scaled from the axis's range to 0 … 1) and reads one device on a thread of
// its own.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/wiimote/WiiBackend.h"

namespace wiikit {

// One input event of the kernel's event interface.
struct InputEvent {
    uint16_t type = 0, code = 0;
    int32_t value = 0;
};

// The extension an input device of that name is, if any.
std::optional<Source> extensionSourceForName(const std::string& deviceName);

class ExtensionEvents {
public:
    explicit ExtensionEvents(Source source) : source_(source) {}
    // The range the device gives for an absolute axis (others: -128 … 127 for sticks, ±500 for
    // accelerations).
    void setRange(uint16_t absCode, int32_t min, int32_t max);
    // The events one input event completes: a button at once, sticks and accelerations when the
    // device's report ends.
    std::vector<Event> take(const InputEvent& input);

private:
    double scaled(uint16_t code) const;
    Source source_;
    std::map<uint16_t, std::pair<int32_t, int32_t>> ranges_;
    std::map<uint16_t, int32_t> values_;
    bool sticksChanged_[3] = {false, false, false};  // nunchuk or left, right; accelerations
};

// The event nodes of the extension devices below a remote's sysfs folder, with their sources.
std::vector<std::pair<Source, std::string>> extensionNodes(const std::string& remoteSysPath,
                                                           const std::string& devFolder = "/dev/input");

// Reads one extension's event node until it is destroyed or the device goes.
class ExtensionReader {
public:
    using Sink = std::function<void(const Event&)>;
    // nullptr when the node cannot be opened.
    static std::unique_ptr<ExtensionReader> open(const std::string& node, Source source, Sink sink);
    ~ExtensionReader();
    ExtensionReader(const ExtensionReader&) = delete;
    ExtensionReader& operator=(const ExtensionReader&) = delete;

private:
    struct State;
    explicit ExtensionReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace wiikit
