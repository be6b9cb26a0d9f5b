// OSC messages from the network as the message display lists them: any packet's messages make
// entries that stay within the entry bound, with at most the bounded number of value lines.
#include <algorithm>
#include <cstdlib>

#include "app/plugins/utility/CommDisplay.h"
#include "platform/net/OSCPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    oscpacket::parse(data, size, [](const Ref<OSCMessage>& msg) {
        if (!msg) std::abort();
        const std::string entry = CommDisplay::oscEntry(*msg);
        // The cut adds at most the three bytes of "…".
        if (entry.size() > CommDisplay::kMaxEntryLength + 3) std::abort();
        if (size_t(std::count(entry.begin(), entry.end(), '\n')) > CommDisplay::kMaxValuesPerEntry) std::abort();
        const std::string hid = CommDisplay::hidEntry(msg->address(), msg->calculateDoubleValue());
        if (hid.size() > CommDisplay::kMaxEntryLength + 32) std::abort();
    });
    return 0;
}
