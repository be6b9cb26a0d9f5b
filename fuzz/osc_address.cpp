// OSC addresses and patterns from remote senders: the path checks, the sanitiser, pattern
// matching and look-ups in a node tree. Input: pattern, a NUL byte, then a node name.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPath.h"

namespace {
const Ref<OSCAddressSpace>& space() {
    static const Ref<OSCAddressSpace> s = [] {
        Ref<OSCAddressSpace> made = OSCAddressSpace::make();
        for (const char* path : {"/a/b/c", "/MIDI/ch. 1/ctrl [7]", "/<No Src Chosen>", "/x/y", "/x/z/w"})
            made->findNodeForAddress(path, true);
        return made;
    }();
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string_view pattern = input.substr(0, split);
    std::string_view name = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    osc::patternMatches(pattern, name);
    osc::isValidNodeName(name);
    osc::hasWildcards(pattern);
    osc::trimFirstAndLastSlashes(pattern);
    std::string clean = osc::stringBySanitizingForOSCPath(pattern);
    if (!clean.empty() && !osc::isValidAddress(clean)) std::abort();  // the sanitiser's promise

    bool valid = osc::isValidAddress(pattern);
    auto components = osc::pathComponents(pattern);
    if (valid) {
        space()->findNodeForAddress(pattern);
        space()->findNodesMatchingAddressArray(components);
        if (auto msg = OSCMessage::createWithAddress(std::string(pattern))) {
            msg->addString(std::string(name));
            space()->dispatchMessage(msg);
        }
    }
    return 0;
}
